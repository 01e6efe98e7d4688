import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A scroll bar for `flickableItem` (declare it beside or inside the Flickable).
// It attaches itself to the flickable, which then places and sizes it.
Controls.ScrollBar {
    id: scrollbar

    property Flickable flickableItem

    policy: Controls.ScrollBar.AsNeeded

    function __attach() {
        if (!flickableItem)
            return
        if (orientation === Qt.Horizontal)
            flickableItem.Controls.ScrollBar.horizontal = scrollbar
        else
            flickableItem.Controls.ScrollBar.vertical = scrollbar
    }

    onFlickableItemChanged: __attach()
    Component.onCompleted: __attach()
}
