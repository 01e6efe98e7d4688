import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// Faults a desktop user ran into when trying the program, each driven through the real main
// window against the emulator: the folder a download goes to, the pull
// indicator after a share list reload, snackbars under overlays, the running
// task banner, the video preview, recycle-bin dates and folders that load or
// fail to.
MainTestCase {
    id: testCase
    name: "DesktopFaults"
    width: 400
    height: 300

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        // Everything this file browses lives in a folder of its own, so no
        // other file's folders change what it sees.
        Emulator.removeTree("/desktop-faults")
        verify(Emulator.writeFile("/desktop-faults/first.txt", 3000))
        verify(Emulator.writeFile("/desktop-faults/second.txt", 4000))
        verify(Emulator.makeDir("/desktop-faults/inner"))
        window = openMainWindow()
        page = window.mainPage
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function cleanupTestCase() {
        Emulator.control("/_emulator/reset")
        // Other test files count on the root folder they know.
        Emulator.removeTree("/desktop-faults")
        if (window)
            window.destroy()
    }

    function init() {
        Emulator.control("/_emulator/reset")
        actions = []
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function cleanup() {
        page.fileSavePathDialog.fileDialog.close()
        page.diskOperationDialog.questionDialog.close()
        page.overlayView.close()
        tryCompare(page.overlayView, "visible", false)
        tryCompare(page.diskOperationDialog.questionDialog, "visible", false)
        window.snackbar.close()
        page.searchMode = false
        while (page.pageStack.depth > 1)
            page.pageStack.pop(null)
        tryCompare(page.pageStack, "busy", false)
    }

    function showFolder(folder) {
        mouseClick(shownItem("sidebarRow_All"))
        AppActions.showDir(folder)
        tryVerify(function() { return DirListStore.currentPath === folder && !DirListStore.refreshing
                                      && !DirListStore.loading }, 10000, "listing of " + folder)
    }

    function typeText(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    function localPath(url) {
        return decodeURIComponent(String(url).replace(/^file:\/\//, ""))
    }

    // Fault 1: a folder typed into the chooser's path field is where the next
    // download goes too, and the chooser opens there again.
    function test_1_typedFolderIsKept() {
        var dialog = page.fileSavePathDialog.fileDialog
        var folder = Emulator.scratchFolderUrl("typed-folder")
        showFolder("/desktop-faults")

        mouseClick(Util.find(item("fileRow_first.txt"), "downloadButton"))
        tryCompare(dialog, "visible", true)
        var content = dialog.contentItem
        var pathField = null
        tryVerify(function() {
            pathField = findIn(content, function(i) { return i.doAccept !== undefined && i.visible })
            return pathField !== null
        }, 5000, "the dialog's path field")
        // The dialog lists its folder once its folder model is made; typing
        // before that races with it.
        tryVerify(function() {
            return findIn(content, function(i) { return i.model && i.model.parentFolder !== undefined }) !== null
        }, 5000, "the dialog's folder list")
        // The dialog is a window of its own; keys go to the active window.
        var probe = Qt.createQmlObject("import QtQuick 2.12; import QtQuick.Window 2.2; Item { readonly property var win: Window.window }",
                                       pathField)
        var dialogWindow = probe.win
        probe.destroy()
        dialogWindow.requestActivate()
        tryCompare(dialogWindow, "active", true)
        mouseClick(pathField)
        // The fallback dialog keeps the focus on its folder list on a click
        // under the offscreen platform; a user's click gives the field focus.
        if (!pathField.activeFocus)
            pathField.forceActiveFocus()
        tryCompare(pathField, "activeFocus", true)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        typeText(localPath(folder))
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        tryCompare(actionsOf("downloadFile"), "length", 1)
        compare(localPath(actionsOf("downloadFile")[0].savePath), localPath(folder))
        tryVerify(function() { return Emulator.filesIn(folder).indexOf("first.txt") >= 0 }, 20000,
                  "first.txt lands in the typed folder")

        // The next download: the chooser shows that folder, and "Choose" takes it.
        window.requestActivate()
        tryCompare(window, "active", true)
        mouseClick(Util.find(item("fileRow_second.txt"), "downloadButton"))
        tryCompare(dialog, "visible", true)
        compare(localPath(dialog.folder), localPath(folder))
        var choose = null
        tryVerify(function() {
            choose = findIn(dialog.contentItem, function(i) { return i.text === "Choose" && i.visible && i.clicked !== undefined })
            return choose !== null
        }, 5000, "the Choose button")
        mouseClick(choose)
        tryCompare(dialog, "visible", false)
        tryCompare(actionsOf("downloadFile"), "length", 2)
        compare(localPath(actionsOf("downloadFile")[1].savePath), localPath(folder))
        tryVerify(function() { return Emulator.filesIn(folder).indexOf("second.txt") >= 0 }, 20000,
                  "second.txt lands in the same folder")

        // A new window's chooser (the settings file keeps the folder) opens there.
        // (The settings are written a moment after the change.)
        var component = Qt.createComponent("qrc:/QuickFlux/Scripts/FileSavePathDialog.qml")
        tryVerify(function() {
            var other = component.createObject(testCase, { listening: false })
            var shown = localPath(other.fileDialog.folder)
            other.destroy()
            return shown === localPath(folder)
        }, 5000, "a new chooser opens in the folder chosen last")
    }

    // Fault 2: after cancelling a share the pull indicator goes away and the
    // rows go back to their place.
    function test_2_shareListIndicatorLeaves() {
        showFolder("/desktop-faults")
        var files = ["first.txt", "second.txt", "inner"]
        for (var i = 0; i < files.length; ++i) {
            var record = Util.recordOf(DirListStore.dirlistModel, "/desktop-faults/" + files[i])
            verify(record, files[i])
            AppActions.pubShare(String(record[FileObjectKey.keyFsId]))
            tryVerify(function() { return ShareStore.sharelink !== "" }, 10000, "share " + files[i])
        }
        mouseClick(shownItem("sidebarRow_My Share"))
        var list = null
        tryVerify(function() { list = page.contentLoader.item
                               return list && list.objectName === "shareRecordList" && !ShareStore.refreshing
                                      && list.count >= 3 }, 10000, "the share list")
        var indicator = item("pullToRefreshIndicator", list)
        var label = item("pullToRefreshLabel", list)
        var question = page.diskOperationDialog.questionDialog
        for (var round = 0; round < 3; ++round) {
            var before = list.count
            var row = shownItem("shareRow_0", list)
            mouseClick(item("cancelShareButton", row))
            tryCompare(question, "opened", true)
            mouseClick(Util.find(question.footer, "dialogPositiveButton"))
            tryCompare(question, "visible", false)
            tryVerify(function() { return list.count === before - 1 && !ShareStore.refreshing }, 10000,
                      "the list reloads without the cancelled share")
            tryCompare(indicator, "opacity", 0)
            tryCompare(list, "topMargin", 0)
            tryVerify(function() { return Math.abs(list.contentY - list.originY) < 0.5 }, 5000,
                      "the rows are back in place, contentY " + list.contentY)
            // Hidden above the rows, not drawn over them.
            var labelBottom = label.mapToItem(list, 0, label.height).y
            verify(labelBottom <= 0.5, "the pull label stays above the list: " + labelBottom)
        }
    }

    // Fault 4: a snackbar shows above an open overlay, long enough to read.
    function test_4_snackbarAboveOverlay() {
        AppActions.openShareOverlayView()
        page.overlayView.open(page)
        tryCompare(page.overlayView, "opened", true)
        AppActions.snackbarInfo("Copyed!!")
        var snackbar = window.snackbar
        tryCompare(snackbar, "opened", true)
        var layer = page.overlayView.parent
        tryVerify(function() {
            var centre = snackbar.mapToItem(layer, snackbar.width / 2, snackbar.height / 2)
            return layer.childAt(centre.x, centre.y) === snackbar
        }, 5000, "the snackbar is the topmost item where it shows")
    }

    function test_4_snackbarDuration_data() {
        return [
            { tag: "short", text: "Copyed!!", atLeast: 2000 },
            { tag: "60 characters", text: new Array(61).join("y"), atLeast: 4000 },
            { tag: "120 characters", text: new Array(121).join("x"), atLeast: 8000 }
        ]
    }

    function test_4_snackbarDuration(data) {
        AppActions.snackbarInfo(data.text)
        tryCompare(window.snackbar, "opened", true)
        verify(window.snackbar.duration >= data.atLeast, window.snackbar.duration)
        verify(window.snackbar.duration <= data.atLeast + 1000, window.snackbar.duration)
    }

    // Fault 6: a paused task is not counted as running.
    function test_6_bannerCountsRunningOnly() {
        var banner = shownItem("runningTaskItem")
        compare(banner.text, "0 running task")
        // Slow enough that the download is still running when paused.
        Emulator.control("/_emulator/fault?path=/rest/2.0/pcs/file&mode=throttle&rate=4096&count=0")
        var folder = Emulator.scratchFolderUrl("banner")
        AppActions.downloadFile("/Downloads/big-download.bin", folder, "big-download.bin")
        tryCompare(DownloadStore, "runningCount", 1, 10000)
        tryCompare(banner, "text", "1 running task")

        mouseClick(banner)
        tryCompare(page.pageStack, "depth", 2)
        tryCompare(page.pageStack, "busy", false)
        // Rows are made anew whenever the store's list changes: find it each time.
        var row = null
        tryVerify(function() { row = Util.find(page.pageStack.currentItem, "taskRow_0")
                               return row !== null && row.taskRunning }, 10000, "the running row")
        var hash = row.identifier
        mouseClick(Util.find(row, "taskButton"))
        tryVerify(function() { return !DownloadStore.taskRunning(hash) }, 10000, "the task pauses")
        page.pageStack.pop(null)
        tryCompare(banner, "text", "0 running task · 1 paused")

        // Nothing is left for the next test.
        AppActions.removeTask(hash, true)
        tryCompare(DownloadStore.downloadingModel, "length", 0)
        tryCompare(banner, "text", "0 running task")
    }

    // Fault 7: a video without a thumbnail shows its icon on a dark ground,
    // and the information band is dark enough for its white text.
    function test_7_videoPreview() {
        mouseClick(shownItem("sidebarRow_Video"))
        tryVerify(function() { return DirListStore.viewType === "video" && !DirListStore.refreshing
                                      && !DirListStore.loading }, 10000, "the video category")
        var card = item("fileCard_clip.mp4")
        tryVerify(function() { return card.visible && card.width > 0 })
        var ink = findIn(card, function(i) { return i.objectName === "thumbnailInk" || (i.circular !== undefined && i.clicked !== undefined) })
        verify(ink, "the thumbnail's ink")
        mouseClick(ink)
        tryCompare(page.overlayView, "opened", true)
        var preview = item("imagePreviewView", page.overlayView.contentItem)
        var placeholder = item("previewPlaceholder", preview)
        tryCompare(placeholder, "visible", true)
        compare(item("previewPlaceholderIcon", preview).name, "av/movie")
        var hover = item("imageHoverArea", preview)
        mouseMove(hover, 2, 2)
        mouseMove(hover, hover.width / 2, hover.height / 2)
        tryCompare(hover, "containsMouse", true)
        var band = item("infoBand", preview)
        tryCompare(band, "opacity", 1)
        verify(band.color.a >= 0.5, "band alpha " + band.color.a)
        compare(item("nameLabel", band).text, "clip.mp4")
    }

    // Fault 8: a recycle-bin row shows when the file was deleted, not when it
    // was last changed.
    function test_8_recycleRowShowsDeletionTime() {
        verify(Emulator.writeFile("/desktop-faults/old.txt", 1000))
        verify(Emulator.setAgeHours("/desktop-faults/old.txt", 24 * 40))
        AppActions.fileDelete("/desktop-faults/old.txt")
        tryVerify(function() { return !Emulator.exists("/desktop-faults/old.txt") }, 10000)
        // The delete's own refresh comes a moment later; let it pass first.
        tryVerify(function() { return actionsOf("refreshCurrentView").length > 0 }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        mouseClick(shownItem("sidebarRow_Trash"))
        tryVerify(function() { return DirListStore.viewType === "recycle" && !DirListStore.refreshing
                                      && Util.recordOf(DirListStore.dirlistModel, "/desktop-faults/old.txt") !== null }, 10000)
        var record = Util.recordOf(DirListStore.dirlistModel, "/desktop-faults/old.txt")
        verify(record.delete_time !== undefined, "the reply carries the deletion time")
        var deleted = AppUtility.formatDate(Number(record.delete_time))
        var modified = AppUtility.formatDate(Number(record[FileObjectKey.keyServerMTime]))
        verify(deleted !== modified)
        var row = item("fileRow_old.txt")
        verify(row.subText.indexOf("Delete Date: " + deleted + " - ") >= 0, row.subText)
    }

    // Fault 9: while another folder loads the list shows that it loads, not the
    // previous folder's rows; a failed listing says so under its own path.
    function test_9_folderLoadsAndFails_data() {
        return [
            { tag: "time-out", fault: "mode=silent", text: "The service did not answer in time" },
            { tag: "server error", fault: "mode=latency&ms=1500", then: "mode=status&code=500",
              text: "This folder could not be listed" }
        ]
    }

    function test_9_folderLoadsAndFails(data) {
        showFolder("/desktop-faults")
        var list = item("fileList")
        tryVerify(function() { return list.count > 0 })
        Emulator.control("/_emulator/fault?path=/api/list&" + data.fault)
        if (data.then)
            Emulator.control("/_emulator/fault?path=/api/list&" + data.then)
        mouseClick(shownItem("fileRow_inner"))
        tryCompare(DirListStore, "loading", true)
        var status = shownItem("listStatusText", page.contentLoader.item)
        compare(status.text, "Loading…")
        compare(list.count, 0)
        var bar = Util.findAll(page.headerLoader.item, "addrBarItem_")
        compare(bar.length, 3)

        tryCompare(DirListStore, "listingFailed", true, 15000)
        tryCompare(status, "text", data.text)
        verify(status.visible)
        compare(list.count, 0)
        compare(DirListStore.currentPath, "/desktop-faults/inner")
        compare(Util.findAll(page.headerLoader.item, "addrBarItem_").length, 3)
        // Neither slowness nor a broken answer is a reason to sign in again.
        compare(actionsOf("infomToNeedRelogin").length, 0)

        // Retry, in the list itself, lists the folder again.
        verify(Emulator.writeFile("/desktop-faults/inner/listed-again.txt", 1))
        var retry = shownItem("listStatusRetry", page.contentLoader.item)
        mouseClick(retry)
        tryVerify(function() { return !DirListStore.listingFailed && !DirListStore.refreshing && list.count > 0 }, 10000)
        compare(DirListStore.currentPath, "/desktop-faults/inner")
        verify(!status.visible)
    }

    // Fault 10: a search that fails says why in the results, with Retry, and
    // speaks of signing in only when the answer says the session is gone.
    function test_10_searchFails_data() {
        return [
            { tag: "time-out", fault: "mode=silent", text: "The service did not answer in time", relogin: 0 },
            { tag: "server error", fault: "mode=status&code=500", text: "The search could not be done", relogin: 0 },
            { tag: "reply cut short", fault: "mode=drop&bytes=4", text: "The search could not be done", relogin: 0 },
            { tag: "session gone", fault: "mode=reply&body=" + encodeURIComponent('{"errno":-6,"list":[]}'),
              text: "The search could not be done", relogin: 1 }
        ]
    }

    function test_10_searchFails(data) {
        verify(Emulator.writeFile("/zz-desk/findme.txt", 10))
        page.searchMode = true
        var list = item("searchList")
        Emulator.control("/_emulator/fault?path=/api/search&" + data.fault)
        AppActions.search("findme")
        tryCompare(SearchStore, "failed", true, 15000)
        var status = shownItem("listStatusText", list)
        compare(status.text, data.text)
        compare(list.count, 0)
        compare(actionsOf("infomToNeedRelogin").length, data.relogin)

        // Retry, in the results themselves, searches again.
        Emulator.control("/_emulator/reset")
        mouseClick(shownItem("listStatusRetry", list))
        tryVerify(function() { return !SearchStore.failed && !SearchStore.refreshing && list.count === 1 }, 10000)
        verify(!status.visible)
        compare(actionsOf("infomToNeedRelogin").length, data.relogin)
    }
}
