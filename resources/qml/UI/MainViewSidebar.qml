import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../QuickFlux/Actions"

// The disk views at the left of the main page: the folder tree and the file
// categories, the user's shares, and the recycle bin.
Sidebar {
    id: sidebar

    property var nameList: [QT_TR_NOOP("All"), QT_TR_NOOP("Image"), QT_TR_NOOP("Document"), QT_TR_NOOP("Video"), QT_TR_NOOP("BT"), QT_TR_NOOP("Audio"), QT_TR_NOOP("Other")]
    property var iconList: ["file/attachment", "image/image", "image/texture", "av/movie",
                            "file/attachment", "image/music_note", "file/attachment"]
    readonly property string displayTypeCategoryView: "CategoryView"
    readonly property string displayTypeShareRecord: "ShareRecordView"
    readonly property string displayTypeTrashView: "TrashView"
    property string displayType: "CategoryView"
    property bool clickable: true

    // The row shown as chosen: 0-6 the categories, 7 "My Share", 8 "Trash".
    property int __chosenRow: 0

    function __showCategory(index) {
        switch (index) {
        case 0: AppActions.showCategoryAll(); break
        case 1: AppActions.showImage(1); break
        case 2: AppActions.showDoc(1); break
        case 3: AppActions.showVideo(1); break
        case 4: AppActions.showBT(1); break
        case 5: AppActions.showMusic(1); break
        case 6: AppActions.showOther(1); break
        }
    }

    expandedWidth: Units.dp(Const.sidebarWidth)

    ListItem.Subheader {
        text: qsTr("Cloud Storage")
    }

    Repeater {
        model: sidebar.nameList

        delegate: ListItem.Standard {
            objectName: "sidebarRow_" + modelData
            width: parent ? parent.width : implicitWidth
            text: qsTr(modelData)
            iconName: sidebar.iconList[index]
            interactive: sidebar.clickable
            selected: sidebar.__chosenRow === index
            onClicked: {
                sidebar.displayType = sidebar.displayTypeCategoryView
                sidebar.__chosenRow = index
                console.debug("sidebar, click " + index)
                sidebar.__showCategory(index)
            }
        }
    }

    ListItem.Divider {}

    ListItem.Standard {
        objectName: "sidebarRow_My Share"
        width: parent ? parent.width : implicitWidth
        text: qsTr("My Share")
        iconName: "social/share"
        interactive: sidebar.clickable
        selected: sidebar.__chosenRow === 7
        onClicked: {
            console.debug("======== Share onClicked")
            sidebar.displayType = sidebar.displayTypeShareRecord
            sidebar.__chosenRow = 7
            AppActions.showShareRecord("1")
        }
    }

    ListItem.Standard {
        objectName: "sidebarRow_Trash"
        width: parent ? parent.width : implicitWidth
        text: qsTr("Trash")
        iconName: "action/delete"
        interactive: sidebar.clickable
        selected: sidebar.__chosenRow === 8
        onClicked: {
            sidebar.displayType = sidebar.displayTypeTrashView
            sidebar.__chosenRow = 8
            AppActions.showRecycleList(1)
        }
    }
}
