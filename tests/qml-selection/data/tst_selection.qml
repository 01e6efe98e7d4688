import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "../../qml-main/data/Util.js" as Util

// Several files picked in the main window and acted on at once, with the mouse
// and the keyboard, against the emulator.
TestCase {
    id: testCase
    name: "Selection"
    when: windowShown
    visible: true
    width: 900
    height: 400

    property var window: null
    property var page: null

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        for (var i = 1; i <= 6; ++i)
            verify(Emulator.writeFile("/sel/f" + i + ".txt", 100 + i))
        verify(Emulator.writeFile("/sel/sub/inner.txt", 300))
        verify(Emulator.writeFile("/sel/sub/deeper/deep file.txt", 400))
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null, { width: 1024, height: 768 })
        verify(window)
        tryCompare(window, "visible", true)
        waitForRendering(window.contentItem)
        page = window.mainPage
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function cleanupTestCase() {
        if (window)
            Emulator.destroyWindow(window)
        window = null
    }

    function init() {
        Emulator.control("/_emulator/reset")
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function cleanup() {
        var dialogs = [page.diskOperationDialog.questionDialog, page.diskOperationDialog.clashDialog]
        for (var i = 0; i < dialogs.length; ++i)
            dialogs[i].close()
        page.fileSavePathDialog.fileDialog.close()
        page.fileMenu.close()
        page.overlayView.close()
        for (var k = 0; k < dialogs.length; ++k)
            tryCompare(dialogs[k], "visible", false)
        tryCompare(page.fileMenu, "visible", false)
        tryCompare(page.overlayView, "visible", false)
        if (page.selection)
            page.selection.clear()
        page.searchMode = false
    }

    function item(name) {
        var found = null
        tryVerify(function() { found = Util.find(window.contentItem, name); return found !== null }, 5000, name)
        return found
    }

    function showFolder(folder) {
        if (page.sidebar.displayType !== page.sidebar.displayTypeCategoryView || DirListStore.viewType !== "all") {
            mouseClick(item("sidebarRow_All"))
            tryCompare(DirListStore, "refreshing", false, 10000)
        }
        Emulator.clearRequests()
        AppActions.showDir(folder)
        tryVerify(function() { return Util.exactly("/api/list").length > 0 }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        tryCompare(DirListStore, "currentPath", folder)
        settle()
    }

    function settle() {
        tryVerify(function() {
            var list = Util.find(window.contentItem, "fileList")
            return page.headerLoader.height === (page.__showHeader ? 48 : 0)
                   && (!list || (!list.moving && !list.flicking))
        }, 5000, "the page has settled")
        waitForRendering(window.contentItem)
    }

    // A click on the row's name, away from its buttons.
    function clickRow(name, modifiers, button) {
        var row = item("fileRow_" + name)
        mouseClick(row, 120, row.height / 2, button === undefined ? Qt.LeftButton : button,
                   modifiers === undefined ? Qt.NoModifier : modifiers)
        return row
    }

    function picked() {
        var records = page.selection ? page.selection.records() : []
        var out = []
        for (var i = 0; i < records.length; ++i)
            out.push(AppUtility.fileObjectPathToFileName(records[i][FileObjectKey.keyPath]))
        return out
    }

    function answer(dialog, accept) {
        tryCompare(dialog, "opened", true)
        mouseClick(Util.find(dialog.footer, accept ? "dialogPositiveButton" : "dialogNegativeButton"))
        tryCompare(dialog, "visible", false)
    }

    function test_pickingWithTheMouseAndKeys() {
        showFolder("/sel")
        compare(page.title, "Ombrel")
        clickRow("f2.txt", Qt.ControlModifier)
        compare(picked(), ["f2.txt"])
        compare(page.title, "1 selected")
        verify(item("fileRow_f2.txt").picked)
        verify(item("actionBarAction_Delete selected").visible)
        clickRow("f4.txt", Qt.ControlModifier)
        compare(picked(), ["f2.txt", "f4.txt"])
        // Shift: the rows from the one picked last; they replace the others.
        clickRow("f6.txt", Qt.ShiftModifier)
        compare(picked(), ["f4.txt", "f5.txt", "f6.txt"])
        // Ctrl+Shift adds the range to what is picked.
        clickRow("f1.txt", Qt.ControlModifier)
        clickRow("f2.txt", Qt.ControlModifier | Qt.ShiftModifier)
        compare(picked(), ["f1.txt", "f2.txt", "f4.txt", "f5.txt", "f6.txt"])
        // Ctrl on a picked row drops it.
        clickRow("f5.txt", Qt.ControlModifier)
        compare(picked(), ["f1.txt", "f2.txt", "f4.txt", "f6.txt"])
        compare(page.title, "4 selected")
        if (Emulator.screenshotsWanted) {
            waitForRendering(window.contentItem)
            Emulator.screenshot(window.contentItem, "selection")
        }

        // A plain click on a file does what it always did: nothing is listed
        // and the selection stays.
        Emulator.clearRequests()
        clickRow("f3.txt")
        compare(picked(), ["f1.txt", "f2.txt", "f4.txt", "f6.txt"])

        // Escape clears, Ctrl+A picks every row.
        keyClick(Qt.Key_Escape)
        compare(page.selectionCount, 0)
        compare(page.title, "Ombrel")
        verify(!item("actionBarAction_Delete selected").visible)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        compare(page.selectionCount, DirListStore.dirlistModel.length)
        keyClick(Qt.Key_Escape)
        compare(page.selectionCount, 0)

        // Shift with the arrows extends from the current row.
        var list = item("fileList")
        page.contentLoader.item.takeKeys()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(list.currentIndex, 1)
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        compare(list.currentIndex, 3)
        compare(page.selectionCount, 3)
        keyClick(Qt.Key_Up, Qt.ShiftModifier)
        compare(page.selectionCount, 2)
        // The folder row opens on a plain click, as before.
        keyClick(Qt.Key_Escape)
        Emulator.clearRequests()
        clickRow("sub")
        tryCompare(DirListStore, "currentPath", "/sel/sub", 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        compare(page.selectionCount, 0)
    }

    function test_deleteSeveralInOneRequest() {
        verify(Emulator.writeFile("/del/a.txt", 1))
        verify(Emulator.writeFile("/del/b.txt", 2))
        verify(Emulator.writeFile("/del/c.txt", 3))
        verify(Emulator.writeFile("/del/keep.txt", 4))
        showFolder("/del")
        clickRow("a.txt", Qt.ControlModifier)
        clickRow("c.txt", Qt.ShiftModifier)
        compare(picked(), ["a.txt", "b.txt", "c.txt"])
        Emulator.clearRequests()
        mouseClick(item("actionBarAction_Delete selected"))
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Confirm to delete 3 items?")
        answer(question, true)
        tryVerify(function() { return !Emulator.exists("/del/a.txt") }, 10000)
        var sent = Util.exactly("/api/filemanager")
        compare(sent.length, 1)
        compare(JSON.parse(Util.form(sent[0].body).filelist), ["/del/a.txt", "/del/b.txt", "/del/c.txt"])
        verify(!Emulator.exists("/del/b.txt") && !Emulator.exists("/del/c.txt"))
        verify(Emulator.exists("/del/keep.txt"))
        // The listing that follows drops the rows that are gone from the selection.
        tryVerify(function() { return DirListStore.dirlistModel.length === 1 }, 10000)
        compare(page.selectionCount, 0)

        // Declined, nothing is sent.
        showFolder("/del")
        clickRow("keep.txt", Qt.ControlModifier)
        Emulator.clearRequests()
        keyClick(Qt.Key_Delete)
        answer(page.diskOperationDialog.questionDialog, false)
        verify(Emulator.exists("/del/keep.txt"))
        compare(Util.exactly("/api/filemanager").length, 0)
    }

    function test_restoreSeveralInOneRequest() {
        verify(Emulator.writeFile("/bin/r1.txt", 1))
        verify(Emulator.writeFile("/bin/r2.txt", 2))
        AppActions.fileDeleteSeveral(["/bin/r1.txt", "/bin/r2.txt"])
        tryVerify(function() { return !Emulator.exists("/bin/r1.txt") && !Emulator.exists("/bin/r2.txt") }, 10000)
        tryVerify(function() { return !window.storeAdapter.fileOperationWorker.refreshTimer.running }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        mouseClick(item("sidebarRow_Trash"))
        tryCompare(DirListStore, "viewType", "recycle")
        tryCompare(DirListStore, "refreshing", false, 10000)
        settle()
        clickRow("r1.txt", Qt.ControlModifier)
        clickRow("r2.txt", Qt.ControlModifier)
        verify(!item("actionBarAction_Delete selected").visible)
        verify(item("actionBarAction_Restore selected").visible)
        Emulator.clearRequests()
        mouseClick(item("actionBarAction_Restore selected"))
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Restore 2 files?")
        answer(question, true)
        tryVerify(function() { return Emulator.exists("/bin/r1.txt") && Emulator.exists("/bin/r2.txt") }, 10000)
        var sent = Util.exactly("/api/recycle/restore")
        compare(sent.length, 1)
        compare(JSON.parse(Util.form(sent[0].body).fidlist).length, 2)
    }

    function test_oneLinkForSeveral() {
        showFolder("/sel")
        clickRow("f1.txt", Qt.ControlModifier)
        clickRow("f3.txt", Qt.ControlModifier)
        var ids = [Util.recordOf(DirListStore.dirlistModel, "/sel/f1.txt")[FileObjectKey.keyFsId],
                   Util.recordOf(DirListStore.dirlistModel, "/sel/f3.txt")[FileObjectKey.keyFsId]]
        Emulator.clearRequests()
        mouseClick(item("actionBarAction_Share selected publicly"))
        tryCompare(page.overlayView, "opened", true)
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000)
        var sent = Util.exactly("/share/set")
        compare(sent.length, 1)
        compare(Util.form(sent[0].body).fid_list, "[" + ids.join(",") + "]")
    }

    function test_rightClickMenus() {
        showFolder("/sel")
        clickRow("f1.txt", Qt.NoModifier, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        compare(page.fileMenu.path, "/sel/f1.txt")
        verify(!page.fileMenu.several)
        var shown = function() {
            var out = []
            var names = ["download", "rename", "delete", "sharePublic", "sharePrivate", "restore"]
            for (var i = 0; i < names.length; ++i) {
                var entry = Util.find(page.fileMenu.contentItem, "menuEntry_" + names[i])
                if (entry && entry.visible)
                    out.push(names[i])
            }
            return out
        }
        compare(shown(), ["download", "rename", "delete", "sharePublic", "sharePrivate"])
        page.fileMenu.close()
        tryCompare(page.fileMenu, "visible", false)

        // On a row of a bigger selection: the menu is for all of it.
        clickRow("f2.txt", Qt.ControlModifier)
        clickRow("f3.txt", Qt.ControlModifier)
        clickRow("f3.txt", Qt.NoModifier, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        verify(page.fileMenu.several)
        compare(shown(), ["download", "delete", "sharePublic", "sharePrivate"])
        Emulator.clearRequests()
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_delete"))
        tryCompare(page.diskOperationDialog.questionDialog, "opened", true)
        compare(page.diskOperationDialog.questionDialog.text, "Confirm to delete 2 items?")
        answer(page.diskOperationDialog.questionDialog, false)
        compare(Util.exactly("/api/filemanager").length, 0)
        page.selection.clear()

        // A row of the trash offers what can be done there: restore.
        verify(Emulator.writeFile("/rc/gone.txt", 5))
        AppActions.fileDelete("/rc/gone.txt")
        tryVerify(function() { return !Emulator.exists("/rc/gone.txt") }, 10000)
        tryVerify(function() { return !window.storeAdapter.fileOperationWorker.refreshTimer.running }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        mouseClick(item("sidebarRow_Trash"))
        tryCompare(DirListStore, "viewType", "recycle")
        tryCompare(DirListStore, "refreshing", false, 10000)
        settle()
        clickRow("gone.txt", Qt.NoModifier, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        compare(shown(), ["restore"])
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_restore"))
        tryCompare(page.diskOperationDialog.questionDialog, "opened", true)
        compare(page.diskOperationDialog.questionDialog.text, "Restore current file?")
        answer(page.diskOperationDialog.questionDialog, true)
        tryVerify(function() { return Emulator.exists("/rc/gone.txt") }, 10000)
    }

    function test_folderDownloadsWithItsTree() {
        showFolder("/sel")
        var folder = Emulator.scratchFolderUrl("folder-download")
        // The folder row's own download button asks for one folder.
        mouseClick(Util.find(item("fileRow_sub"), "downloadButton"))
        var dialog = page.fileSavePathDialog.fileDialog
        tryCompare(dialog, "visible", true)
        verify(page.fileSavePathDialog.severalScript.running)
        dialog.folder = folder
        dialog.accept()
        tryVerify(function() { return Emulator.filesIn(folder + "/sub").indexOf("inner.txt") >= 0
                               && Emulator.filesIn(folder + "/sub/deeper").indexOf("deep file.txt") >= 0 }, 30000)
        tryCompare(window.snackbar, "opened", true, 10000)
        compare(window.snackbar.text, "2 files added to the downloads.")

        // The folder with a file beside it, again into the same place: one
        // question for the names already there, here answered "Skip".
        clickRow("sub", Qt.ControlModifier)
        clickRow("f6.txt", Qt.ControlModifier)
        mouseClick(item("actionBarAction_Download selected"))
        tryCompare(dialog, "visible", true)
        verify(page.fileSavePathDialog.severalScript.running)
        dialog.folder = folder
        dialog.accept()
        var clash = page.diskOperationDialog.clashDialog
        tryCompare(clash, "opened", true, 10000)
        compare(clash.text, "2 files are already in the folder (\"inner.txt\" and others). "
                + "Replace goes through the trash, keep both saves the new ones under numbered names.")
        mouseClick(Util.find(clash.footer, "clashSkipButton"))
        tryCompare(clash, "visible", false)
        tryVerify(function() { return window.snackbar.text === "1 file added to the downloads. 2 files already there skipped." },
                  10000, window.snackbar.text)
        tryVerify(function() { return Emulator.filesIn(folder).indexOf("f6.txt") >= 0 }, 30000)
        compare(Emulator.filesIn(folder + "/sub"), ["inner.txt"])
    }

    function test_gridPicking() {
        mouseClick(item("sidebarRow_Image"))
        tryCompare(DirListStore, "viewType", "image")
        tryCompare(DirListStore, "refreshing", false, 10000)
        var grid = item("fileGrid")
        tryVerify(function() { return grid.count >= 3 })
        waitForRendering(window.contentItem)
        var cards = []
        for (var i = 0; i < 3; ++i) {
            var name = AppUtility.fileObjectPathToFileName(DirListStore.dirlistModel.get(i)[FileObjectKey.keyPath])
            cards.push(item("fileCard_" + name))
        }
        tryVerify(function() { return !grid.moving && !grid.add.running })
        mouseClick(cards[0], cards[0].width / 2, cards[0].width / 2, Qt.LeftButton, Qt.ControlModifier)
        compare(page.selectionCount, 1)
        // The preview does not open for a picking click.
        verify(!page.overlayView.visible)
        mouseClick(cards[2], cards[2].width / 2, cards[2].width / 2, Qt.LeftButton, Qt.ShiftModifier)
        compare(page.selectionCount, 3)
        verify(cards[1].picked)
        // Shift with an arrow key extends from the current card.
        keyClick(Qt.Key_Escape)
        compare(page.selectionCount, 0)
        page.contentLoader.item.takeKeys()
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Right, Qt.ShiftModifier)
        compare(page.selectionCount, 2)
        keyClick(Qt.Key_Escape)

        // A right-click opens the card's menu.
        mouseClick(cards[1], cards[1].width / 2, cards[1].width / 2, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        compare(page.fileMenu.path, String(DirListStore.dirlistModel.get(1)[FileObjectKey.keyPath]))
        verify(!page.fileMenu.several)
        verify(!page.overlayView.visible)
    }

    // The names of the search results, in the order they show.
    function resultNames() {
        var out = []
        var results = SearchStore.searchModel
        for (var i = 0; i < results.length; ++i)
            out.push(AppUtility.fileObjectPathToFileName(results[i][FileObjectKey.keyPath]))
        return out
    }

    function searchFor(key, expected) {
        page.searchMode = true
        var list = item("searchList")
        Emulator.clearRequests()
        AppActions.search(key)
        tryVerify(function() { return Util.exactly("/api/search").length > 0 && !SearchStore.refreshing }, 10000)
        tryCompare(list, "count", expected, 10000)
        waitForRendering(window.contentItem)
        return list
    }

    function clickResult(index, modifiers, button) {
        var row = item("searchRow_" + index)
        mouseClick(row, 120, row.height / 2, button === undefined ? Qt.LeftButton : button,
                   modifiers === undefined ? Qt.NoModifier : modifiers)
        return row
    }

    // The search results are picked and acted on like the rows of a folder.
    function test_searchResultsPicking() {
        for (var i = 1; i <= 4; ++i)
            verify(Emulator.writeFile("/hay/needle" + i + ".txt", 10 + i))
        verify(Emulator.writeFile("/hay/deeper/needle5.txt", 15))
        var list = searchFor("needle", 5)
        var names = resultNames()
        compare(page.title, "Ombrel")

        clickResult(0, Qt.ControlModifier)
        compare(picked(), [names[0]])
        compare(page.title, "1 selected")
        verify(item("searchRow_0").picked)
        verify(item("actionBarAction_Delete selected").visible)
        verify(item("actionBarAction_Download selected").visible)
        verify(!item("actionBarAction_Restore selected").visible)
        clickResult(2, Qt.ShiftModifier)
        compare(picked(), names.slice(0, 3))
        clickResult(1, Qt.ControlModifier)
        compare(picked(), [names[0], names[2]])
        // Ctrl+Shift adds the range from the result picked last.
        clickResult(3, Qt.ControlModifier)
        clickResult(4, Qt.ControlModifier | Qt.ShiftModifier)
        compare(picked(), [names[0], names[2], names[3], names[4]])

        // A plain click on a result keeps the selection and lists nothing.
        Emulator.clearRequests()
        clickResult(1)
        compare(picked(), [names[0], names[2], names[3], names[4]])
        compare(Util.exactly("/api/list").length, 0)

        // Escape clears the selection first, and only then leaves the search.
        list.takeKeys()
        keyClick(Qt.Key_Escape)
        compare(page.selectionCount, 0)
        verify(page.searchMode)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        compare(page.selectionCount, 5)
        keyClick(Qt.Key_Escape)
        compare(page.selectionCount, 0)

        // Shift with the arrows extends from the current result.
        list.currentIndex = 0
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        keyClick(Qt.Key_Down, Qt.ShiftModifier)
        compare(list.currentIndex, 2)
        compare(picked(), names.slice(0, 3))
        keyClick(Qt.Key_Escape)

        // A right-click on a result alone: that result's menu.
        clickResult(3, Qt.NoModifier, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        verify(!page.fileMenu.several)
        compare(page.fileMenu.path, String(SearchStore.searchModel[3][FileObjectKey.keyPath]))
        page.fileMenu.close()
        tryCompare(page.fileMenu, "visible", false)

        // On a result of a bigger selection: for all of it, here a delete in
        // one request; the results are asked for again and lose the two.
        clickResult(1, Qt.ControlModifier)
        clickResult(3, Qt.ControlModifier)
        var gone = [String(SearchStore.searchModel[1][FileObjectKey.keyPath]),
                    String(SearchStore.searchModel[3][FileObjectKey.keyPath])]
        clickResult(3, Qt.NoModifier, Qt.RightButton)
        tryCompare(page.fileMenu, "opened", true)
        verify(page.fileMenu.several)
        verify(Util.find(page.fileMenu.contentItem, "menuEntry_download").visible)
        verify(!Util.find(page.fileMenu.contentItem, "menuEntry_rename").visible)
        Emulator.clearRequests()
        mouseClick(Util.find(page.fileMenu.contentItem, "menuEntry_delete"))
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Confirm to delete 2 items?")
        answer(question, true)
        tryVerify(function() { return !Emulator.exists(gone[0]) && !Emulator.exists(gone[1]) }, 10000)
        var sent = Util.exactly("/api/filemanager")
        compare(sent.length, 1)
        compare(JSON.parse(Util.form(sent[0].body).filelist), gone)
        tryCompare(list, "count", 3, 10000)
        compare(page.selectionCount, 0)
        verify(page.searchMode)

        // Two results from two folders downloaded at once, into one folder.
        names = resultNames()
        clickResult(0, Qt.ControlModifier)
        clickResult(2, Qt.ControlModifier)
        var folder = Emulator.scratchFolderUrl("search-download")
        mouseClick(item("actionBarAction_Download selected"))
        var dialog = page.fileSavePathDialog.fileDialog
        tryCompare(dialog, "visible", true)
        verify(page.fileSavePathDialog.severalScript.running)
        dialog.folder = folder
        dialog.accept()
        tryVerify(function() { var there = Emulator.filesIn(folder)
                               return there.indexOf(names[0]) >= 0 && there.indexOf(names[2]) >= 0 }, 30000,
                  JSON.stringify(Emulator.filesIn(folder)))
        compare(Emulator.filesIn(folder).indexOf(names[1]), -1)
    }

    // A folder download still listing its folders can be stopped: the files
    // added before stay, nothing of the folders not listed yet comes.
    function test_folderDownloadStopped() {
        verify(Emulator.writeFile("/plan/top.txt", 7))
        verify(Emulator.writeFile("/plan/a/x.txt", 8))
        showFolder("/sel")
        // Every listing from now on is slow, so the sub-folder is still on
        // its way when Cancel is pressed.
        Emulator.control("/_emulator/fault?path=/api/list&mode=latency&ms=1500&count=0")
        var folder = Emulator.scratchFolderUrl("folder-stopped")
        var record = {}
        record[FileObjectKey.keyPath] = "/plan"
        record[FileObjectKey.keyIsdir] = "1"
        page.downloadRecords([record])
        var dialog = page.fileSavePathDialog.fileDialog
        tryCompare(dialog, "visible", true)
        dialog.folder = folder
        dialog.accept()
        var strip = item("folderPlanStrip")
        tryCompare(strip, "visible", true, 10000)
        tryCompare(DownloadStore.planner, "foldersListed", 1, 10000)
        compare(Util.find(strip, "folderPlanText").text,
                "Listing the folders to download (folders listed: 1, files added: 1)")
        mouseClick(Util.find(strip, "folderPlanCancel"))
        tryCompare(strip, "visible", false)
        tryCompare(window.snackbar, "opened", true, 10000)
        compare(window.snackbar.text, "Folder download stopped. 1 file added to the downloads before stay there.")
        tryVerify(function() { return Emulator.filesIn(folder + "/plan").indexOf("top.txt") >= 0 }, 30000)

        // A later folder download, listed after the stopped one's listing was
        // sent, ends after any late answer to it would have come.
        page.downloadRecords([record])
        tryCompare(dialog, "visible", true)
        dialog.folder = Emulator.scratchFolderUrl("folder-after-stop")
        dialog.accept()
        tryVerify(function() { return window.snackbar.text === "2 files added to the downloads." }, 20000,
                  window.snackbar.text)
        compare(Emulator.filesIn(folder + "/plan/a"), [])
    }
}
