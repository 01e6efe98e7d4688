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
        enabled: page.__keysActive && (page.searchMode || overlayView.visible || fileMenu.visible)
        onActivated: {
            if (overlayView.visible)
                overlayView.close()
            else if (fileMenu.visible)
                fileMenu.close()
            else
                page.searchMode = false
        }
    }
    Shortcut {
        sequence: "Backspace"
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen
        onActivated: page.showParentFolder()
    }
    Shortcut {
        sequences: [StandardKey.Delete]
        enabled: page.__keysActive && !page.__typing && !page.__popupOpen
                 && sidebar.displayType === sidebar.displayTypeCategoryView && !page.searchMode
        onActivated: {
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
        for (var key in settings)
            fileMenu[key] = settings[key]
        fileMenu.open(item, 0, 0)
    }

    title: "Ombrel"

    backAction: Action {
        name: "Menu"
        iconName: "navigation/menu"
        visible: true
        onTriggered: sidebar.expanded = !sidebar.expanded
    }

    actions: [
        Action {
            name: "Refresh"
            iconName: "navigation/refresh"
            onTriggered: page.refresh()
        },
        Action {
            name: "Search"
            iconName: "action/search"
            onTriggered: page.searchMode = true
        },
        Action {
            name: "Logout"
            iconName: "action/account_box"
            onTriggered: AppActions.askToLogout()
        },
        Action {
            name: "Transmission"
            iconName: "file/cloud_download"
            onTriggered: AppActions.showDownloadPage(page.pageStack)
        },
        Action {
            name: "Settings"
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
                        name: "Close search mode"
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
            text: DownloadStore.runningCount + " " + "running task"
                  + (DownloadStore.queuedCount > 0 ? " · " + DownloadStore.queuedCount + " " + "queued" : "")
                  + (DownloadStore.pausedCount > 0 ? " · " + DownloadStore.pausedCount + " " + "paused" : "")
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
        anchors.bottom: parent.bottom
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
                text: "download"
                visible: fileMenu.showDownload
                enabled: fileMenu.showDownload
                onClicked: {
                    AppActions.askToSelectDownloadPath(fileMenu.path, fileMenu.fileName)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_rename"
                width: parent.width
                text: "rename"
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
                text: "delete"
                visible: fileMenu.showDelete
                enabled: fileMenu.showDelete
                onClicked: {
                    AppActions.askToDelete(fileMenu.path)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_sharePublic"
                width: parent.width
                text: "share public"
                visible: fileMenu.showShare
                enabled: fileMenu.showShare
                onClicked: {
                    fileMenu.__share(true)
                    fileMenu.close()
                }
            }
            ListItem.Standard {
                objectName: "menuEntry_sharePrivate"
                width: parent.width
                text: "share private"
                visible: fileMenu.showShare
                enabled: fileMenu.showShare
                onClicked: {
                    fileMenu.__share(false)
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
