import QtQuick 2.12
import QuickFlux 1.0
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
    // A right-click on a result: its menu, with every entry that applies to it.
    signal contextMenuRequested(var parentItem, var record)

    // The results picked with Ctrl, Shift and Ctrl+A, for the tool bar's
    // actions: the folder list's own selection, over the results.
    property FileSelection selection: FileSelection {
        model: searchList.model
    }

    // Ctrl+click picks or drops a result, Shift+click picks the results from
    // the last one picked (Ctrl+Shift adds them to the others).
    function pickRow(index, modifiers) {
        if (modifiers & Qt.ShiftModifier)
            selection.extendTo(index, (modifiers & Qt.ControlModifier) !== 0)
        else
            selection.toggle(index)
    }

    // Shift with an arrow key: the current result moves and the results from
    // where the range started to it are picked.
    function __extendByKey(down) {
        var from = currentIndex >= 0 ? currentIndex : selection.anchorIndex
        if (selection.anchorIndex < 0)
            selection.anchorIndex = Math.max(from, 0)
        if (from < 0)
            currentIndex = 0
        else if (down)
            incrementCurrentIndex()
        else
            decrementCurrentIndex()
        selection.extendTo(currentIndex, false)
    }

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
    Keys.onUpPressed: {
        if (event.modifiers & Qt.ShiftModifier)
            __extendByKey(false)
        else
            event.accepted = false
    }
    Keys.onDownPressed: {
        if (event.modifiers & Qt.ShiftModifier)
            __extendByKey(true)
        else
            event.accepted = false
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

    // A delete or rename made from the results lists the folder again; the
    // results are asked for again too, so a file gone leaves them (and the
    // selection) as well.
    AppListener {
        Filter {
            type: ActionTypes.refreshCurrentView
            onDispatched: {
                if (SearchStore.searched && !SearchStore.refreshing)
                    AppActions.refreshCurrentSearch()
            }
        }
    }

    Scrollbar {
        flickableItem: searchList
    }

    PullToRefresh {
        objectName: "searchPullToRefresh"
        // With no results shown yet, the list's own status says it loads.
        refreshing: SearchStore.refreshing && searchList.count > 0
        onRefresh: AppActions.refreshCurrentSearch()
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
        readonly property bool picked: searchList.selection.revision >= 0 && searchList.selection.contains(path)

        width: searchList.width
        selected: ListView.isCurrentItem || picked
        showDivider: true
        interactive: false
        iconName: picked ? "action/check_circle" : isDir ? "file/folder" : Utility.categoryToIcon(category)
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

        // A picked result is tinted, over the whole row.
        Rectangle {
            anchors.fill: parent
            z: -1
            color: Theme.primaryColor
            opacity: 0.12
            visible: resultRow.picked
        }

        // Clicks with Ctrl or Shift pick results, a right-click opens the
        // result's menu; a plain click goes through to the row and its buttons.
        MouseArea {
            objectName: "rowPickArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: mouse.accepted = mouse.button === Qt.RightButton
                                        || (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    searchList.contextMenuRequested(resultRow, resultRow.record)
                else
                    searchList.pickRow(index, mouse.modifiers)
            }
        }
    }

    ListStatus {
        // Over the list, not inside its moving content.
        parent: searchList
        loading: SearchStore.refreshing && searchList.count === 0
        failed: SearchStore.failed
        failedText: SearchStore.timedOut ? qsTr("The service did not answer in time") : qsTr("The search could not be done")
        retryable: true
        onRetry: AppActions.refreshCurrentSearch()
        empty: SearchStore.searched && !SearchStore.refreshing
               && (!SearchStore.searchModel || SearchStore.searchModel.length === 0)
        emptyText: qsTr("No results")
    }
}
