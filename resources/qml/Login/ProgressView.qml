import QtQuick 2.12
import Material 0.3

// The spinner shown while a login runs; its colour cycles for as long as it shows.
Item {
    id: progressView

    anchors.fill: parent

    ProgressCircle {
        id: circle
        objectName: "loginProgressCircle"
        anchors.centerIn: parent
        width: Units.dp(64)
        height: Units.dp(64)
        dashThickness: Units.dp(8)
        indeterminate: true
        visible: progressView.opacity > 0

        SequentialAnimation on color {
            loops: Animation.Infinite
            running: circle.visible
            ColorAnimation { from: "red"; to: "blue"; duration: 2400; easing.type: Easing.InOutQuad }
            ColorAnimation { from: "blue"; to: "green"; duration: 1560; easing.type: Easing.InOutQuad }
            ColorAnimation { from: "green"; to: "#FFCC00"; duration: 840; easing.type: Easing.InOutQuad }
            ColorAnimation { from: "#FFCC00"; to: "red"; duration: 1200; easing.type: Easing.InOutQuad }
        }
    }
}
