import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12
import QtQuick.Controls.Material.impl 2.12 as MaterialImpl

// A sheet of paper: a background with rounded corners and a shadow for its
// elevation (0 to 24). Children are laid out on it as on any Item.
Item {
    id: view

    property int elevation: 0
    property real radius: 0
    property color backgroundColor: elevation > 0 ? "white" : "transparent"
    property color tintColor: "transparent"
    property bool fullWidth: false
    property bool fullHeight: false
    // "default" or "dark": lets documents pick colours for a dark sheet.
    property string style: "default"
    readonly property var theme: Theme

    function dp(value) { return Units.dp(value) }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: view.radius
        color: Qt.tint(view.backgroundColor, view.tintColor)
        layer.enabled: view.elevation > 0 && view.backgroundColor.a > 0
        layer.effect: MaterialImpl.ElevationEffect {
            elevation: view.elevation
            fullWidth: view.fullWidth
            fullHeight: view.fullHeight
        }
    }
}
