import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A short message sliding up from the bottom of its parent (put it in the
// window), hidden again after `duration` ms (by default long enough to read
// the text: about a second per 15 characters, at least two). `open(text)` shows
// it, also while it shows; `buttonText` adds a button that emits `clicked`.
// It lives in the window's popup layer, above open overlays and dialogs, so
// their shade never dims it.
Item {
    id: snackbar

    property string text
    property string buttonText
    property color buttonColor: Theme.accentColor
    property int duration: Math.max(2000, Math.round(text.length * 1000 / 15))
    property bool opened: false
    property bool fullWidth: false

    signal clicked()

    function open(text) {
        snackbar.text = text
        opened = true
        __timer.restart()
    }

    function close() {
        opened = false
        __timer.stop()
    }

    parent: Controls.Overlay.overlay
    z: 1000
    width: fullWidth || !parent ? (parent ? parent.width : Units.dp(568))
                                : Math.min(parent.width - Units.dp(48), Math.max(Units.dp(288), __row.implicitWidth + Units.dp(48)))
    height: Units.dp(48)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: parent ? (opened ? parent.height - height - (fullWidth ? 0 : Units.dp(16)) : parent.height) : 0
    opacity: opened ? 1 : 0
    visible: opacity > 0

    Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 250 } }

    Timer {
        id: __timer
        interval: snackbar.duration
        onTriggered: snackbar.opened = false
    }

    View {
        anchors.fill: parent
        elevation: 6
        radius: snackbar.fullWidth ? 0 : Units.dp(2)
        backgroundColor: "#323232"
    }

    Row {
        id: __row
        anchors.fill: parent
        anchors.leftMargin: Units.dp(24)
        anchors.rightMargin: Units.dp(12)
        spacing: Units.dp(24)

        Label {
            objectName: "snackbarText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (__button.visible ? __button.width + parent.spacing : 0)
            text: snackbar.text
            color: "white"
            elide: Text.ElideRight
        }

        Button {
            id: __button
            anchors.verticalCenter: parent.verticalCenter
            visible: snackbar.buttonText !== ""
            text: snackbar.buttonText
            textColor: snackbar.buttonColor
            onClicked: {
                snackbar.clicked()
                snackbar.close()
            }
        }
    }
}
