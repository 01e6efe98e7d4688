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

// The image and video categories as cards with thumbnails; a thumbnail opens
// the preview, the card's menu the file operations.
Item {
    id: root

    signal menuClicked(var parentItem, var path, var name, var fsid)
    signal imageClicked(var thumbLarge, var index)
    // A right-click on a card: its menu.
    signal contextMenuRequested(var parentItem, var record)

    readonly property real __cardSize: Units.dp(Const.cardSize)
    readonly property real __tinySpace: Units.dp(Const.tinySpace)
    property int gridColumns: width > __cardSize ? Math.floor(width / __cardSize) : 1
    // The records shown; the store's listing unless a caller sets its own.
    property var model: DirListStore.loading ? [] : DirListStore.dirlistModel
    property alias gridView: grid
    // The cards picked with Ctrl, Shift and Ctrl+A, for the tool bar's actions.
    property FileSelection selection: FileSelection {
        model: root.model
    }
    // The card chosen with the arrow keys, for Enter, Delete and F2.
    readonly property var currentRecord: root.model && grid.currentIndex < root.model.length
                                         ? Utility.recordAt(root.model, grid.currentIndex) || null : null
    readonly property string currentPath: currentRecord && currentRecord[FileObjectKey.keyPath] !== undefined
                                          ? String(currentRecord[FileObjectKey.keyPath]) : ""

    // Enter on a card: a folder opens, a file's preview opens at it.
    function openCurrent() {
        if (!currentRecord)
            return
        if (currentRecord[FileObjectKey.keyIsdir] == 1) {
            AppActions.showDir(currentPath)
            return
        }
        var thumbs = currentRecord[FileObjectKey.keyThumbs]
        root.imageClicked(thumbs && thumbs[FileObjectKey.keyThumbsLarge] ? thumbs[FileObjectKey.keyThumbsLarge] : "",
                          grid.currentIndex)
    }

    function takeKeys() {
        grid.forceActiveFocus()
    }

    // Ctrl+click picks or drops a card, Shift+click picks the cards from the
    // last one picked (Ctrl+Shift adds them to the others).
    function pickCard(index, modifiers) {
        if (modifiers & Qt.ShiftModifier)
            selection.extendTo(index, (modifiers & Qt.ControlModifier) !== 0)
        else
            selection.toggle(index)
    }

    // Shift with an arrow key: the current card moves and the cards from
    // where the range started to it are picked.
    function __extendByKey(key) {
        var from = grid.currentIndex >= 0 ? grid.currentIndex : selection.anchorIndex
        if (selection.anchorIndex < 0)
            selection.anchorIndex = Math.max(from, 0)
        if (from < 0)
            grid.currentIndex = 0
        else if (key === Qt.Key_Left)
            grid.moveCurrentIndexLeft()
        else if (key === Qt.Key_Right)
            grid.moveCurrentIndexRight()
        else if (key === Qt.Key_Up)
            grid.moveCurrentIndexUp()
        else
            grid.moveCurrentIndexDown()
        selection.extendTo(grid.currentIndex, false)
    }

    Component.onCompleted: takeKeys()

    GridView {
        id: grid
        objectName: "fileGrid"
        width: root.__cardSize * root.gridColumns
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        cellWidth: root.__cardSize
        cellHeight: root.__cardSize + Units.dp(48) + 2 * root.__tinySpace
        clip: true
        model: root.model
        keyNavigationEnabled: true
        focus: true
        currentIndex: -1
        highlightMoveDuration: 0
        onModelChanged: currentIndex = -1
        Keys.onReturnPressed: root.openCurrent()
        Keys.onEnterPressed: root.openCurrent()
        Keys.onPressed: {
            var arrow = event.key === Qt.Key_Left || event.key === Qt.Key_Right
                        || event.key === Qt.Key_Up || event.key === Qt.Key_Down
            if (arrow && (event.modifiers & Qt.ShiftModifier)) {
                root.__extendByKey(event.key)
                event.accepted = true
            }
        }
        highlight: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.08)
            radius: Units.dp(2)
        }

        add: Transition {
            NumberAnimation { property: "x"; duration: 200; easing.type: Easing.OutQuad }
        }
        remove: Transition {
            NumberAnimation { property: "x"; duration: 200; easing.type: Easing.OutQuad }
        }

        Scrollbar {
            flickableItem: grid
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
        onContentHeightChanged: __loadMoreNearEnd()
        onCountChanged: __loadMoreNearEnd()

        // A plain Text: a Controls label as a view's footer was destroyed after
        // its context when the window closed, and crashed the program.
        footer: Text {
            objectName: "shownCount"
            width: grid.width
            height: visible ? Units.dp(48) : 0
            visible: DirListStore.viewType !== "all" && DirListStore.viewType !== "recycle"
                     && root.model === DirListStore.dirlistModel && grid.count > 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: "Roboto"
            font.pixelSize: Units.dp(14)
            color: Theme.light.subTextColor
            text: (grid.count === 1 ? qsTr("1 file shown") : grid.count + qsTr(" files shown"))
                  + (DirListStore.loadingMore ? qsTr(", loading more…") : DirListStore.hasMorePages ? qsTr(", more as you scroll") : "")
        }

        delegate: Item {
            id: cell

            readonly property var record: modelData
            readonly property string path: record[FileObjectKey.keyPath] !== undefined ? record[FileObjectKey.keyPath] : ""
            readonly property string fileName: AppUtility.fileObjectPathToFileName(path)
            readonly property string fsId: record[FileObjectKey.keyFsId] !== undefined ? record[FileObjectKey.keyFsId] : ""
            readonly property var thumbs: record[FileObjectKey.keyThumbs]
            readonly property string thumbMiddle: thumbs && thumbs[FileObjectKey.keyThumbsMiddle] ? thumbs[FileObjectKey.keyThumbsMiddle] : ""
            readonly property string thumbLarge: thumbs && thumbs[FileObjectKey.keyThumbsLarge] ? thumbs[FileObjectKey.keyThumbsLarge] : ""
            readonly property real category: Number(record[FileObjectKey.keyCategory]) || 0
            readonly property bool picked: root.selection.revision >= 0 && root.selection.contains(path)
            // A folder is a folder card: no picture, and it opens, never previews.
            readonly property bool isDir: record[FileObjectKey.keyIsdir] == 1

            objectName: "fileCard_" + fileName
            width: grid.cellWidth
            height: grid.cellHeight

            Card {
                id: card
                x: root.__tinySpace
                y: root.__tinySpace
                width: root.__cardSize - 2 * root.__tinySpace
                height: width + Units.dp(48)
                backgroundColor: "white"

                Column {
                    width: parent.width

                    Item {
                        width: parent.width
                        height: width
                        clip: true

                        Image {
                            id: thumbnail
                            objectName: "cardThumbnail"
                            anchors.fill: parent
                            source: cell.isDir ? "" : cell.thumbMiddle
                            fillMode: Image.PreserveAspectCrop
                            horizontalAlignment: Image.AlignHCenter
                            verticalAlignment: Image.AlignVCenter
                            asynchronous: true
                            smooth: true
                        }

                        // Until (or unless) a thumbnail arrives, the category's icon.
                        Icon {
                            objectName: "cardIcon"
                            anchors.centerIn: parent
                            size: Units.dp(48)
                            name: cell.isDir ? "file/folder" : Utility.categoryToIcon(cell.category)
                            visible: thumbnail.status !== Image.Ready
                        }

                        Ink {
                            objectName: "thumbnailInk"
                            anchors.fill: parent
                            onClicked: {
                                if (cell.isDir)
                                    AppActions.showDir(cell.path)
                                else
                                    root.imageClicked(cell.thumbLarge, index)
                            }
                        }

                        // A picked card: tinted, with a check mark.
                        Rectangle {
                            anchors.fill: parent
                            color: Theme.primaryColor
                            opacity: 0.25
                            visible: cell.picked
                        }
                        Icon {
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.margins: Units.dp(8)
                            size: Units.dp(24)
                            name: "action/check_circle"
                            color: Theme.primaryColor
                            visible: cell.picked
                        }
                    }

                    ListItem.Standard {
                        id: nameRow
                        objectName: "cardNameRow"
                        readonly property var nameToolTip: root.__nameTip
                        width: parent.width
                        height: Units.dp(48)
                        margins: Units.dp(Const.tinySpace)
                        interactive: false
                        text: cell.fileName

                        // A name cut off shows whole in a tooltip after a short rest of the pointer.
                        MouseArea {
                            id: nameHover
                            parent: nameRow.itemLabel
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.NoButton
                            onContainsMouseChanged: {
                                if (containsMouse) {
                                    restTimer.restart()
                                } else {
                                    restTimer.stop()
                                    root.__closeNameTip(nameRow.itemLabel)
                                }
                            }
                            Timer {
                                id: restTimer
                                interval: 500
                                onTriggered: {
                                    if (nameRow.itemLabel.truncated)
                                        root.__openNameTip(nameRow.itemLabel, cell.fileName)
                                }
                            }
                        }
                        secondaryItem: IconButton {
                            objectName: "cardMenuButton"
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            iconName: "navigation/more_vert"
                            onClicked: root.menuClicked(cell, cell.path, cell.fileName, cell.fsId)
                        }
                    }
                }
            }

            // Clicks with Ctrl or Shift pick cards, a right-click opens the
            // card's menu; a plain click goes through to the card.
            MouseArea {
                objectName: "cardPickArea"
                anchors.fill: card
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: mouse.accepted = mouse.button === Qt.RightButton
                                            || (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
                onClicked: {
                    if (mouse.button === Qt.RightButton)
                        root.contextMenuRequested(card, cell.record)
                    else
                        root.pickCard(index, mouse.modifiers)
                }
            }
        }
    }

    // One tooltip for every name cut off, moved to the name under the pointer.
    // (A tooltip in each card outlived its card's context when the cards were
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
