import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../Component"
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"
import "../Script/Utility.js" as Utility

// The search results shown in search mode. Entering search mode starts with an
// empty list; the search field of the page's header fills it.
ListView {
    id: searchList
    objectName: "searchList"

    signal shareMenuClicked(var parentItem, var id)
    signal moreVertMenuClicked(var parentItem, var path, var isDir)

    function resetContentPosition() {
        if (contentHeight <= height) {
            contentX = 0
            contentY = 0
        }
    }

    clip: true
    spacing: Units.dp(Const.tinySpace)
    interactive: contentHeight > height
    model: SearchStore.searchModel
    // Arrow keys choose a result; Enter asks where to download a file.
    keyNavigationEnabled: true
    currentIndex: -1
    highlightMoveDuration: 0
    onModelChanged: currentIndex = -1
    readonly property var currentRecord: currentIndex >= 0 && model && currentIndex < model.length ? model[currentIndex] : null
    readonly property string currentPath: currentRecord ? String(currentRecord[FileObjectKey.keyPath]) : ""
    function takeKeys() {
        forceActiveFocus()
        if (currentIndex < 0 && count > 0)
            currentIndex = 0
    }
    Keys.onReturnPressed: __openCurrent()
    Keys.onEnterPressed: __openCurrent()
    function __openCurrent() {
        if (!currentRecord || Number(currentRecord[FileObjectKey.keyIsdir]) === 1)
            return
        AppActions.askToSelectDownloadPath(currentPath, AppUtility.fileObjectPathToFileName(currentPath))
    }

    onContentHeightChanged: resetContentPosition()
    onHeightChanged: resetContentPosition()

    Component.onCompleted: AppActions.clearCurrentSearch()

    Scrollbar {
        flickableItem: searchList
    }

    PullToRefresh {
        objectName: "searchPullToRefresh"
        refreshing: SearchStore.refreshing
        onRefresh: AppActions.refreshCurrentView()
    }

    delegate: ListItem.Subtitled {
        id: resultRow
        objectName: "searchRow_" + index

        readonly property var record: modelData
        readonly property bool isDir: Number(record[FileObjectKey.keyIsdir]) === 1
        readonly property string path: String(record[FileObjectKey.keyPath])
        readonly property string fileName: AppUtility.fileObjectPathToFileName(path)
        readonly property real size: Number(record[FileObjectKey.keySize])
        readonly property real mtime: Number(record[FileObjectKey.keyServerMTime])
        readonly property string fsId: String(record[FileObjectKey.keyFsId])
        readonly property int category: Number(record[FileObjectKey.keyCategory])

        width: searchList.width
        selected: ListView.isCurrentItem
        showDivider: true
        interactive: false
        iconName: isDir ? "file/folder" : Utility.categoryToIcon(category)
        text: fileName
        subText: (isDir ? qsTr("Dir") : AppUtility.sizeToStr(size)) + " - " + AppUtility.formatDate(mtime) + " - " + path

        secondaryItem: Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Units.dp(Const.middleSpace)

            IconButton {
                objectName: "downloadButton"
                visible: !resultRow.isDir
                iconName: "file/file_download"
                onClicked: AppActions.askToSelectDownloadPath(resultRow.path, resultRow.fileName)
            }
            IconButton {
                objectName: "shareButton"
                iconName: "social/share"
                onClicked: searchList.shareMenuClicked(resultRow, resultRow.fsId)
            }
            IconButton {
                objectName: "moreButton"
                iconName: "navigation/more_vert"
                onClicked: searchList.moreVertMenuClicked(resultRow, resultRow.path, resultRow.isDir)
            }
        }
    }

    ListStatus {
        // Over the list, not inside its moving content.
        parent: searchList
        empty: SearchStore.searched && !SearchStore.refreshing
               && (!SearchStore.searchModel || SearchStore.searchModel.length === 0)
        emptyText: qsTr("No results")
    }
}
