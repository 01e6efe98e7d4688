import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// The path of the listed folder as a row of clickable components; a click
// lists that folder. The deepest component stays in sight.
ListView {
    id: bar

    property bool clickable: true

    readonly property bool __onDark: Theme.isDarkColor(Theme.primaryColor)
    readonly property color __textColor: __onDark ? Theme.dark.textColor : Theme.light.accentColor
    readonly property color __iconColor: __onDark ? Theme.dark.iconColor : Theme.light.accentColor

    function __pathTo(index) {
        if (index <= 0)
            return "/"
        var parts = []
        for (var i = 1; i <= index; ++i)
            parts.push(bar.model[i])
        return "/" + parts.join("/")
    }

    height: parent ? Math.min(parent.height, Units.dp(Const.itemHeight)) : Units.dp(Const.itemHeight)
    orientation: ListView.Horizontal
    clip: true
    spacing: Units.dp(Const.tinySpace)
    boundsBehavior: Flickable.DragAndOvershootBounds
    leftMargin: Units.dp(Const.tinySpace)
    rightMargin: Units.dp(Const.tinySpace)
    model: DirListStore.currentPathList

    onCountChanged: Qt.callLater(bar.positionViewAtEnd)
    onWidthChanged: Qt.callLater(bar.positionViewAtEnd)

    Scrollbar {
        flickableItem: bar
        orientation: Qt.Horizontal
    }

    delegate: ListItem.BaseListItem {
        id: component
        objectName: "addrBarItem_" + index
        height: bar.height
        width: content.width + 2 * Units.dp(Const.tinySpace)
        interactive: bar.clickable

        Row {
            id: content
            anchors.centerIn: parent
            spacing: Units.dp(Const.tinySpace)

            Label {
                anchors.verticalCenter: parent.verticalCenter
                style: "subheading"
                text: index === 0 ? qsTr("RootDir") : modelData
                color: bar.__textColor
            }

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "navigation/chevron_right"
                color: bar.__iconColor
                visible: index < bar.count - 1
            }
        }

        onClicked: AppActions.showDir(bar.__pathTo(index))
    }
}
