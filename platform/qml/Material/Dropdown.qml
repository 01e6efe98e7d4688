import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A menu that drops from the item that opened it. `open(caller, offsetX, offsetY)`
// places it at the caller's corner named by `anchor` (Item.TopLeft or
// Item.TopRight) plus the offsets; a press outside or Escape closes it.
// Children form its content; set its width and height.
Controls.Popup {
    id: dropdown

    property int anchor: Item.TopLeft
    property Item caller
    readonly property bool showing: visible
    property color backgroundColor: "white"
    property real radius: Units.dp(2)

    function dp(value) { return Units.dp(value) }

    function open(caller, offsetX, offsetY) {
        dropdown.caller = caller !== undefined ? caller : null
        if (dropdown.caller) {
            parent = dropdown.caller
            var dx = offsetX !== undefined ? offsetX : 0
            var dy = offsetY !== undefined ? offsetY : 0
            x = (anchor === Item.TopRight || anchor === Item.Right || anchor === Item.BottomRight)
                    ? dropdown.caller.width - width + dx : dx
            y = dy
        }
        visible = true
    }

    padding: 0
    margins: 0
    modal: false
    focus: true
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
    Material.elevation: 8

    background: View {
        elevation: 8
        radius: dropdown.radius
        backgroundColor: dropdown.backgroundColor
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: 150; easing.type: Easing.OutQuad }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }
}
