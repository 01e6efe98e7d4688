pragma Singleton
import QtQuick 2.12

// Layout constants shared by the windows (device-independent units).
QtObject {
    readonly property int screenWidth: 1024
    readonly property int screenHeight: 768
    readonly property real leftEdgeMargins: 24
    readonly property real itemHeight: 48
    readonly property real subHeaderHeight: 40
    readonly property real tinySpace: 8
    readonly property real middleSpace: 16
    readonly property real largeSpace: 24
    readonly property real sidebarWidth: 200
    readonly property real cardSize: 192
}
