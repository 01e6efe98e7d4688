import QtQuick 2.12
import QtTest 1.2
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "../../qml-views/data"

// Under a translation that wraps every text in ⟦ ⟧, every text shown by the
// login window, the main window and the transfers page carries the mark.
// What is not the program's own wording is data and needs no mark: the names
// and paths of the user's files, sizes, speeds, times and dates.
ViewsTestCase {
    id: testCase
    name: "PseudoTranslation"

    readonly property string bigFile: "/Downloads/big-download.bin"
    readonly property string smallFile: "/Downloads/setup.exe"

    function cleanup() {
        closeMainWindow()
        var left = DownloadStore.downloadingModel
        for (var i = 0; i < left.length; ++i)
            AppActions.removeTask(String(left[i].identifier), true)
        Bridge.control("/_emulator/reset")
    }

    // Strings that come from the service or the disk: every string of the
    // listing's and the transfers' records, and each part of their paths.
    function dataValues() {
        var values = ["demo"]
        var lists = [DirListStore.dirlistModel, DownloadStore.downloadingModel, DownloadStore.completedModel]
        for (var l = 0; l < lists.length; ++l) {
            var list = lists[l] || []
            for (var i = 0; i < list.length; ++i) {
                // The listing is an item model, the transfers' lists arrays.
                var record = typeof list.get === "function" ? list.get(i) : list[i]
                for (var key in record) {
                    var value = record[key]
                    if (typeof value !== "string" || value === "")
                        continue
                    values.push(value)
                    var parts = value.split("/")
                    for (var p = 0; p < parts.length; ++p) {
                        if (parts[p] !== "")
                            values.push(parts[p])
                    }
                }
            }
        }
        // Longest first, so a path goes before the names inside it.
        values.sort(function(a, b) { return b.length - a.length })
        return values
    }

    function describe(item) {
        var name = item.objectName ? item.objectName : String(item).split("(")[0]
        for (var p = item.parent; p && !name.match(/_/); p = p.parent) {
            if (p.objectName) {
                name = p.objectName + " > " + name
                break
            }
        }
        return name
    }

    // A text of the program's own wording outside the mark, or "".
    function unmarkedPart(text, data) {
        var rest = String(text).replace(/⟦[^⟧]*⟧/g, " ")
        // Sizes, speeds and times as the presentation helpers write them.
        rest = rest.replace(/\d+(\.\d+)?\s*(B|KB|MB|GB|TB)(\/s)?/g, " ")
        rest = rest.replace(/\d+\s*(d|h|m|s|ms)\b/g, " ")
        for (var i = 0; i < data.length; ++i) {
            if (/[A-Za-z]/.test(data[i]))
                rest = rest.split(data[i]).join(" ")
        }
        return /[A-Za-z]{2,}/.test(rest) ? rest.trim() : ""
    }

    // Every shown item's text, placeholder and tool tip under `root`.
    function unmarkedTexts(root, data) {
        var found = []
        var items = findAll(root, function(item) {
            return typeof item.text === "string" || typeof item.placeholderText === "string"
                   || typeof item.title === "string"
        }, true)
        for (var i = 0; i < items.length; ++i) {
            var item = items[i]
            var texts = [item.text, item.placeholderText, item.title]
            for (var t = 0; t < texts.length; ++t) {
                if (typeof texts[t] !== "string" || texts[t] === "")
                    continue
                if (unmarkedPart(texts[t], data) !== "")
                    found.push(describe(item) + ": \"" + texts[t] + "\"")
            }
        }
        return found
    }

    function checkMarked(root, what) {
        var found = unmarkedTexts(root, dataValues())
        compare(found, [], what + ": texts without the translation's mark")
    }

    function test_1_loginWindow() {
        var component = Qt.createComponent("qrc:/Login/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        // On its form from the start: no stored session is tried.
        var login = component.createObject(null, { st: "ShowLoginView" })
        verify(login)
        tryVerify(function() { return login.visible })
        verify(String(login.title).indexOf("⟦") >= 0, "window title " + login.title)
        checkMarked(login.contentItem, "login form")
        login.st = "ShowErrorView"
        tryVerify(function() { return find(login.contentItem, function(item) {
            return item.text !== undefined && String(item.text).indexOf("LOGIN FAILURE") >= 0 }) !== null },
            5000, "the failure view")
        checkMarked(login.contentItem, "login failure view")
        Bridge.destroyWindow(login)
    }

    function test_2_mainWindow() {
        openMainWindow()
        verify(String(window.title).indexOf("⟦") >= 0, "window title " + window.title)
        checkMarked(sceneRoot(), "main window, root folder")
        AppActions.showDir("/Documents")
        tryCompare(DirListStore, "currentPath", "/Documents", 10000)
        waitForListing()
        checkMarked(sceneRoot(), "main window, a folder")

        // The file menu and the questions it leads to.
        click(find(rowWithText("readme.txt"), byObjectName("moreButton")), "the menu button of readme.txt")
        tryCompare(window.mainPage.fileMenu, "opened", true)
        checkMarked(sceneRoot(), "the file menu")
        window.mainPage.fileMenu.close()
        tryCompare(window.mainPage.fileMenu, "visible", false)
        var dialogs = window.mainPage.diskOperationDialog
        AppActions.askToDelete("/Documents/readme.txt")
        tryCompare(dialogs.questionDialog, "opened", true)
        checkMarked(sceneRoot(), "the delete question")
        dialogs.questionDialog.close()
        tryCompare(dialogs.questionDialog, "visible", false)
        AppActions.askToRename("/Documents/readme.txt")
        tryCompare(dialogs.renameDialog, "opened", true)
        checkMarked(sceneRoot(), "the rename dialog")
        dialogs.renameDialog.close()
        tryCompare(dialogs.renameDialog, "visible", false)
        click(waitShown(byObjectName("sidebarRow_Trash")), "the recycle bin")
        tryCompare(DirListStore, "viewShowAllState", false)
        tryCompare(DirListStore, "refreshing", false, 10000)
        checkMarked(sceneRoot(), "main window, recycle bin")
    }

    function test_3_transfersPage() {
        // One download kept running by a slow connection, one finished.
        Bridge.control("/_emulator/fault?path=/rest/2.0/pcs/file&mode=throttle&rate=65536&count=0")
        openMainWindow()
        AppActions.downloadFile(smallFile, Bridge.freshFolderUrl("texts-small"), "setup.exe")
        tryVerify(function() { return DownloadStore.completedModel.length > 0 }, 30000, "the small file is finished")
        AppActions.downloadFile(bigFile, Bridge.freshFolderUrl("texts-big"), "big-download.bin")
        tryVerify(function() { return DownloadStore.downloadingModel.length > 0 }, 10000, "the big file runs")
        checkMarked(sceneRoot(), "main window with a running download")

        var transfers = waitShown(function(item) {
            return item.action !== undefined && item.action !== null && item.action.iconName === "file/cloud_download"
        }, "the transfers button")
        click(transfers, "the transfers button")
        waitShown(byObjectName("downloadViewPage"), "transfers page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
        AppActions.showDownloadingComponent()
        waitShown(function(item) { return item.objectName.indexOf("taskRow_") === 0 }, "a running row", null, 10000)
        checkMarked(sceneRoot(), "transfers page, running")

        AppActions.showCompletedComponent()
        waitShown(function(item) { return item.text === "setup.exe" }, "a finished row", null, 10000)
        checkMarked(sceneRoot(), "transfers page, finished")
    }
}
