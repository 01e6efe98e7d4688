import QtQuick 2.12

// Text, icon and divider colours for content on a light or a dark background.
QtObject {
    property bool light: true

    readonly property color textColor: light ? Qt.rgba(0, 0, 0, 0.87) : Qt.rgba(1, 1, 1, 1)
    readonly property color subTextColor: light ? Qt.rgba(0, 0, 0, 0.54) : Qt.rgba(1, 1, 1, 0.70)
    readonly property color iconColor: light ? Qt.rgba(0, 0, 0, 0.54) : Qt.rgba(1, 1, 1, 1)
    readonly property color hintColor: light ? Qt.rgba(0, 0, 0, 0.38) : Qt.rgba(1, 1, 1, 0.5)
    readonly property color dividerColor: light ? Qt.rgba(0, 0, 0, 0.12) : Qt.rgba(1, 1, 1, 0.12)
    readonly property color accentColor: Theme.accentColor
    readonly property color primaryColor: Theme.primaryColor
}
