import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// What desktop users expect beyond the mouse: a refresh button and
// F5 / Ctrl+R for every list, the keyboard in the lists and the grid, empty
// lists that say so, whole names of cut-off ones, quitting while downloads
// run, and downloads that go on after a restart.
MainTestCase {
    id: testCase
    name: "DesktopKeys"
    width: 400
    height: 300

    readonly property string longName: "a name much longer than the row has room for, so that it is cut off at the end of the row and the card.txt"

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        // Everything this file browses lives in a folder of its own, so no
        // other file's folders change what it sees.
        Emulator.removeTree("/desktop-keys")
        verify(Emulator.makeDir("/desktop-keys/alpha"))
        verify(Emulator.makeDir("/desktop-keys/beta"))
        verify(Emulator.writeFile("/desktop-keys/alpha/inside.txt", 100))
        verify(Emulator.writeFile("/desktop-keys/gamma.txt", 100))
        verify(Emulator.makeDir("/desktop-keys/nothing here"))
        verify(Emulator.writeFile("/desktop-keys/long/" + longName, 100))
        window = openMainWindow()
        page = window.mainPage
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function cleanupTestCase() {
        Emulator.control("/_emulator/reset")
        // Other test files count on the root folder they know.
        Emulator.removeTree("/desktop-keys")
        if (window) {
            window.listening = false
            window.destroy()
        }
    }

    function init() {
        Emulator.control("/_emulator/reset")
        actions = []
        window.requestActivate()
        tryCompare(window, "active", true)
        // A tooltip under the pointer would take the first Escape.
        mouseMove(page.contentLoader, page.contentLoader.width - 2, page.contentLoader.height - 2)
    }

    function cleanup() {
        page.searchMode = false
        page.diskOperationDialog.renameDialog.close()
        page.diskOperationDialog.questionDialog.close()
        page.overlayView.close()
        tryCompare(page.overlayView, "visible", false)
        tryCompare(page.diskOperationDialog.questionDialog, "visible", false)
        tryCompare(page.diskOperationDialog.renameDialog, "visible", false)
    }

    function showSidebar(entry) {
        mouseClick(shownItem("sidebarRow_" + entry))
    }

    function showFolder(folder) {
        showSidebar("All")
        AppActions.showDir(folder)
        tryVerify(function() { return DirListStore.currentPath === folder && !DirListStore.refreshing
                                      && !DirListStore.loading }, 10000, "listing of " + folder)
        tryVerify(function() { return page.contentLoader.item && page.contentLoader.item.listView
                                      && page.contentLoader.item.listView.activeFocus }, 5000, "the list has the keys")
        // The pull indicator shown for the listing has gone and the rows are in place.
        var list = page.contentLoader.item.listView
        var indicator = Util.find(list, "pullToRefreshIndicator")
        tryVerify(function() { return indicator.opacity === 0 && list.topMargin === 0 && !list.moving
                                      && Math.abs(list.contentY - list.originY) < 0.5 }, 5000, "the rows settle")
    }

    function actionButton(name) {
        var found = null
        tryVerify(function() {
            found = findIn(window.contentItem, function(i) { return i.action !== undefined && i.action !== null
                                                                     && i.action.name === name && i.visible })
            return found !== null
        }, 5000, "action " + name)
        return found
    }

    function exactRequests(path) {
        return Util.exactly(path).length
    }

    // Every list can be fetched again by the button, F5 and Ctrl+R.
    function test_refresh_data() {
        var views = [
            { view: "All", path: "/api/list" },
            { view: "Trash", path: "/api/recycle/list" },
            { view: "My Share", path: "/share/record" },
            { view: "Document", path: "/api/categorylist" }
        ]
        var out = []
        for (var i = 0; i < views.length; ++i) {
            out.push({ tag: views[i].view + " button", view: views[i].view, path: views[i].path, how: "button" })
            out.push({ tag: views[i].view + " F5", view: views[i].view, path: views[i].path, key: Qt.Key_F5 })
            out.push({ tag: views[i].view + " Ctrl+R", view: views[i].view, path: views[i].path, key: Qt.Key_R,
                       modifiers: Qt.ControlModifier })
        }
        return out
    }

    function test_refresh(data) {
        showSidebar(data.view)
        tryVerify(function() { return !DirListStore.refreshing && !ShareStore.refreshing && !DirListStore.loading }, 10000)
        Emulator.clearRequests()
        if (data.how === "button")
            mouseClick(actionButton("Refresh"))
        else
            keyClick(data.key, data.modifiers || Qt.NoModifier)
        tryVerify(function() { return exactRequests(data.path) === 1 }, 10000, "a request for " + data.path)
    }

    function test_refreshSearch() {
        mouseClick(actionButton("Search"))
        var field = shownItem("searchField", page.headerLoader.item)
        tryCompare(field, "activeFocus", true)
        Emulator.clearRequests()
        keyClick("g")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return exactRequests("/api/search") === 1 }, 10000)
        tryCompare(SearchStore, "refreshing", false, 10000)
        keyClick(Qt.Key_F5)
        tryVerify(function() { return exactRequests("/api/search") === 2 }, 10000, "the search again")
        compare(Util.exactly("/api/search")[1].query.key, "g")
    }

    // Arrows, Enter, Backspace, Delete and F2 in the folder list.
    function test_listKeys() {
        showFolder("/desktop-keys")
        var view = page.contentLoader.item
        var list = view.listView
        keyClick(Qt.Key_Down)
        tryCompare(list, "currentIndex", 0)
        compare(view.currentPath, "/desktop-keys/alpha")
        keyClick(Qt.Key_Down)
        compare(view.currentPath, "/desktop-keys/beta")
        keyClick(Qt.Key_Up)
        compare(view.currentPath, "/desktop-keys/alpha")

        // F2 asks for the new name of the chosen row.
        keyClick(Qt.Key_F2)
        var rename = page.diskOperationDialog.renameDialog
        tryCompare(rename, "opened", true)
        compare(page.diskOperationDialog.renameField.text, "alpha")
        keyClick(Qt.Key_Escape)
        tryCompare(rename, "visible", false)

        // Delete asks before deleting.
        tryVerify(function() { return list.activeFocus || view.listView.activeFocus }, 5000)
        keyClick(Qt.Key_Delete)
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.text, "Confirm to delete [/desktop-keys/alpha] ?")
        keyClick(Qt.Key_Escape)
        tryCompare(question, "visible", false)
        verify(Emulator.exists("/desktop-keys/alpha"))

        // Enter opens the folder; Backspace goes back up.
        Emulator.clearRequests()
        list.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(function() { return DirListStore.currentPath === "/desktop-keys/alpha" && !DirListStore.refreshing }, 10000)
        tryVerify(function() { return page.contentLoader.item.listView.activeFocus }, 5000)
        keyClick(Qt.Key_Backspace)
        tryVerify(function() { return DirListStore.currentPath === "/desktop-keys" && !DirListStore.refreshing }, 10000)

        // Enter on a file asks where to download it.
        list = page.contentLoader.item.listView
        tryVerify(function() { return list.activeFocus }, 5000)
        keyClick(Qt.Key_End)
        while (page.contentLoader.item.currentPath !== "/desktop-keys/gamma.txt" && list.currentIndex < list.count - 1)
            keyClick(Qt.Key_Down)
        compare(page.contentLoader.item.currentPath, "/desktop-keys/gamma.txt")
        // Under the transfers page the folder's keys are off.
        page.pageStack.push("qrc:/Pages/DownloadViewPage.qml")
        tryCompare(page.pageStack, "busy", false)
        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_F2)
        keyClick(Qt.Key_Backspace)
        compare(page.diskOperationDialog.questionDialog.visible, false)
        compare(page.diskOperationDialog.renameDialog.visible, false)
        compare(DirListStore.currentPath, "/desktop-keys")
        page.pageStack.pop()
        tryCompare(page.pageStack, "busy", false)
        list.forceActiveFocus()

        keyClick(Qt.Key_Return)
        tryVerify(function() { return actionsOf("askToSelectDownloadPath").length === 1 }, 5000)
        compare(actionsOf("askToSelectDownloadPath")[0].file, "/desktop-keys/gamma.txt")
        page.fileSavePathDialog.fileDialog.close()
        page.fileSavePathDialog.script.exit(1)
    }

    // Ctrl+F searches, Escape leaves the search; Escape closes the preview.
    function test_searchAndEscape() {
        showFolder("/desktop-keys")
        mouseMove(page.contentLoader, page.contentLoader.width - 2, page.contentLoader.height - 2)
        keyClick(Qt.Key_F, Qt.ControlModifier)
        tryCompare(page, "searchMode", true)
        var field = shownItem("searchField", page.headerLoader.item)
        tryCompare(field, "activeFocus", true)
        keyClick(Qt.Key_Escape)
        tryCompare(page, "searchMode", false)

        showSidebar("Image")
        tryVerify(function() { return DirListStore.viewType === "image" && !DirListStore.refreshing
                                      && !DirListStore.loading }, 10000)
        var grid = null
        tryVerify(function() { grid = page.contentLoader.item && page.contentLoader.item.gridView
                               return grid && grid.activeFocus && grid.count > 0 }, 5000, "the grid has the keys")
        keyClick(Qt.Key_Right)
        tryCompare(grid, "currentIndex", 0)
        keyClick(Qt.Key_Right)
        tryCompare(grid, "currentIndex", 1)
        keyClick(Qt.Key_Return)
        tryCompare(page.overlayView, "opened", true)
        compare(OverlayViewStore.itemIndex, 1)
        keyClick(Qt.Key_Escape)
        tryCompare(page.overlayView, "visible", false)
    }

    // Down from the search field goes to the results; Enter asks where to
    // download the chosen file. In "My Share" Enter copies the chosen link and
    // Delete asks to cancel it.
    function test_searchAndShareKeys() {
        mouseClick(actionButton("Search"))
        var field = shownItem("searchField", page.headerLoader.item)
        tryCompare(field, "activeFocus", true)
        keyClick("g")
        keyClick("a")
        keyClick("m")
        keyClick("m")
        keyClick("a")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return SearchStore.searched && !SearchStore.refreshing
                                      && SearchStore.searchModel.length === 1 }, 10000, "the search finds gamma.txt")
        keyClick(Qt.Key_Down)
        var results = page.contentLoader.item
        tryCompare(results, "activeFocus", true)
        compare(results.currentPath, "/desktop-keys/gamma.txt")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return actionsOf("askToSelectDownloadPath").length === 1 }, 5000)
        compare(actionsOf("askToSelectDownloadPath")[0].file, "/desktop-keys/gamma.txt")
        page.fileSavePathDialog.fileDialog.close()
        page.fileSavePathDialog.script.exit(1)
        page.searchMode = false
        // The folder chooser was a window of its own: back to the main window.
        window.requestActivate()
        tryCompare(window, "active", true)

        // One share of our own to work with.
        showFolder("/desktop-keys")
        var record = Util.recordOf(DirListStore.dirlistModel, "/desktop-keys/gamma.txt")
        AppActions.pubShare(String(record[FileObjectKey.keyFsId]))
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000)
        var link = ShareStore.sharelink
        showSidebar("My Share")
        var list = null
        tryVerify(function() { list = page.contentLoader.item
                               return list && list.objectName === "shareRecordList" && list.activeFocus
                                      && ShareStore.answered && !ShareStore.refreshing && list.count > 0 }, 10000,
                  "the share list has the keys")
        var mine = -1
        for (var i = 0; i < ShareStore.shareRecordList.length; ++i) {
            if (ShareStore.shareRecordList[i].shortlink === link)
                mine = i
        }
        verify(mine >= 0, "the new share is listed")
        for (var k = 0; k <= mine; ++k)
            keyClick(Qt.Key_Down)
        compare(list.currentIndex, mine)
        actions = []
        keyClick(Qt.Key_Return)
        tryVerify(function() { return actionsOf("snackbarInfo").length === 1 }, 5000)
        compare(actionsOf("snackbarInfo")[0].info, "Copyed!!")
        keyClick(Qt.Key_Delete)
        var question = page.diskOperationDialog.questionDialog
        tryCompare(question, "opened", true)
        compare(question.title, "Cancel Share?")
        mouseClick(Util.find(question.footer, "dialogPositiveButton"))
        tryVerify(function() {
            var records = ShareStore.shareRecordList || []
            for (var j = 0; j < records.length; ++j) {
                if (records[j].shortlink === link)
                    return false
            }
            return !ShareStore.refreshing
        }, 10000, "the share is cancelled")
    }

    // Empty lists say so.
    function test_emptyStates() {
        showFolder("/desktop-keys/nothing here")
        var status = shownItem("listStatusText", page.contentLoader.item)
        compare(status.text, "This folder is empty")

        // Empty the trash by restoring what is in it.
        showSidebar("Trash")
        tryVerify(function() { return DirListStore.viewType === "recycle" && !DirListStore.refreshing && !DirListStore.loading }, 10000)
        while (DirListStore.dirlistModel.length > 0) {
            var count = DirListStore.dirlistModel.length
            AppActions.recycleRestore(String(Util.at(DirListStore.dirlistModel, 0)[FileObjectKey.keyFsId]))
            tryVerify(function() { return !DirListStore.refreshing && DirListStore.dirlistModel.length < count }, 10000)
        }
        tryCompare(shownItem("listStatusText", page.contentLoader.item), "text", "The trash is empty")

        // No share records.
        showSidebar("My Share")
        tryVerify(function() { return ShareStore.answered && !ShareStore.refreshing }, 10000)
        while (ShareStore.shareRecordList && ShareStore.shareRecordList.length > 0) {
            var shares = ShareStore.shareRecordList.length
            AppActions.cancelShare(String(ShareStore.shareRecordList[0].shareId))
            tryVerify(function() { return !ShareStore.refreshing && ShareStore.shareRecordList.length < shares }, 10000)
        }
        tryCompare(shownItem("listStatusText", page.contentLoader.item), "text", "No shares yet")

        // A search that finds nothing.
        mouseClick(actionButton("Search"))
        var field = shownItem("searchField", page.headerLoader.item)
        tryCompare(field, "activeFocus", true)
        compare(Util.find(page.contentLoader.item, "listStatus").visible, false, "nothing said before a search")
        keyClick("q")
        keyClick("z")
        keyClick("x")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return SearchStore.searched && !SearchStore.refreshing }, 10000)
        tryCompare(shownItem("listStatusText", page.contentLoader.item), "text", "No results")
    }

    // Ctrl+Q closes the window (and so ends the program) when nothing downloads.
    function test_ctrlQ() {
        var component = Qt.createComponent("qrc:/main.qml")
        var other = component.createObject(null, { width: 1024, height: 768 })
        tryCompare(other, "visible", true)
        other.requestActivate()
        tryCompare(other, "active", true)
        compare(DownloadStore.runningCount, 0)
        keyClick(Qt.Key_Q, Qt.ControlModifier)
        tryCompare(other, "visible", false)
        compare(other.listening, false)
        other.destroy()
    }

    // The window fits the screen and opens again at the size the user left.
    function test_windowSize() {
        var component = Qt.createComponent("qrc:/main.qml")
        var plain = component.createObject(null, { listening: false })
        verify(plain.width <= Screen.desktopAvailableWidth, plain.width + " > " + Screen.desktopAvailableWidth)
        verify(plain.height <= Screen.desktopAvailableHeight, plain.height + " > " + Screen.desktopAvailableHeight)
        plain.width = 700
        plain.height = 500
        plain.destroy()
        var size = ""
        // (The settings are written a moment after the change.)
        tryVerify(function() {
            var other = component.createObject(null, { listening: false, visible: false })
            size = other.width + "x" + other.height
            other.destroy()
            return size === "700x500"
        }, 5000, "a new window opens at 700x500, not " + size)
    }

    // A name cut off in the list shows whole in a tooltip.
    function test_cutOffNameTooltip() {
        showFolder("/desktop-keys/long")
        var row = shownItem("fileRow_" + longName)
        verify(row.itemLabel.truncated, "the name is cut off")
        mouseMove(row, 4, 4)
        mouseMove(row.itemLabel, row.itemLabel.width / 2, row.itemLabel.height / 2)
        tryCompare(row.nameToolTip, "visible", true)
        compare(row.nameToolTip.text, longName)
        mouseMove(shownItem("sidebarRow_All"))
        tryCompare(row.nameToolTip, "visible", false)

        // A name that fits shows none.
        showFolder("/desktop-keys")
        var fitting = shownItem("fileRow_gamma.txt")
        mouseMove(fitting.itemLabel, 2, fitting.itemLabel.height / 2)
        verify(!fitting.itemLabel.truncated)
        compare(fitting.nameToolTip.visible, false)
    }
}
