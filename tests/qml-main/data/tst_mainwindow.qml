import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "qrc:/UI"
import "Util.js" as Util

// The main window driven with the mouse against the emulator.
MainTestCase {
    id: testCase
    name: "MainWindow"
    width: 900
    height: 400

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        verify(Emulator.makeDir("/ui/inner"))
        verify(Emulator.writeFile("/ui/file.txt", 2048))
        Emulator.clearRequests()
        window = openMainWindow()
        page = window.mainPage
        // Every main window starts with the root folder.
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/")
    }

    function cleanupTestCase() {
        if (window)
            Emulator.destroyWindow(window)
        window = null
    }

    function init() {
        Emulator.control("/_emulator/reset")
        // A test that signed out left its window hidden and deaf: the next one
        // starts with a new session and window, whatever ran before it.
        if (!window.visible || !window.listening) {
            verify(Emulator.signIn("demo"))
            Emulator.destroyWindow(window)
            Emulator.clearRequests()
            window = openMainWindow()
            page = window.mainPage
            waitForListing("/api/list")
        }
        page.fileMenu.close()
        page.overlayView.close()
        page.searchMode = false
        window.snackbar.close()
    }

    function cleanup() {
        page.diskOperationDialog.renameDialog.close()
        page.diskOperationDialog.questionDialog.close()
        page.fileSavePathDialog.fileDialog.close()
        page.fileMenu.close()
        page.overlayView.close()
        // A modal dialog takes input until it is fully gone.
        tryCompare(page.diskOperationDialog.renameDialog, "visible", false)
        tryCompare(page.diskOperationDialog.questionDialog, "visible", false)
        tryCompare(page.fileMenu, "visible", false)
        tryCompare(page.overlayView, "visible", false)
        if (window.visible) {
            window.requestActivate()
            tryCompare(window, "active", true)
        }
    }

    // Proof that nothing else is on its way to the emulator: a listing sent
    // now has been answered, so every request sent before it has arrived.
    function requestsSettled() {
        var before = Util.exactly("/api/list").length
        AppActions.showDir(DirListStore.currentPath)
        tryVerify(function() { return Util.exactly("/api/list").length > before }, 10000, "the listing was sent")
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function click(name) {
        var target = item(name)
        tryVerify(function() { return target.visible && target.width > 0 }, 3000, name + " not shown")
        settle()
        reveal(target)
        mouseClick(target)
    }

    // Scrolls the file list so that `target` (one of its rows) is in view, as
    // a user would before clicking it.
    function reveal(target) {
        var view = Util.find(window.contentItem, "fileList")
        if (!view)
            return
        var inList = false
        for (var p = target; p && !inList; p = p.parent)
            inList = p === view.contentItem
        if (!inList)
            return
        var y = target.mapToItem(view, 0, 0).y
        if (y >= 0 && y + target.height <= view.height)
            return
        view.contentY = Math.max(view.originY, Math.min(view.contentY + y,
                                                        view.originY + view.contentHeight - view.height))
        tryVerify(function() {
            var now = target.mapToItem(view, 0, 0).y
            return now >= 0 && now + target.height <= view.height && !view.moving
        }, 5000, "the row is in view")
    }

    // The rows move while the path bar grows or shrinks and while a grid lays
    // out its cards: a click aimed at one then lands on another.
    function settle() {
        tryVerify(function() {
            return page.headerLoader.height === (page.__showHeader ? 48 : 0)
                   && !viewBusy(Util.find(window.contentItem, "fileList"))
                   && !viewBusy(Util.find(window.contentItem, "fileGrid"))
        }, 5000, "the page has settled")
    }

    // A file list or grid that may still move its rows: flicked, in a
    // transition, or with a timer of its own pending (it puts the content back
    // in place a moment after a listing).
    function viewBusy(view) {
        if (!view)
            return false
        if (view.moving || view.flicking || view.dragging)
            return true
        var transitions = [view.add, view.remove, view.displaced, view.populate]
        for (var t = 0; t < transitions.length; ++t) {
            if (transitions[t] && transitions[t].running)
                return true
        }
        var resources = view.resources || []
        for (var r = 0; r < resources.length; ++r) {
            if (resources[r].running === true)
                return true
        }
        return false
    }


    // Through the sidebar, as a user gets back to the folders.
    function goTo(folder) {
        click("sidebarRow_All")
        tryVerify(function() { return page.contentLoader.status === Loader.Ready })
        Emulator.clearRequests()
        AppActions.showDir(folder)
        waitForListing("/api/list")
        waitForRendering(window.contentItem)
    }

    function addrBarItems() {
        return Util.findAll(page.headerLoader.item, "addrBarItem_")
    }

    function visibleMenuEntries() {
        var out = []
        var names = ["download", "rename", "delete", "sharePublic", "sharePrivate"]
        for (var i = 0; i < names.length; ++i) {
            var entry = Util.find(page.fileMenu.contentItem, "menuEntry_" + names[i])
            if (entry && entry.visible && entry.enabled)
                out.push(names[i])
        }
        return out
    }

    function test_foldersAndThePathBar() {
        goTo("/")
        Emulator.clearRequests()
        click("fileRow_ui")
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/ui")
        tryCompare(DirListStore, "currentPath", "/ui")
        tryVerify(function() { return addrBarItems().length === 2 })

        Emulator.clearRequests()
        click("fileRow_inner")
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/ui/inner")
        tryVerify(function() { return addrBarItems().length === 3 })

        // A click on a file row lists nothing.
        goTo("/ui")
        Emulator.clearRequests()
        click("fileRow_file.txt")
        requestsSettled()
        compare(Emulator.requests("/api/").length, 1, "only the listing that shows nothing else came")

        // The path bar's components list their folders; "RootDir" the root.
        AppActions.showDir("/ui/inner")
        waitForListing("/api/list")
        tryVerify(function() { return addrBarItems().length === 3 })
        Emulator.clearRequests()
        click("addrBarItem_1")
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/ui")
        Emulator.clearRequests()
        click("addrBarItem_0")
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/")
        tryVerify(function() { return addrBarItems().length === 1 })
    }

    function test_sidebar_data() {
        return [
            { tag: "Image", path: "/api/categorylist", query: { category: "3", page: "1" }, view: "GridItemContent", header: false },
            { tag: "Document", path: "/api/categorylist", query: { category: "4", page: "1" }, view: "ListItemContent", header: false },
            { tag: "Video", path: "/api/categorylist", query: { category: "1", page: "1" }, view: "GridItemContent", header: false },
            { tag: "BT", path: "/api/categorylist", query: { category: "7", page: "1" }, view: "ListItemContent", header: false },
            { tag: "Audio", path: "/api/categorylist", query: { category: "2", page: "1" }, view: "ListItemContent", header: false },
            { tag: "Other", path: "/api/categorylist", query: { category: "6", page: "1" }, view: "ListItemContent", header: false },
            { tag: "All", path: "/api/list", query: { dir: "/ui" }, view: "ListItemContent", header: true },
            { tag: "Trash", path: "/api/recycle/list", query: { page: "1" }, view: "ListItemContent", header: false },
            { tag: "My Share", path: "/share/record", query: { page: "1" }, view: "ShareRecordView", header: false }
        ]
    }

    function test_sidebar(data) {
        goTo("/ui")
        // Start from a grid, so every list entry has to switch back.
        click("sidebarRow_Image")
        waitForListing("/api/categorylist")
        Emulator.clearRequests()

        click("sidebarRow_" + data.tag)
        tryVerify(function() { return Util.exactly(data.path).length === 1 }, 10000)
        var sent = Util.exactly(data.path)[0]
        for (var key in data.query)
            compare(sent.query[key], data.query[key], key)
        tryVerify(function() { return String(page.contentLoader.source).indexOf(data.view) >= 0 }, 3000,
                  String(page.contentLoader.source))
        // The path bar shows only for the folders.
        tryCompare(page.headerLoader, "height", data.header ? 48 : 0)
    }

    function test_recycleRows() {
        verify(Emulator.writeFile("/ui/binned.txt", 4096))
        AppActions.fileDelete("/ui/binned.txt")
        tryVerify(function() { return !Emulator.exists("/ui/binned.txt") }, 10000)
        // The delete's own listing comes after a pause; let it pass first.
        tryVerify(function() { return !window.storeAdapter.fileOperationWorker.refreshTimer.running }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        Emulator.clearRequests()
        click("sidebarRow_Trash")
        waitForListing("/api/recycle/list")
        var row = item("fileRow_binned.txt")
        var record = Util.recordOf(DirListStore.dirlistModel, "/ui/binned.txt")
        verify(record)
        compare(row.subText, AppUtility.sizeToStr(4096) + " - Delete Date: "
                + AppUtility.formatDate(Number(record.delete_time))
                + " - Left Time: " + record[FileObjectKey.keyLeftTime] + "Days")
        compare(Util.find(row, "restoreButton").visible, true)
        compare(Util.find(row, "downloadButton").visible, false)
        compare(Util.find(row, "shareButton").visible, false)
        compare(Util.find(row, "moreButton").visible, false)

        settle()
        mouseClick(Util.find(row, "restoreButton"))
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Restore current file?")
        mouseClick(Util.find(question.footer, "dialogPositiveButton"))
        tryVerify(function() { return Emulator.exists("/ui/binned.txt") }, 10000)
        compare(Util.form(Util.exactly("/api/recycle/restore")[0].body).fidlist,
                "[" + record[FileObjectKey.keyFsId] + "]")
    }

    function test_fileMenu() {
        goTo("/ui")
        var row = item("fileRow_file.txt")
        // The more menu first, so the share menu has to hide its entries.
        settle()
        mouseClick(Util.find(row, "moreButton"))
        tryCompare(page.fileMenu, "opened", true)
        compare(visibleMenuEntries(), ["rename", "delete"])
        compare(page.fileMenu.path, "/ui/file.txt")

        // The menu covers the row's buttons; a press beside it closes it.
        settle()
        mouseClick(row, 40, row.height / 2)
        tryCompare(page.fileMenu, "visible", false)
        settle()
        mouseClick(Util.find(row, "shareButton"))
        tryCompare(page.fileMenu, "opened", true)
        compare(visibleMenuEntries(), ["sharePublic", "sharePrivate"])
        var record = Util.recordOf(DirListStore.dirlistModel, "/ui/file.txt")
        compare(page.fileMenu.shareId, String(record[FileObjectKey.keyFsId]))

        // "share public": the card opens over the page and the share is asked for.
        Emulator.clearRequests()
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_sharePublic"))
        tryCompare(page.fileMenu, "visible", false)
        tryCompare(page.overlayView, "opened", true)
        compare(OverlayViewStore.overlayViewUri, "qrc:/UI/ShareLinkView.qml")
        tryVerify(function() { return Util.exactly("/share/set").length === 1 }, 10000)
        compare(Util.form(Util.exactly("/share/set")[0].body).fid_list, "[" + record[FileObjectKey.keyFsId] + "]")
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000)
        page.overlayView.close()
        tryCompare(page.overlayView, "visible", false)

        // "rename" from the more menu asks the rename question.
        settle()
        mouseClick(row, 40, row.height / 2)
        tryCompare(page.fileMenu, "visible", false)
        settle()
        mouseClick(Util.find(row, "moreButton"))
        tryCompare(page.fileMenu, "opened", true)
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_rename"))
        tryCompare(page.fileMenu, "visible", false)
        tryCompare(page.diskOperationDialog.renameDialog, "opened", true)
        compare(page.diskOperationDialog.renameField.text, "file.txt")
    }

    function test_gridCardMenu() {
        click("sidebarRow_Image")
        waitForListing("/api/categorylist")
        var card = item("fileCard_sunset.png")
        settle()
        mouseClick(Util.find(card, "cardMenuButton"))
        tryCompare(page.fileMenu, "opened", true)
        compare(visibleMenuEntries(), ["download", "rename", "delete", "sharePublic", "sharePrivate"])
        compare(page.fileMenu.path, "/Pictures/sunset.png")
        compare(page.fileMenu.fileName, "sunset.png")

        // "download" asks where to.
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_download"))
        tryCompare(page.fileSavePathDialog.fileDialog, "visible", true)
        verify(page.fileSavePathDialog.script.running)
        page.fileSavePathDialog.fileDialog.reject()
    }

    function test_thumbnailOpensThePreview() {
        click("sidebarRow_Image")
        waitForListing("/api/categorylist")
        var card = item("fileCard_sunset.png")
        var index = -1
        for (var i = 0; i < DirListStore.dirlistModel.length; ++i) {
            if (Util.at(DirListStore.dirlistModel, i)[FileObjectKey.keyPath] === "/Pictures/sunset.png")
                index = i
        }
        settle()
        mouseClick(Util.find(card, "thumbnailInk"))
        compare(OverlayViewStore.overlayViewUri, "qrc:/UI/ImagePreviewView.qml")
        compare(OverlayViewStore.itemIndex, index)
        tryCompare(page.overlayView, "opened", true)
    }

    function test_searchMode() {
        goTo("/ui")
        click("actionBarAction_Search")
        verify(page.searchMode)
        tryVerify(function() { return String(page.contentLoader.source).indexOf("SearchItemContent") >= 0 })
        tryCompare(page.headerLoader, "height", 48)
        var field = item("searchField")
        verify(!item("sidebarRow_Image").interactive)

        Emulator.clearRequests()
        field.text = "readme"
        // Keys go to the active window.
        window.requestActivate()
        tryCompare(window, "active", true)
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(function() { return Util.exactly("/api/search").length === 1 }, 10000)
        compare(Util.exactly("/api/search")[0].query.key, "readme")

        click("closeSearchButton")
        verify(!page.searchMode)
        compare(page.sidebar.displayType, "CategoryView")
        verify(item("sidebarRow_Image").interactive)
        tryVerify(function() { return String(page.contentLoader.source).indexOf("ListItemContent") >= 0 })
    }

    function test_pullToRefreshALongList() {
        for (var i = 0; i < 30; ++i)
            verify(Emulator.writeFile("/ui/long/file" + (i < 10 ? "0" : "") + i + ".txt", i + 1))
        goTo("/ui/long")
        var list = item("fileList")
        tryVerify(function() { return list.count === 30 && list.contentHeight > list.height })
        Emulator.clearRequests()

        // Pull the list down from its top by more than the indicator's height.
        var x = list.width / 2
        var y = 60
        mousePress(list, x, y)
        for (var step = 1; step <= 12; ++step)
            mouseMove(list, x, y + step * 20, 10)
        mouseRelease(list, x, y + 240)

        tryVerify(function() { return Util.exactly("/api/list").length === 1 }, 10000)
        compare(Util.exactly("/api/list")[0].query.dir, "/ui/long")
        tryCompare(DirListStore, "refreshing", false, 10000)
        // Once the listing is in, the first row is back at the top.
        tryVerify(function() { return Math.abs(list.contentY - list.originY) < 1 && list.topMargin === 0 }, 3000,
                  "contentY " + list.contentY + " originY " + list.originY + " topMargin " + list.topMargin)
    }

    function test_shortListSettlesAfterAListing() {
        goTo("/ui")
        var list = item("fileList")
        verify(list.contentHeight <= list.height)
        // A listing started by a click shows the indicator over the rows, then
        // the rows come back to the top.
        click("fileRow_inner")
        waitForListing("/api/list")
        click("addrBarItem_1")
        tryCompare(DirListStore, "currentPath", "/ui", 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        tryVerify(function() { return list.contentY === 0 && list.topMargin === 0 }, 3000,
                  "contentY " + list.contentY + " topMargin " + list.topMargin)

        // Listed again with the same rows: nothing else moves them back.
        Emulator.clearRequests()
        AppActions.refreshCurrentView()
        waitForListing("/api/list")
        tryVerify(function() { return list.contentY === 0 && list.topMargin === 0 }, 3000,
                  "contentY " + list.contentY + " topMargin " + list.topMargin)
    }

    function test_backActionTogglesTheSidebar() {
        verify(page.sidebar.expanded)
        click("actionBarBackButton")
        verify(!page.sidebar.expanded)
        click("actionBarBackButton")
        verify(page.sidebar.expanded)
    }

    function test_runningTaskBanner() {
        var banner = item("runningTaskItem")
        compare(banner.text, DownloadStore.downloadingModel.length + " running task")
    }

    function test_snackbar_data() {
        return [
            { tag: "relogin", send: function() { AppActions.infomToNeedRelogin("get dirlist error") },
              text: "Need to relogin! Maybe this is due to get dirlist error" },
            { tag: "info", send: function() { AppActions.snackbarInfo("Copyed!!") }, text: "Copyed!!" }
        ]
    }

    function test_snackbar(data) {
        data.send()
        verify(window.snackbar.opened)
        compare(window.snackbar.text, data.text)
    }

    // Records with the sizes, times and recycle marks a user may meet.
    Component {
        id: listFixture
        Item {
            width: 900
            height: 400
            property alias view: view
            ListItemContent {
                id: view
                anchors.fill: parent
            }
        }
    }

    function test_rowTexts_data() {
        var big = 5 * 1024 * 1024 * 1024 + 12345   // beyond 32 bits
        return [
            { tag: "file of 5 GiB", record: { "path": "/v/big.iso", "isdir": "0", "size": String(big),
                "server_mtime": "1700000000", "category": "6", "fs_id": "9007199254740" },
              sub: AppUtility.sizeToStr(big) + " - " + AppUtility.formatDate(1700000000), icon: "file/attachment",
              buttons: ["downloadButton", "shareButton", "moreButton"] },
            { tag: "folder", record: { "path": "/v/sub", "isdir": "1", "size": "0", "server_mtime": "1700000000",
                "category": "6", "fs_id": "1" },
              sub: "Dir - " + AppUtility.formatDate(1700000000), icon: "file/folder",
              buttons: ["downloadButton", "shareButton", "moreButton"] },
            { tag: "recycle-bin file", record: { "path": "/v/old.mp4", "isdir": "0", "size": "3000000000",
                "server_mtime": "1700000000", "category": "1", "fs_id": "2", "leftTime": "7" },
              sub: AppUtility.sizeToStr(3000000000) + " - Delete Date: " + AppUtility.formatDate(1700000000)
                   + " - Left Time: 7Days", icon: "av/movie", buttons: ["restoreButton"] }
        ]
    }

    function test_rowTexts(data) {
        var fixture = createTemporaryObject(listFixture, testCase)
        fixture.view.model = [data.record]
        var name = AppUtility.fileObjectPathToFileName(data.record.path)
        var row = null
        tryVerify(function() { row = Util.find(fixture, "fileRow_" + name); return row !== null })
        compare(row.text, name)
        compare(row.subText, data.sub)
        compare(row.iconName, data.icon)
        var shown = []
        var all = ["downloadButton", "shareButton", "moreButton", "restoreButton"]
        for (var i = 0; i < all.length; ++i) {
            if (Util.find(row, all[i]).visible)
                shown.push(all[i])
        }
        compare(shown, data.buttons)
        // 64-bit sizes are not cut to 32 bits on the way.
        if (data.tag === "file of 5 GiB")
            verify(AppUtility.sizeToStr(5 * 1024 * 1024 * 1024 + 12345) !== AppUtility.sizeToStr(12345 + 1024 * 1024 * 1024))
    }

    Component {
        id: gridFixture
        GridItemContent {
            height: 400
        }
    }

    function test_gridColumns_data() {
        return [
            { tag: "narrower than a card", width: 120, columns: 1 },
            { tag: "one card", width: 192, columns: 1 },
            { tag: "three and a half cards", width: 192 * 3.5, columns: 3 }
        ]
    }

    function test_gridColumns(data) {
        var grid = createTemporaryObject(gridFixture, testCase, { width: data.width, model: [] })
        compare(grid.gridColumns, data.columns)
        compare(grid.gridView.width, 192 * data.columns)
    }

    // Last: it signs the user out and in again.
    function test_zz_oneSetOfListenersAfterANewLogin() {
        // Sign out through the window, as a user does.
        click("actionBarAction_Logout")
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Logout now?")
        mouseClick(Util.find(question.footer, "dialogPositiveButton"))
        tryCompare(window, "visible", false)
        verify(!window.listening)

        // The next sign-in opens a new window; the old one stays, hidden.
        verify(Emulator.signIn("demo"))
        Emulator.clearRequests()
        var second = openMainWindow()
        try {
            waitForListing("/api/list")
            compare(Util.exactly("/api/list").length, 1)
            compare(Util.exactly("/api/list")[0].query.dir, "/")

            verify(Emulator.writeFile("/ui/once.txt", 1))
            Emulator.removeTree("/ui/twice.txt")
            Emulator.clearRequests()
            AppActions.askToRename("/ui/once.txt")
            // One question, in the new window.
            tryCompare(second.mainPage.diskOperationDialog.renameDialog, "opened", true)
            verify(!page.diskOperationDialog.renameDialog.visible)
            second.mainPage.diskOperationDialog.renameField.text = "twice.txt"
            mouseClick(Util.find(second.mainPage.diskOperationDialog.renameDialog.footer, "dialogPositiveButton"))

            // One request, one notice.
            tryVerify(function() { return second.snackbar.opened }, 10000)
            requestsSettled()
            compare(Util.exactly("/api/filemanager").length, 1)
            verify(!window.snackbar.opened)
            verify(Emulator.exists("/ui/twice.txt"))

            // One folder question for one download gesture.
            AppActions.askToSelectDownloadPath("/ui/twice.txt", "twice.txt")
            tryCompare(second.mainPage.fileSavePathDialog.fileDialog, "visible", true)
            verify(!page.fileSavePathDialog.fileDialog.visible)
            verify(!page.fileSavePathDialog.script.running)
            second.mainPage.fileSavePathDialog.fileDialog.reject()

            // One share request for one share gesture.
            Emulator.clearRequests()
            AppActions.pubShare("1")
            tryCompare(ShareStore, "refreshing", false, 10000)
            requestsSettled()
            compare(Util.exactly("/share/set").length, 1)
        } finally {
            Emulator.destroyWindow(second)
        }
    }
}
