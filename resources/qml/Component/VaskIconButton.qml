import QtQuick 2.12
import Material 0.3

// The kit's icon button that also tells whether the pointer is over it.
IconButton {
    id: button

    property bool hover: hovered

    hoverEnabled: true
}
