import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../Component"
import "../Script/Utility.js" as Utility
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// The listing as rows: folders, files, categories shown as lists and the
// recycle bin. Rows offer download, share, more and (in the recycle bin) restore.
Item {
    id: root

    signal shareMenuClicked(var parentItem, var id)
    signal moreVertMenuClicked(var parentItem, var path, var isDir)
    // A right-click on a row: its menu, with every entry that applies to it.
    signal contextMenuRequested(var parentItem, var record)

    // The records shown; the store's listing unless a caller sets its own.
    // While another folder loads its rows are not shown under the new path.
    property var model: DirListStore.loading ? [] : DirListStore.dirlistModel
    property alias listView: list
    // The rows picked with Ctrl, Shift and Ctrl+A, for the tool bar's actions.
    property FileSelection selection: FileSelection {
        model: root.model
    }
    // The row chosen with the arrow keys, for Enter, Delete and F2.
    readonly property var currentRecord: root.model && list.currentIndex < root.model.length
                                         ? Utility.recordAt(root.model, list.currentIndex) || null : null
    readonly property string currentPath: currentRecord && currentRecord[FileObjectKey.keyPath] !== undefined
                                          ? String(currentRecord[FileObjectKey.keyPath]) : ""

    // Enter on a row: a folder opens, a file asks where to download it.
    function openCurrent() {
        var record = currentRecord
        if (!record)
            return
        var isDir = record[FileObjectKey.keyIsdir] == 1
        var inRecycleBin = record[FileObjectKey.keyLeftTime] !== undefined && String(record[FileObjectKey.keyLeftTime]) !== ""
        if (inRecycleBin)
            return
        if (isDir)
            AppActions.showDir(currentPath)
        else
            AppActions.askToSelectDownloadPath(currentPath, AppUtility.fileObjectPathToFileName(currentPath))
    }

    function takeKeys() {
        list.forceActiveFocus()
    }

    // Ctrl+click picks or drops a row, Shift+click picks the rows from the
    // last one picked (Ctrl+Shift adds them to the others).
    function pickRow(index, modifiers) {
        if (modifiers & Qt.ShiftModifier)
            selection.extendTo(index, (modifiers & Qt.ControlModifier) !== 0)
        else
            selection.toggle(index)
    }

    // Shift with an arrow key: the current row moves and the rows from where
    // the range started to it are picked.
    function __extendByKey(down) {
        var from = list.currentIndex >= 0 ? list.currentIndex : selection.anchorIndex
        if (selection.anchorIndex < 0)
            selection.anchorIndex = Math.max(from, 0)
        if (from < 0)
            list.currentIndex = 0
        else if (down)
            list.incrementCurrentIndex()
        else
            list.decrementCurrentIndex()
        selection.extendTo(list.currentIndex, false)
    }

    Component.onCompleted: takeKeys()

    ListView {
        id: list
        objectName: "fileList"
        anchors.fill: parent
        clip: true
        spacing: Units.dp(8)
        model: root.model
        interactive: contentHeight > height
        // Arrow keys move through the rows even when the list is too short to scroll.
        keyNavigationEnabled: true
        focus: true
        currentIndex: -1
        highlightMoveDuration: 0
        onModelChanged: currentIndex = -1
        Keys.onReturnPressed: root.openCurrent()
        Keys.onEnterPressed: root.openCurrent()
        Keys.onUpPressed: {
            if (event.modifiers & Qt.ShiftModifier)
                root.__extendByKey(false)
            else
                event.accepted = false
        }
        Keys.onDownPressed: {
            if (event.modifiers & Qt.ShiftModifier)
                root.__extendByKey(true)
            else
                event.accepted = false
        }

        function __resetWhenFitting() {
            if (contentHeight <= height && !DirListStore.refreshing) {
                contentX = 0
                contentY = 0
            }
        }
        onContentHeightChanged: {
            __resetWhenFitting()
            __loadMoreNearEnd()
        }
        onHeightChanged: __resetWhenFitting()

        Connections {
            target: DirListStore
            function onRefreshingChanged() {
                // The pull indicator moved the content down; put it back once
                // the listing is in.
                if (!DirListStore.refreshing)
                    settleTimer.restart()
            }
        }

        Timer {
            id: settleTimer
            interval: 300
            onTriggered: {
                if (list.contentHeight <= list.height) {
                    list.contentX = 0
                    list.contentY = 0
                } else {
                    list.returnToBounds()
                }
            }
        }

        Scrollbar {
            flickableItem: list
        }

        PullToRefresh {
            objectName: "pullToRefresh"
            // While another listing loads, the list's own spinner says so.
            refreshing: DirListStore.refreshing && !DirListStore.loading
            onRefresh: AppActions.refreshCurrentView()
        }

        // A category comes in pages: the next one is asked for when the end
        // of the rows is less than a screen away.
        function __loadMoreNearEnd() {
            if (DirListStore.hasMorePages && !DirListStore.loadingMore && count > 0
                    && root.model === DirListStore.dirlistModel
                    && contentY - originY + 2 * height >= contentHeight)
                AppActions.showNextPage()
        }
        onContentYChanged: __loadMoreNearEnd()
        // (Its content height changing is handled with the fitting above.)
        onCountChanged: __loadMoreNearEnd()

        // A plain Text: a Controls label as a view's footer was destroyed after
        // its context when the window closed, and crashed the program.
        footer: Text {
            objectName: "shownCount"
            width: list.width
            height: visible ? Units.dp(48) : 0
            visible: DirListStore.viewType !== "all" && DirListStore.viewType !== "recycle"
                     && root.model === DirListStore.dirlistModel && list.count > 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: "Roboto"
            font.pixelSize: Units.dp(14)
            color: Theme.light.subTextColor
            text: (list.count === 1 ? qsTr("1 file shown") : list.count + qsTr(" files shown"))
                  + (DirListStore.loadingMore ? qsTr(", loading more…") : DirListStore.hasMorePages ? qsTr(", more as you scroll") : "")
        }

        delegate: ListItem.Subtitled {
            id: row

            readonly property var record: modelData
            readonly property bool isDir: record[FileObjectKey.keyIsdir] == 1
            readonly property string path: record[FileObjectKey.keyPath] !== undefined ? record[FileObjectKey.keyPath] : ""
            readonly property string fileName: AppUtility.fileObjectPathToFileName(path)
            readonly property string fsId: record[FileObjectKey.keyFsId] !== undefined ? record[FileObjectKey.keyFsId] : ""
            // Sizes and times stay JavaScript numbers: exact far beyond 2 GiB.
            readonly property real size: Number(record[FileObjectKey.keySize]) || 0
            readonly property real mtime: Number(record[FileObjectKey.keyServerMTime]) || 0
            readonly property real category: Number(record[FileObjectKey.keyCategory]) || 0
            readonly property var leftTime: record[FileObjectKey.keyLeftTime]
            readonly property bool inRecycleBin: leftTime !== undefined && leftTime !== null && String(leftTime) !== ""
            // When the entry went to the recycle bin; the modification time
            // only for a reply that does not say.
            readonly property real deleteTime: record.delete_time !== undefined && Number(record.delete_time) > 0
                                               ? Number(record.delete_time) : mtime
            readonly property bool picked: root.selection.revision >= 0 && root.selection.contains(path)

            objectName: "fileRow_" + fileName
            readonly property var nameToolTip: root.__nameTip
            width: list.width
            selected: ListView.isCurrentItem || picked
            showDivider: true
            maximumLineCount: 2
            // A folder in the recycle bin can't be opened: it is no longer on the disk.
            interactive: isDir && !inRecycleBin
            iconName: picked ? "action/check_circle" : isDir ? "file/folder" : Utility.categoryToIcon(category)
            text: fileName
            subText: (isDir ? qsTr("Dir") : AppUtility.sizeToStr(size)) + " - "
                     + (inRecycleBin ? qsTr("Delete Date") + ": " + AppUtility.formatDate(deleteTime) + " - "
                                       + qsTr("Left Time") + ": " + leftTime + qsTr("Days")
                                     : AppUtility.formatDate(mtime))

            secondaryItem: Row {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                spacing: Units.dp(Const.middleSpace)

                IconButton {
                    objectName: "downloadButton"
                    iconName: "file/file_download"
                    visible: !row.inRecycleBin
                    onClicked: {
                        // A folder comes with everything in it, into one folder chosen for it.
                        if (row.isDir) {
                            var folder = {}
                            folder[FileObjectKey.keyPath] = row.path
                            folder[FileObjectKey.keyIsdir] = "1"
                            AppActions.askToDownloadSeveral([folder])
                        } else {
                            AppActions.askToSelectDownloadPath(row.path, row.fileName)
                        }
                    }
                }
                IconButton {
                    objectName: "shareButton"
                    iconName: "social/share"
                    visible: !row.inRecycleBin
                    onClicked: root.shareMenuClicked(row, row.fsId)
                }
                IconButton {
                    objectName: "moreButton"
                    iconName: "navigation/more_vert"
                    visible: !row.inRecycleBin
                    onClicked: root.moreVertMenuClicked(row, row.path, row.isDir)
                }
                IconButton {
                    objectName: "restoreButton"
                    iconName: "content/undo"
                    visible: row.inRecycleBin
                    onClicked: AppActions.askToRecycleRestore(row.fsId)
                }
            }

            onClicked: {
                if (isDir && !inRecycleBin)
                    AppActions.showDir(path)
            }

            // A picked row is tinted, over the whole row.
            Rectangle {
                anchors.fill: parent
                z: -1
                color: Theme.primaryColor
                opacity: 0.12
                visible: row.picked
            }

            // Clicks with Ctrl or Shift pick rows, a right-click opens the row's
            // menu; a plain click goes through to the row and its buttons.
            MouseArea {
                objectName: "rowPickArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: mouse.accepted = mouse.button === Qt.RightButton
                                            || (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
                onClicked: {
                    if (mouse.button === Qt.RightButton)
                        root.contextMenuRequested(row, row.record)
                    else
                        root.pickRow(index, mouse.modifiers)
                }
            }

            // A name cut off shows whole in a tooltip after a short rest of the pointer.
            MouseArea {
                id: nameHover
                parent: row.itemLabel
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                onContainsMouseChanged: {
                    if (containsMouse) {
                        restTimer.restart()
                    } else {
                        restTimer.stop()
                        root.__closeNameTip(row.itemLabel)
                    }
                }
                Timer {
                    id: restTimer
                    interval: 500
                    onTriggered: {
                        if (row.itemLabel.truncated)
                            root.__openNameTip(row.itemLabel, row.fileName)
                    }
                }
            }
        }
    }

    // One tooltip for every name cut off, moved to the name under the pointer.
    // (A tooltip in each row outlived its row's context when the rows were
    // replaced and the window then closed, and crashed the program.)
    property alias __nameTip: nameTip
    function __openNameTip(label, text) {
        nameTip.parent = label
        nameTip.text = text
        nameTip.open()
    }
    function __closeNameTip(label) {
        if (nameTip.parent === label)
            nameTip.close()
    }
    Controls.ToolTip {
        id: nameTip
        objectName: "nameToolTip"
        // A hover tip must not take Escape from the window's shortcuts.
        closePolicy: Controls.Popup.CloseOnPressOutsideParent | Controls.Popup.CloseOnReleaseOutsideParent
    }

    ListStatus {
        loading: DirListStore.loading
        failed: DirListStore.listingFailed
        failedText: DirListStore.listingTimedOut ? qsTr("The service did not answer in time")
                  : DirListStore.viewType === "all" ? qsTr("This folder could not be listed") : qsTr("This list could not be loaded")
        retryable: true
        onRetry: AppActions.refreshCurrentView()
        empty: !DirListStore.refreshing && (!root.model || root.model.length === 0)
        emptyText: DirListStore.viewType === "all" ? qsTr("This folder is empty")
                 : DirListStore.viewType === "recycle" ? qsTr("The trash is empty")
                 : qsTr("No files of this kind")
    }
}
