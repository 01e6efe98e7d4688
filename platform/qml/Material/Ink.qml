import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12
import QtQuick.Controls.Material.impl 2.12 as MaterialImpl

// A touch area that answers a press with a Material ripple.
MouseArea {
    id: ink

    property color color: Material.rippleColor
    property bool circular: false
    property bool centered: false
    property real clipRadius: circular ? Math.min(width, height) / 2 : 0

    hoverEnabled: enabled
    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor

    MaterialImpl.Ripple {
        anchors.fill: parent
        // The ripple grows from the press point; keep it inside the touch area.
        clip: visible
        clipRadius: ink.clipRadius
        pressed: ink.pressed
        active: ink.pressed || ink.containsMouse
        anchor: ink
        color: ink.color
    }
}
