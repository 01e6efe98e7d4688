import QtQuick 2.12
import Material 0.3

// What a list shows in place of rows: that it loads, that loading failed, or
// that there is nothing to show. Put it over the list; it hides itself while
// the list has rows to show.
Item {
    id: status
    objectName: "listStatus"

    property bool loading: false
    property bool failed: false
    property bool empty: false
    property string failedText: qsTr("This list could not be loaded")
    property string emptyText: ""
    // Offer to try again when loading failed.
    property bool retryable: false

    // The user asked to try again.
    signal retry()

    readonly property string text: loading ? qsTr("Loading…") : failed ? failedText : empty ? emptyText : ""

    anchors.fill: parent
    visible: loading || failed || (empty && emptyText !== "")

    Column {
        anchors.centerIn: parent
        width: parent.width - Units.dp(32)
        spacing: Units.dp(16)

        ProgressCircle {
            objectName: "listStatusProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Units.dp(32)
            height: Units.dp(32)
            visible: status.loading
            indeterminate: true
        }

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !status.loading
            name: status.failed ? "action/info" : "file/folder"
            size: Units.dp(48)
            color: Theme.light.hintColor
        }

        Label {
            objectName: "listStatusText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            style: "subheading"
            color: Theme.light.subTextColor
            text: status.text
        }

        // A flat text button drawn here: a Controls button in this place was
        // destroyed after its context when its window closed, and crashed.
        Rectangle {
            id: retryButton
            objectName: "listStatusRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: status.failed && status.retryable && !status.loading
            width: retryLabel.implicitWidth + Units.dp(32)
            height: Units.dp(36)
            radius: Units.dp(2)
            color: retryArea.pressed ? Qt.rgba(0, 0, 0, 0.12) : retryArea.containsMouse ? Qt.rgba(0, 0, 0, 0.06) : "transparent"

            Text {
                id: retryLabel
                anchors.centerIn: parent
                text: qsTr("Retry")
                font.family: "Roboto"
                font.weight: Font.Medium
                font.capitalization: Font.AllUppercase
                font.pixelSize: Units.dp(14)
                color: Theme.accentColor
            }

            MouseArea {
                id: retryArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: status.retry()
            }
        }
    }
}
