import QtQuick 2.12
import Material 0.3

// A section heading inside a list.
Item {
    id: subheader

    property alias text: __label.text
    property color textColor: Theme.light.subTextColor
    property real margins: Units.dp(16)
    property bool showDivider: false

    implicitWidth: Units.dp(200)
    implicitHeight: Units.dp(48)
    width: parent ? parent.width : implicitWidth

    Label {
        id: __label
        anchors.verticalCenter: parent.verticalCenter
        x: subheader.margins
        width: parent.width - 2 * subheader.margins
        style: "body2"
        color: subheader.textColor
        elide: Text.ElideRight
    }

    ThinDivider {
        anchors.top: parent.top
        width: parent.width
        visible: subheader.showDivider
    }
}
