import QtQuick 2.12

// A one-pixel separator line.
Rectangle {
    property bool darkBackground: false
    implicitWidth: Units.dp(100)
    height: 1
    color: darkBackground ? Theme.dark.dividerColor : Theme.light.dividerColor
}
