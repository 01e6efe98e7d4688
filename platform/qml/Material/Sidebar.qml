import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A side panel of list entries at the left (or right) edge of a page. Its width
// is the expanded width; `expanded: false` slides it shut to zero width, so
// whatever is anchored to it takes the room. Children stack in a scrollable column.
View {
    id: sidebar

    property bool expanded: true
    property string mode: "left"
    property real expandedWidth: Units.dp(250)
    property alias header: __header.data
    default property alias content: __column.data
    property alias contentHeight: __flick.contentHeight

    width: expandedWidth
    clip: true
    backgroundColor: "white"

    Component.onCompleted: {
        // A width given by the user is the expanded width; from here the
        // width follows `expanded`.
        if (width > 0 && width !== expandedWidth)
            expandedWidth = width
        width = Qt.binding(function() { return sidebar.expanded ? sidebar.expandedWidth : 0 })
    }

    Behavior on width {
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

    Item {
        id: __header
        width: sidebar.expandedWidth
        height: childrenRect.height
    }

    Flickable {
        id: __flick
        anchors.top: __header.bottom
        anchors.bottom: parent.bottom
        width: sidebar.expandedWidth
        contentWidth: width
        contentHeight: __column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: __column
            width: parent.width
        }

        Controls.ScrollBar.vertical: Controls.ScrollBar { }
    }

    ThinDivider {
        width: 1
        height: parent.height
        anchors.right: sidebar.mode === "left" ? parent.right : undefined
        anchors.left: sidebar.mode === "left" ? undefined : parent.left
    }
}
