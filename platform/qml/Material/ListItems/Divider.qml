import QtQuick 2.12
import Material 0.3

// A separator between groups of list rows.
Item {
    property real inset: 0
    implicitWidth: Units.dp(200)
    implicitHeight: Units.dp(16)
    width: parent ? parent.width : implicitWidth

    ThinDivider {
        anchors.verticalCenter: parent.verticalCenter
        x: parent.inset
        width: parent.width - parent.inset
    }
}
