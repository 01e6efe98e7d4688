import QtQuick 2.12

// A short message sliding up from the bottom of its parent (put it in the
// window), hidden again after `duration` ms. `open(text)` shows it, also while
// it shows; `buttonText` adds a button that emits `clicked`.
Item {
    id: snackbar

    property string text
    property string buttonText
    property color buttonColor: Theme.accentColor
    property int duration: 2000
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
