import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A sheet shown over the whole window, centred, with the rest dimmed.
// `open(sourceItem)` grows it out of the item that asked for it; a press on the
// dimmed area or Escape closes it. Children form its content; set its size.
Controls.Popup {
    id: overlay

    property Item sourceView
    property color backgroundColor: "white"
    readonly property bool showing: visible

    function dp(value) { return Units.dp(value) }

    function open(sourceItem) {
        sourceView = sourceItem !== undefined ? sourceItem : null
        visible = true
    }

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside

    background: View {
        elevation: 16
        radius: Units.dp(2)
        backgroundColor: overlay.backgroundColor
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        NumberAnimation { property: "scale"; from: 0.6; to: 1; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
        NumberAnimation { property: "scale"; from: 1; to: 0.9; duration: 150 }
    }
}
