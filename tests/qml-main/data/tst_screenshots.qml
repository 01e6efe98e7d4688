import QtQuick 2.12
import QtTest 1.2
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// Pictures of the main window for a person to look at; only when
// OMBREL_SCREENSHOT_DIR names a folder (see screenshots.sh, run under Xvfb).
TestCase {
    id: testCase
    name: "Screenshots"
    when: windowShown

    property var window: null

    function init() {
        if (Emulator.screenshotDir === "")
            skip("OMBREL_SCREENSHOT_DIR is not set")
    }

    function initTestCase() {
        if (Emulator.screenshotDir === "")
            return
        verify(Emulator.ready, Emulator.errorString)
        verify(Emulator.writeFile("/Documents/old draft.txt", 123456))
        verify(Emulator.writeFile("/Documents/unused.bin", 3000000))
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        // The designed size: the offscreen screen of the tests is only 800 × 600,
        // which the window would otherwise shrink to.
        window = component.createObject(null, { width: 1024, height: 768 })
        tryCompare(window, "visible", true)
        tryCompare(DirListStore, "refreshing", false, 10000)
        // Something in the recycle bin; deletes go through the window's worker.
        // One at a time: a second delete would cut the first short.
        AppActions.fileDelete("/Documents/old draft.txt")
        tryVerify(function() { return !Emulator.exists("/Documents/old draft.txt") }, 10000)
        AppActions.fileDelete("/Documents/unused.bin")
        tryVerify(function() { return !Emulator.exists("/Documents/unused.bin") }, 10000)
        wait(700)
    }

    function cleanupTestCase() {
        if (window)
            window.destroy()
    }

    function shoot(name) {
        window.snackbar.close()
        wait(800) // animations and thumbnails
        waitForRendering(window.contentItem)
        verify(Emulator.screenshot(window, name), name)
    }

    function row(name) {
        var found = null
        tryVerify(function() { found = Util.find(window.contentItem, name); return found !== null }, 5000, name)
        return found
    }

    function test_1_folderList() {
        AppActions.showDir("/Documents")
        tryCompare(DirListStore, "currentPath", "/Documents", 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
        shoot("folder-list")
    }

    function test_2_dropDownMenu() {
        mouseClick(Util.find(row("fileRow_readme.txt"), "moreButton"))
        tryCompare(window.mainPage.fileMenu, "opened", true)
        shoot("dropdown-menu")
        window.mainPage.fileMenu.close()
        tryCompare(window.mainPage.fileMenu, "visible", false)
    }

    function test_3_questionDialog() {
        AppActions.askToDelete("/Documents/readme.txt")
        tryCompare(window.mainPage.diskOperationDialog.questionDialog, "opened", true)
        shoot("question-dialog")
        window.mainPage.diskOperationDialog.questionDialog.close()
        tryCompare(window.mainPage.diskOperationDialog.questionDialog, "visible", false)
    }

    function test_4_imageGrid() {
        mouseClick(row("sidebarRow_Image"))
        tryCompare(DirListStore, "showGridView", true)
        tryCompare(DirListStore, "refreshing", false, 10000)
        shoot("image-grid")
    }

    function test_5_gridCardMenu() {
        mouseClick(Util.find(row("fileCard_sunset.png"), "cardMenuButton"))
        tryCompare(window.mainPage.fileMenu, "opened", true)
        shoot("grid-card-menu")
        window.mainPage.fileMenu.close()
        tryCompare(window.mainPage.fileMenu, "visible", false)
    }

    function test_6_recycleBin() {
        mouseClick(row("sidebarRow_Trash"))
        tryCompare(DirListStore, "viewShowAllState", false)
        tryCompare(DirListStore, "refreshing", false, 10000)
        shoot("recycle-bin")
    }

    function test_7_renameDialog() {
        AppActions.askToRename("/Pictures/sunset.png")
        tryCompare(window.mainPage.diskOperationDialog.renameDialog, "opened", true)
        shoot("rename-dialog")
        window.mainPage.diskOperationDialog.renameDialog.close()
        tryCompare(window.mainPage.diskOperationDialog.renameDialog, "visible", false)
    }

    function test_8_searchMode() {
        mouseClick(row("sidebarRow_All"))
        mouseClick(row("actionBarAction_Search"))
        tryCompare(window.mainPage, "searchMode", true)
        var field = row("searchField")
        field.text = "notes"
        field.accepted()
        tryCompare(SearchStore, "refreshing", false, 10000)
        shoot("search-mode")
    }
}
