import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// Browsing as users felt it on a slow service and in big lists: a slow answer
// is waited for, long categories follow as the user scrolls, the view state
// stays with its view, and the small things (sidebar, dialogs, preview keys,
// rename selection, one spinner at a time).
MainTestCase {
    id: testCase
    name: "Browsing"
    width: 300
    height: 200

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        // Everything this file browses lives in a folder of its own, so no
        // other file's folders change what it sees.
        Emulator.removeTree("/browsing")
        verify(Emulator.makeDir("/browsing/sub folder"))
        verify(Emulator.writeFile("/browsing/sub folder/inside.txt", 10))
        verify(Emulator.writeFile("/browsing/notes.backup.txt", 100))
        window = openMainWindow()
        page = window.mainPage
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function cleanupTestCase() {
        Emulator.control("/_emulator/reset")
        Emulator.removeTree("/browsing")
        if (window)
            Emulator.destroyWindow(window)
        window = null
    }

    function init() {
        Emulator.control("/_emulator/reset")
        actions = []
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function cleanup() {
        Emulator.control("/_emulator/reset")
        page.diskOperationDialog.renameDialog.close()
        page.diskOperationDialog.questionDialog.close()
        page.overlayView.close()
        tryCompare(page.diskOperationDialog.renameDialog, "visible", false)
        tryCompare(page.diskOperationDialog.questionDialog, "visible", false)
        tryCompare(page.overlayView, "visible", false)
        if (DirListStore.showGridView)
            AppActions.setGridView(false)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function settled() {
        tryVerify(function() { return !DirListStore.refreshing && !DirListStore.loading
                                      && page.headerLoader.height === (page.__showHeader ? 48 : 0) }, 10000)
    }

    function showFolder(folder) {
        mouseClick(shownItem("sidebarRow_All"))
        AppActions.showDir(folder)
        tryVerify(function() { return DirListStore.currentPath === folder && !DirListStore.refreshing
                                      && !DirListStore.loading }, 10000, "listing of " + folder)
        settled()
    }

    function contentIs(name) {
        tryVerify(function() { return String(page.contentLoader.source).indexOf(name) >= 0
                                      && page.contentLoader.status === Loader.Ready }, 5000,
                  String(page.contentLoader.source))
    }

    // A service that takes longer before its first byte than the silence
    // allowed once an answer flows: the list says it loads, then shows the
    // folder, on the first try and without a word about the session.
    function test_slowFolderOpensOnTheFirstTry() {
        showFolder("/browsing")
        Emulator.clearRequests()
        Emulator.control("/_emulator/fault?path=/api/list&mode=latency&ms=4500")
        mouseClick(shownItem("fileRow_sub folder"))
        tryCompare(DirListStore, "loading", true)
        var status = shownItem("listStatusText", page.contentLoader.item)
        compare(status.text, "Loading…")
        tryVerify(function() { return !DirListStore.refreshing }, 20000)
        verify(!DirListStore.listingFailed)
        verify(item("fileRow_inside.txt"))
        compare(Util.exactly("/api/list").length, 1)
        compare(actionsOf("infomToNeedRelogin").length, 0)
    }

    // While another folder loads, the list's spinner shows and the pull
    // indicator does not: never both at once.
    function test_oneSpinnerAtATime() {
        showFolder("/browsing")
        var pull = item("pullToRefresh", page.contentLoader.item)
        Emulator.control("/_emulator/fault?path=/api/list&mode=latency&ms=1500")
        AppActions.showDir("/browsing/sub folder")
        tryCompare(DirListStore, "loading", true)
        verify(shownItem("listStatusProgress", page.contentLoader.item).visible)
        verify(!pull.refreshing)
        verify(pull.state !== "refreshing")
        tryCompare(DirListStore, "refreshing", false, 10000)

        // A refresh of the folder shown keeps its rows: the pull indicator says it.
        Emulator.control("/_emulator/fault?path=/api/list&mode=latency&ms=1500")
        AppActions.refreshCurrentView()
        tryCompare(DirListStore, "refreshing", true)
        verify(!DirListStore.loading)
        verify(pull.refreshing)
        verify(!Util.find(page.contentLoader.item, "listStatusProgress").visible)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    // A category longer than a page: the next page comes when the end of the
    // cards comes into view, and the view says how many files it shows.
    function test_categoryPagesFollowAsTheUserScrolls() {
        for (var i = 0; i < 230; ++i)
            verify(Emulator.writeFile("/browsing/pictures/shot-" + ("00" + i).slice(-3) + ".jpg", 10))
        try {
            Emulator.clearRequests()
            mouseClick(shownItem("sidebarRow_Image"))
            tryVerify(function() { return Util.exactly("/api/categorylist").length === 1 }, 10000)
            settled()
            contentIs("GridItemContent")
            var grid = item("fileGrid")
            compare(grid.count, 100)
            verify(DirListStore.hasMorePages)
            compare(Util.exactly("/api/categorylist")[0].query.page, "1")

            for (var page2 = 2; DirListStore.hasMorePages; ++page2) {
                var before = grid.count
                grid.positionViewAtEnd()
                tryVerify(function() { return Util.exactly("/api/categorylist").length >= page2 }, 10000,
                          "page " + page2 + " asked for")
                compare(Util.exactly("/api/categorylist")[page2 - 1].query.page, String(page2))
                compare(Util.exactly("/api/categorylist")[page2 - 1].query.category, "3")
                tryVerify(function() { return !DirListStore.loadingMore && grid.count > before }, 10000)
                verify(page2 <= 4, "the pages end")
            }
            // The rows already there stayed; the new ones came after them.
            verify(grid.count >= 230, grid.count)
            var shown = Util.find(grid, "shownCount")
            verify(shown && shown.visible)
            compare(shown.text, grid.count + " files shown")
            // Nothing more to ask for at the end.
            var asked = Util.exactly("/api/categorylist").length
            grid.positionViewAtBeginning()
            grid.positionViewAtEnd()
            AppActions.refreshCurrentView()
            tryCompare(DirListStore, "refreshing", false, 10000)
            compare(Util.exactly("/api/categorylist").length, asked + 1)
        } finally {
            Emulator.removeTree("/browsing/pictures")
        }
    }

    // A folder in a grid is a folder: no picture, and a click opens it. The
    // list/grid choice is offered in any folder.
    function test_gridInAFolder() {
        showFolder("/browsing")
        contentIs("ListItemContent")
        mouseClick(shownItem("actionBarAction_Show as grid"))
        contentIs("GridItemContent")
        verify(DirListStore.showGridView)
        var card = item("fileCard_sub folder")
        verify(card.isDir)
        compare(Util.find(card, "cardIcon").name, "file/folder")
        verify(Util.find(card, "cardIcon").visible)
        compare(String(Util.find(card, "cardThumbnail").source), "")
        mouseClick(Util.find(card, "thumbnailInk"))
        tryVerify(function() { return DirListStore.currentPath === "/browsing/sub folder" && !DirListStore.refreshing },
                  10000)
        verify(!page.overlayView.visible)
        compare(actionsOf("askToOpenOverlayView").length, 0)

        // And back to rows.
        mouseClick(shownItem("actionBarAction_Show as list"))
        contentIs("ListItemContent")
        verify(item("fileRow_inside.txt"))
    }

    // Signing in again gives a new window: it opens the root as a list, even
    // when the last window was showing pictures.
    function test_newWindowOpensTheRootAsAList() {
        mouseClick(shownItem("sidebarRow_Image"))
        tryVerify(function() { return DirListStore.viewType === "image" && !DirListStore.refreshing }, 10000)
        verify(DirListStore.showGridView)
        window.listening = false
        Emulator.destroyWindow(window)
        Emulator.clearRequests()
        window = openMainWindow()
        page = window.mainPage
        tryCompare(DirListStore, "refreshing", false, 10000)
        tryVerify(function() { return Util.exactly("/api/list").length > 0 }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        compare(Util.exactly("/api/list")[0].query.dir, "/")
        verify(!DirListStore.showGridView)
        compare(DirListStore.viewType, "all")
        contentIs("ListItemContent")
    }

    // The header grows and shrinks with the view; the sidebar entry under the
    // pointer does not move with it.
    function test_sidebarStaysStill() {
        showFolder("/browsing")
        compare(page.headerLoader.height, 48)
        var row = shownItem("sidebarRow_Audio")
        var before = row.mapToItem(window.contentItem, 0, 0).y
        mouseClick(shownItem("sidebarRow_Document"))
        // During the header's animation as well as after it.
        tryVerify(function() { return page.headerLoader.height < 48 })
        compare(row.mapToItem(window.contentItem, 0, 0).y, before)
        tryCompare(page.headerLoader, "height", 0)
        compare(row.mapToItem(window.contentItem, 0, 0).y, before)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    // Music is category 2: its rows show the music icon, not the paperclip.
    function test_audioRowsShowTheMusicIcon() {
        mouseClick(shownItem("sidebarRow_Audio"))
        tryVerify(function() { return DirListStore.viewType === "music" && !DirListStore.refreshing }, 10000)
        var row = item("fileRow_track01.flac")
        compare(row.iconName, "image/music_note")
    }

    function test_previewTakesTheArrowKeys() {
        mouseClick(shownItem("sidebarRow_Image"))
        tryVerify(function() { return DirListStore.viewType === "image" && !DirListStore.refreshing }, 10000)
        verify(DirListStore.dirlistModel.count >= 2)
        AppActions.openImagePreviewOverlayView(0)
        page.overlayView.open(page)
        var preview = item("imagePreviewView", page.overlayView.contentItem)
        tryCompare(preview, "activeFocus", true)
        compare(preview.currentIndex, 0)
        keyClick(Qt.Key_Right)
        compare(preview.currentIndex, 1)
        keyClick(Qt.Key_Left)
        compare(preview.currentIndex, 0)
        keyClick(Qt.Key_Left)
        compare(preview.currentIndex, 0)
    }

    // The rename field starts with the name selected, without its extension,
    // and Escape leaves the file as it was.
    function test_renameSelectsTheName() {
        showFolder("/browsing")
        Emulator.clearRequests()
        AppActions.askToRename("/browsing/notes.backup.txt")
        var dialog = page.diskOperationDialog.renameDialog
        tryCompare(dialog, "opened", true)
        var field = page.diskOperationDialog.renameField
        tryCompare(field.input, "activeFocus", true)
        compare(field.text, "notes.backup.txt")
        compare(field.input.selectedText, "notes.backup")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(actionsOf("fileRename").length, 0)
    }

    // Questions: the main button says what it does; Escape cancels, Enter does it.
    function test_questionKeysAndVerbs_data() {
        return [
            { tag: "delete", ask: function() { AppActions.askToDelete("/browsing/gone.txt") },
              verb: "Delete", action: "fileDelete" },
            { tag: "stop sharing", ask: function() { AppActions.askToCancelShare("123") },
              verb: "Stop sharing", action: "cancelShare" },
            { tag: "sign out", ask: function() { AppActions.askToLogout() }, verb: "Log out", action: "" }
        ]
    }

    function test_questionKeysAndVerbs(data) {
        verify(Emulator.writeFile("/browsing/gone.txt", 1))
        var question = page.diskOperationDialog.questionDialog
        data.ask()
        tryCompare(question, "opened", true)
        compare(Util.find(question.footer, "dialogPositiveButton").text, data.verb)
        keyClick(Qt.Key_Escape)
        tryCompare(question, "visible", false)
        if (data.action === "")
            return   // (accepting would sign out; Escape is what is checked here)
        compare(actionsOf(data.action).length, 0)

        data.ask()
        tryCompare(question, "opened", true)
        keyClick(Qt.Key_Return)
        tryCompare(question, "visible", false)
        compare(actionsOf(data.action).length, 1)
        if (data.action === "fileDelete")
            tryVerify(function() { return !Emulator.exists("/browsing/gone.txt") }, 10000)
    }
}
