import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12 as Controls
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../Component"
import "../UI"
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"
import "../QuickFlux/Scripts"
import com.umberlith.ombrel.qmlplugin 1.0

// The file browser: the disk views at the left, the path bar or the search
// field in the header, the listing in the middle, and the file menu and the
// overlay over it.
Page {
    id: page
    objectName: "mainViewPage"

    property bool searchMode: false

    // The window's listeners and views run while true (see main.qml).
    property bool listening: true

    readonly property var pageStack: Controls.StackView.view
    readonly property bool __showHeader: (sidebar.displayType === sidebar.displayTypeCategoryView
                                          && DirListStore.viewShowAllState) || searchMode

    property alias sidebar: sidebar
    property alias fileMenu: fileMenu
    property alias overlayView: overlayView
    property alias contentLoader: contentLoader
    property alias headerLoader: headerLoader
    property alias diskOperationDialog: diskOperationDialog
    property alias fileSavePathDialog: fileSavePathDialog

    // The list shown now, fetched again: the search, the share records, the
    // recycle bin, a category or the folder. Short lists cannot be pulled.
    function refresh() {
        if (searchMode)
            AppActions.refreshCurrentSearch()
        else if (sidebar.displayType === sidebar.displayTypeShareRecord)
            AppActions.showShareRecord("1")
        else
            AppActions.refreshCurrentView()
    }

    // The folder above the listed one, in the folder view.
    function showParentFolder() {
        if (searchMode || sidebar.displayType !== sidebar.displayTypeCategoryView || !DirListStore.viewShowAllState)
            return
        var path = DirListStore.currentPath
        if (path === "" || path === "/")
            return
        var cut = path.lastIndexOf("/")
        AppActions.showDir(cut <= 0 ? "/" : path.substring(0, cut))
    }

    // The rows picked in the list, grid or search results shown (none in the
    // share records), and what the tool bar offers for them.
    readonly property var selection: contentLoader.item && contentLoader.item.selection !== undefined
                                     ? contentLoader.item.selection : null
    readonly property int selectionCount: selection ? selection.count : 0
    // Search results are files on the disk, whatever the sidebar shows under them.
    readonly property bool __selectionInRecycleBin: !searchMode
                                                    && (sidebar.displayType === sidebar.displayTypeTrashView
                                                        || DirListStore.viewType === "recycle")

    // What the actions need of a record: its path and whether it is a folder.
    function __entryOf(record) {
        var entry = {}
        entry[FileObjectKey.keyPath] = String(record[FileObjectKey.keyPath])
        entry[FileObjectKey.keyIsdir] = String(record[FileObjectKey.keyIsdir])
        return entry
    }

    function __selectedRecords() {
        return selection ? selection.records() : []
    }

    function __selectedValues(key) {
        var records = __selectedRecords()
        var out = []
        for (var i = 0; i < records.length; ++i) {
            if (records[i][key] !== undefined)
                out.push(String(records[i][key]))
        }
        return out
    }

    // Files and folders to download: one file alone goes as it always did,
    // anything more (or a folder) asks for one folder for all of them.
    function downloadRecords(records) {
        if (records.length === 0)
            return
        if (records.length === 1 && records[0][FileObjectKey.keyIsdir] != 1) {
            var path = String(records[0][FileObjectKey.keyPath])
            AppActions.askToSelectDownloadPath(path, AppUtility.fileObjectPathToFileName(path))
            return
        }
        var entries = []
        for (var i = 0; i < records.length; ++i)
            entries.push(__entryOf(records[i]))
        AppActions.askToDownloadSeveral(entries)
    }

    function downloadSelection() {
        downloadRecords(__selectedRecords())
    }

    function deleteSelection() {
        var paths = __selectedValues(FileObjectKey.keyPath)
        if (paths.length > 0)
            AppActions.askToDeleteSeveral(paths)
    }

    function restoreSelection() {
        var ids = __selectedValues(FileObjectKey.keyFsId)
        if (ids.length > 0)
            AppActions.askToRecycleRestoreSeveral(ids)
    }

    function shareSelection(pub) {
        var ids = __selectedValues(FileObjectKey.keyFsId)
        if (ids.length === 0)
            return
        AppActions.openShareOverlayView()
        if (pub)
            AppActions.pubShareSeveral(ids)
        else
            AppActions.privShareSeveral(ids)
        overlayView.open(page)
    }

    // The path the arrow keys chose in the list or grid, for Delete and F2.
    function __currentPath() {
        var view = contentLoader.item
        return view && view.currentPath !== undefined ? view.currentPath : ""
    }

    // The page's keys work while it is the page shown (not under the
    // transfers page) and its window listens.
    readonly property bool __keysActive: listening && Controls.StackView.status === Controls.StackView.Active

    // Keys that edit text belong to a focused text field, not to the page.
    readonly property bool __typing: Window.activeFocusItem !== null && Window.activeFocusItem.cursorPosition !== undefined
    readonly property bool __popupOpen: fileMenu.visible || overlayView.visible
                                        || diskOperationDialog.renameDialog.visible
                                        || diskOperationDialog.questionDialog.visible
                                        || diskOperationDialog.clashDialog.visible

    Shortcut {
        // (StandardKey.Refresh is F5 already: naming it twice would make
        // the key ambiguous and do nothing.)
        sequences: ["F5", "Ctrl+R"]
        enabled: page.__keysActive
        onActivated: page.refresh()
    }
    // The arrow keys go to the list or grid shown, unless a field or a popup has them.
    function __giveKeysToContent() {
        if (__typing || __popupOpen || searchMode)
            return
        var view = contentLoader.item
        if (view && view.takeKeys !== undefined)
            view.takeKeys()
    }

    // Leaving the search, the keys go back to the list (the field is going away).
    onSearchModeChanged: {
        if (searchMode)
            return
        Qt.callLater(function() {
            var view = contentLoader.item
            if (view && view.takeKeys !== undefined)
                view.takeKeys()
        })
    }

    Connections {
        target: DirListStore
        function onRefreshingChanged() {
            if (!DirListStore.refreshing)
                page.__giveKeysToContent()
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: page.__keysActive && !page.__popupOpen
        onActivated: page.searchMode = true
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.__keysActive && (page.searchMode || overlayView.visible || fileMenu.visible
                                       || page.selectionCount > 0)
        onActivated: {
            if (overlayView.visible)
                overlayView.close()
            else if (fileMenu.visible)
                fileMenu.close()
            else if (page.selectionCount > 0)
                page.selection.clear()
            else
                page.searchMode = false
        }
    }
    Shortcut {
        sequence: StandardKey.SelectAll
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen && page.selection !== null
        onActivated: page.selection.selectAll()
    }
    Shortcut {
        sequence: "Backspace"
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen
        onActivated: page.showParentFolder()
    }
    Shortcut {
        sequences: [StandardKey.Delete]
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen
                 && (page.searchMode ? page.selectionCount > 0 && !page.__selectionInRecycleBin
                                     : sidebar.displayType === sidebar.displayTypeCategoryView)
        onActivated: {
            if (page.selectionCount > 0) {
                page.deleteSelection()
                return
            }
            var path = page.__currentPath()
            if (path !== "")
                AppActions.askToDelete(path)
        }
    }
    Shortcut {
        sequence: "F2"
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen
                 && sidebar.displayType === sidebar.displayTypeCategoryView && !page.searchMode
        onActivated: {
            var path = page.__currentPath()
            if (path !== "")
                AppActions.askToRename(path)
        }
    }

    function __openMenu(item, settings) {
        fileMenu.close()
        fileMenu.several = false
        fileMenu.isDir = false
        fileMenu.showRestore = false
        for (var key in settings)
            fileMenu[key] = settings[key]
        fileMenu.open(item, 0, 0)
    }

    title: selectionCount > 0 ? qsTr("%1 selected").arg(selectionCount) : qsTr("Ombrel")

    backAction: Action {
        name: qsTr("Menu")
        iconName: "navigation/menu"
        visible: true
        onTriggered: sidebar.expanded = !sidebar.expanded
    }

    actions: [
        // For the picked rows, while there are any.
        Action {
            name: qsTr("Download selected")
            iconName: "file/file_download"
            visible: page.selectionCount > 0 && !page.__selectionInRecycleBin
            onTriggered: page.downloadSelection()
        },
        Action {
            name: qsTr("Share selected publicly")
            iconName: "social/share"
            visible: page.selectionCount > 0 && !page.__selectionInRecycleBin
            onTriggered: page.shareSelection(true)
        },
        Action {
            name: qsTr("Share selected privately")
            iconName: "action/lock"
            visible: page.selectionCount > 0 && !page.__selectionInRecycleBin
            onTriggered: page.shareSelection(false)
        },
        Action {
            name: qsTr("Delete selected")
            iconName: "action/delete"
            visible: page.selectionCount > 0 && !page.__selectionInRecycleBin
            onTriggered: page.deleteSelection()
        },
        Action {
            name: qsTr("Restore selected")
            iconName: "content/undo"
            visible: page.selectionCount > 0 && page.__selectionInRecycleBin
            onTriggered: page.restoreSelection()
        },
        Action {
            name: qsTr("Clear selection")
            iconName: "navigation/close"
            visible: page.selectionCount > 0
            onTriggered: page.selection.clear()
        },
        Action {
            name: qsTr("Refresh")
            iconName: "navigation/refresh"
            onTriggered: page.refresh()
        },
        Action {
            // Rows or cards, for whatever the listing shows (a folder too).
            name: DirListStore.showGridView ? qsTr("Show as list") : qsTr("Show as grid")
            iconName: DirListStore.showGridView ? "action/view_list" : "action/view_module"
            visible: !page.searchMode && sidebar.displayType !== sidebar.displayTypeShareRecord
            onTriggered: AppActions.setGridView(!DirListStore.showGridView)
        },
        Action {
            name: qsTr("Search")
            iconName: "action/search"
            onTriggered: page.searchMode = true
        },
        Action {
            name: qsTr("Logout")
            iconName: "action/account_box"
            onTriggered: AppActions.askToLogout()
        },
        Action {
            name: qsTr("Transmission")
            iconName: "file/cloud_download"
            onTriggered: AppActions.showDownloadPage(page.pageStack)
        },
        Action {
            name: qsTr("Settings")
            iconName: "action/settings"
            onTriggered: AppActions.showSettingsPage(page.pageStack)
        }
    ]

    actionBar.extendedContent: Loader {
        id: headerLoader
        objectName: "headerLoader"
        width: parent ? parent.width : 0
        height: page.__showHeader ? Units.dp(Const.itemHeight) : 0
        active: page.listening
        sourceComponent: page.searchMode ? searchFieldComponent : addrBarComponent

        Behavior on height {
            NumberAnimation { duration: 200 }
        }
    }

    Component {
        id: addrBarComponent

        AddrBar {
            objectName: "addrBar"
            clickable: page.__showHeader
            visible: page.__showHeader
            enabled: page.__showHeader

            NumberAnimation on x {
                from: width
                to: 0
                duration: 200
            }
        }
    }

    Component {
        id: searchFieldComponent

        Item {
            VaskTextField {
                id: searchField
                objectName: "searchField"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.accentColor
                textColor: Theme.lightDark(Theme.primaryColor, Theme.light.textColor, Theme.dark.textColor)
                action: IconButton {
                    objectName: "closeSearchButton"
                    action: Action {
                        name: qsTr("Close search mode")
                        iconName: "navigation/close"
                        onTriggered: page.searchMode = false
                    }
                    color: Theme.lightDark(Theme.primaryColor, Theme.light.iconColor, Theme.dark.iconColor)
                }
                onAccepted: AppActions.search(text)
                // Down goes from the field to the results.
                Keys.onDownPressed: {
                    var view = contentLoader.item
                    if (view && view.takeKeys !== undefined)
                        view.takeKeys()
                }
                Component.onCompleted: forceActiveFocus()
            }

            NumberAnimation on x {
                from: width
                to: 0
                duration: 200
            }
        }
    }

    FileSavePathDialog {
        id: fileSavePathDialog
        listening: page.listening
    }

    DiskOperationDialog {
        id: diskOperationDialog
        listening: page.listening
    }

    MainViewSidebar {
        id: sidebar
        objectName: "mainViewSidebar"
        anchors.top: parent.top
        // The page's top moves with the header's height; the sidebar keeps
        // its place in the window, so the entry under the pointer stays put.
        anchors.topMargin: Units.dp(Const.itemHeight) - headerLoader.height
        anchors.bottom: banner.top
        anchors.left: parent.left
        clickable: !page.searchMode
    }

    View {
        id: banner
        objectName: "runningTaskBanner"

        readonly property bool __darkStyle: Theme.isDarkColor(Theme.backgroundColor)
        readonly property color __dividerColor: __darkStyle ? Qt.rgba(0.5, 0.5, 0.5, 0.5) : Theme.light.dividerColor

        anchors.left: sidebar.left
        anchors.bottom: parent.bottom
        width: sidebar.width
        height: bannerItem.height
        clip: true
        backgroundColor: __darkStyle ? "#333" : "white"

        ListItem.Standard {
            id: bannerItem
            objectName: "runningTaskItem"
            width: Units.dp(Const.sidebarWidth)
            iconName: "file/cloud_download"
            // Paused tasks are not running: they are named on their own.
            text: DownloadStore.runningCount + " " + qsTr("running task")
                  + (DownloadStore.queuedCount > 0 ? " · " + DownloadStore.queuedCount + " " + qsTr("queued") : "")
                  + (DownloadStore.pausedCount > 0 ? " · " + DownloadStore.pausedCount + " " + qsTr("paused") : "")
            // The banner speaks of running downloads: it opens their list,
            // whichever list the page showed last.
            onClicked: {
                AppActions.showDownloadingComponent()
                AppActions.showDownloadPage(page.pageStack)
            }
        }

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: banner.__dividerColor
        }

        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: banner.__dividerColor
        }
    }

    Loader {
        id: contentLoader
        objectName: "contentLoader"
        anchors.top: parent.top
        anchors.bottom: folderPlanStrip.top
        anchors.left: sidebar.right
        anchors.leftMargin: Units.dp(Const.tinySpace)
        anchors.right: parent.right
        anchors.rightMargin: Units.dp(Const.tinySpace)
        active: page.listening
        source: {
            if (page.searchMode)
                return "qrc:/UI/SearchItemContent.qml"
            if (sidebar.displayType === sidebar.displayTypeShareRecord)
                return "qrc:/UI/ShareRecordView.qml"
            // The category views and the recycle bin: grid or list as the store says.
            return DirListStore.showGridView ? "qrc:/UI/GridItemContent.qml" : "qrc:/UI/ListItemContent.qml"
        }
    }

    // While folders picked for download are being listed: how far it is, and
    // a way to stop it (the files already added stay in the downloads).
    View {
        id: folderPlanStrip
        objectName: "folderPlanStrip"

        readonly property var planner: DownloadStore.planner

        anchors.left: contentLoader.left
        anchors.right: contentLoader.right
        anchors.bottom: parent.bottom
        height: visible ? Units.dp(Const.itemHeight) : 0
        visible: page.listening && planner.running
        elevation: 2
        backgroundColor: "white"

        Label {
            objectName: "folderPlanText"
            anchors.left: parent.left
            anchors.leftMargin: Units.dp(16)
            anchors.right: folderPlanCancel.left
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            style: "body1"
            text: qsTr("Listing the folders to download (folders listed: %1, files added: %2)")
                  .arg(folderPlanStrip.planner.foldersListed).arg(folderPlanStrip.planner.filesAdded)
        }

        Button {
            id: folderPlanCancel
            objectName: "folderPlanCancel"
            anchors.right: parent.right
            anchors.rightMargin: Units.dp(8)
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cancel")
            textColor: Theme.primaryColor
            onClicked: AppActions.cancelFolderDownload()
        }
    }

    Connections {
        target: contentLoader.item
        ignoreUnknownSignals: true

        function onShareMenuClicked(parentItem, id) {
            page.__openMenu(parentItem, {
                shareId: id, showDownload: false, showRename: false, showDelete: false, showShare: true
            })
        }
        function onMoreVertMenuClicked(parentItem, path, isDir) {
            page.__openMenu(parentItem, {
                path: path, showDownload: false, showShare: false, showDelete: true, showRename: true
            })
        }
        function onMenuClicked(parentItem, path, name, fsid) {
            page.__openMenu(parentItem, {
                path: path, fileName: name, shareId: fsid,
                showDownload: true, showShare: true, showDelete: true, showRename: true
            })
        }
        // A right-click: on a row of a bigger selection the menu acts on all
        // of it, otherwise on the row, with every entry that fits it.
        function onContextMenuRequested(parentItem, record) {
            var path = String(record[FileObjectKey.keyPath])
            if (page.selectionCount > 1 && page.selection.contains(path)) {
                page.__openMenu(parentItem, {
                    several: true, showDownload: !page.__selectionInRecycleBin, showRename: false,
                    showDelete: !page.__selectionInRecycleBin, showShare: !page.__selectionInRecycleBin,
                    showRestore: page.__selectionInRecycleBin
                })
                return
            }
            var leftTime = record[FileObjectKey.keyLeftTime]
            var inRecycleBin = leftTime !== undefined && leftTime !== null && String(leftTime) !== ""
            page.__openMenu(parentItem, {
                path: path, fileName: AppUtility.fileObjectPathToFileName(path),
                shareId: record[FileObjectKey.keyFsId] !== undefined ? String(record[FileObjectKey.keyFsId]) : "",
                isDir: record[FileObjectKey.keyIsdir] == 1,
                showDownload: !inRecycleBin, showRename: !inRecycleBin, showDelete: !inRecycleBin,
                showShare: !inRecycleBin, showRestore: inRecycleBin
            })
        }
        function onImageClicked(thumbLarge, index) {
            AppActions.openImagePreviewOverlayView(index)
            overlayView.open(page)
        }
    }

    Dropdown {
        id: fileMenu
        objectName: "fileMenu"

        property string path: ""
        property string fileName: ""
        property string shareId: ""
        property bool showShare: false
        property bool showDownload: false
        property bool showRename: true
        property bool showDelete: true
        property bool showRestore: false
        // The entry is a folder (downloaded with its content).
        property bool isDir: false
        // The entries act on every picked row, not on one.
        property bool several: false

        function __share(pub) {
            AppActions.openShareOverlayView()
            if (pub)
                AppActions.pubShare(fileMenu.shareId)
            else
                AppActions.privShare(fileMenu.shareId)
            overlayView.open(page)
        }

        anchor: Item.TopRight
        width: page.width / 4
        height: menuColumn.height
        backgroundColor: "white"
        radius: Units.dp(2)

        Column {
            id: menuColumn
            width: fileMenu.width

            ListItem.Standard {
                objectName: "menuEntry_download"
                width: parent.width
                text: qsTr("download")
                visible: fileMenu.showDownload
                enabled: fileMenu.showDownload
                onClicked: {
                    if (fileMenu.several) {
                        page.downloadSelection()
                    } else if (fileMenu.isDir) {
                        var folder = {}
                        folder[FileObjectKey.keyPath] = fileMenu.path
                        folder[FileObjectKey.keyIsdir] = "1"
                        page.downloadRecords([folder])
                    } else {
                        AppActions.askToSelectDownloadPath(fileMenu.path, fileMenu.fileName)
                    }
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_rename"
                width: parent.width
                text: qsTr("rename")
                visible: fileMenu.showRename
                enabled: fileMenu.showRename
                onClicked: {
                    AppActions.askToRename(fileMenu.path)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_delete"
                width: parent.width
                text: qsTr("delete")
                visible: fileMenu.showDelete
                enabled: fileMenu.showDelete
                onClicked: {
                    if (fileMenu.several)
                        page.deleteSelection()
                    else
                        AppActions.askToDelete(fileMenu.path)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_sharePublic"
                width: parent.width
                text: qsTr("share public")
                visible: fileMenu.showShare
                enabled: fileMenu.showShare
                onClicked: {
                    if (fileMenu.several)
                        page.shareSelection(true)
                    else
                        fileMenu.__share(true)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_sharePrivate"
                width: parent.width
                text: qsTr("share private")
                visible: fileMenu.showShare
                enabled: fileMenu.showShare
                onClicked: {
                    if (fileMenu.several)
                        page.shareSelection(false)
                    else
                        fileMenu.__share(false)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_restore"
                width: parent.width
                text: qsTr("restore")
                visible: fileMenu.showRestore
                enabled: fileMenu.showRestore
                onClicked: {
                    if (fileMenu.several)
                        page.restoreSelection()
                    else
                        AppActions.askToRecycleRestore(fileMenu.shareId)
                    fileMenu.close()
                }
            }
        }
    }

    OverlayView {
        id: overlayView
        objectName: "overlayView"
        width: Units.dp(Const.screenWidth * 0.8)
        height: overlayLoader.height

        Loader {
            id: overlayLoader
            objectName: "overlayLoader"
            width: parent.width
            // A new view per opening, so the preview starts at the thumbnail
            // just clicked even when it is the one clicked last time.
            active: page.listening && overlayView.visible
            source: OverlayViewStore.overlayViewUri
        }
    }
}
