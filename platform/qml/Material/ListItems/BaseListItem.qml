import QtQuick 2.12
import Material 0.3

// The base of every list row: a full-width touch area with a ripple, a
// selection tint and an optional divider at the bottom. Children are laid out
// on it freely.
View {
    id: listItem

    property bool interactive: true
    property bool selected: false
    property bool showDivider: false
    property real dividerInset: 0
    property real margins: Units.dp(16)
    property alias ink: __ink
    property color textColor: selected ? Theme.primaryColor : Theme.light.textColor
    property color iconColor: selected ? Theme.primaryColor : Theme.light.iconColor

    signal clicked()
    signal pressAndHold()

    implicitWidth: Units.dp(200)
    implicitHeight: Units.dp(48)
    tintColor: selected ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
    opacity: enabled ? 1 : 0.6

    Ink {
        id: __ink
        anchors.fill: parent
        enabled: listItem.interactive && listItem.enabled
        onClicked: listItem.clicked()
        onPressAndHold: listItem.pressAndHold()
    }

    ThinDivider {
        anchors.bottom: parent.bottom
        x: listItem.dividerInset
        width: parent.width - listItem.dividerInset
        visible: listItem.showDivider
    }
}
