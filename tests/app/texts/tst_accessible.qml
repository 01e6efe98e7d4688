import QtQuick 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "../../qml-views/data"

// Every control a user can press or type into tells a screen reader what it
// is: the login window, the main window (list, grid, recycle bin) and the
// transfers page, walked item by item through Qt's accessibility interface.
ViewsTestCase {
    id: testCase
    name: "AccessibleNames"

    function cleanup() {
        closeMainWindow()
        var left = DownloadStore.downloadingModel
        for (var i = 0; i < left.length; ++i)
            AppActions.removeTask(String(left[i].identifier), true)
        Bridge.control("/_emulator/reset")
    }

    function describe(item) {
        var name = item.objectName ? item.objectName : String(item).split("(")[0]
        for (var p = item.parent; p; p = p.parent) {
            if (p.objectName) {
                name = p.objectName + " > " + name
                break
            }
        }
        return name
    }

    function named(item) {
        var info = Accessibility.describe(item)
        return info.role !== undefined && String(info.name).trim() !== ""
    }

    // Controls without a name; an item reached by Tab that a screen reader
    // does not see itself (a focus scope around a field) passes when what it
    // holds is named.
    function unnamedControls(root) {
        var found = []
        var items = findAll(root, function(item) { return true }, true)
        for (var i = 0; i < items.length; ++i) {
            var item = items[i]
            var info = Accessibility.describe(item)
            if (info.role === undefined) {
                if (item.activeFocusOnTab === true && findAll(item, named, true).length === 0)
                    found.push(describe(item) + " (reached by Tab, seen by no screen reader)")
                continue
            }
            if ((info.interactive || item.activeFocusOnTab === true) && String(info.name).trim() === "")
                found.push(describe(item) + " (" + info.role + ")")
        }
        return found
    }

    function checkNamed(root, what) {
        compare(unnamedControls(root), [], what + ": controls without an accessible name")
    }

    // Items a Tab press can reach.
    function tabStops(root) {
        return findAll(root, function(item) {
            return item.activeFocusOnTab === true && item.enabled && item.width > 0 && item.height > 0
        }, true)
    }

    // With the keyboard focus on it (reached by Tab), each Tab stop shows it:
    // a button its focus ring, a field its text cursor. Whether the ring is
    // drawn is left to the screenshots: the offscreen test platform cannot
    // grab these windows.
    function focusNotShown(root) {
        var found = []
        var stops = tabStops(root)
        for (var i = 0; i < stops.length; ++i) {
            var item = stops[i]
            item.forceActiveFocus(Qt.TabFocusReason)
            var ring = findAny(item, byObjectName("focusRing"))
            var input = findAny(item, function(child) { return child.cursorVisible !== undefined && child.activeFocus })
            if (!(ring && isShown(ring)) && !(input && input.cursorVisible))
                found.push(describe(item))
        }
        return found
    }

    function checkFocusShown(root, what) {
        verify(tabStops(root).length > 0, what + ": Tab stops")
        compare(focusNotShown(root), [], what + ": Tab stops that do not show the keyboard focus")
    }

    function test_1_loginWindow() {
        var component = Qt.createComponent("qrc:/Login/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        var login = component.createObject(null, { st: "ShowLoginView" })
        verify(login)
        tryVerify(function() { return login.visible })
        checkNamed(login.contentItem, "login form")
        // Keys, and so the keyboard focus, go to the active window.
        login.requestActivate()
        tryVerify(function() { return login.active }, 5000, "the login window is active")
        checkFocusShown(login.contentItem, "login form")
        Bridge.destroyWindow(login)
    }

    function test_2_mainWindow() {
        openMainWindow()
        checkNamed(sceneRoot(), "main window, root folder")
        checkFocusShown(window.contentItem, "main window")
        click(waitShown(byObjectName("sidebarRow_Image")), "the pictures")
        tryCompare(DirListStore, "showGridView", true)
        tryCompare(DirListStore, "refreshing", false, 10000)
        checkNamed(sceneRoot(), "main window, picture grid")
        click(waitShown(byObjectName("sidebarRow_Trash")), "the recycle bin")
        tryCompare(DirListStore, "viewShowAllState", false)
        tryCompare(DirListStore, "refreshing", false, 10000)
        checkNamed(sceneRoot(), "main window, recycle bin")
    }

    function test_3_transfersPage() {
        Bridge.control("/_emulator/fault?path=/rest/2.0/pcs/file&mode=throttle&rate=65536&count=0")
        openMainWindow()
        AppActions.downloadFile("/Downloads/setup.exe", Bridge.freshFolderUrl("names-small"), "setup.exe")
        tryVerify(function() { return DownloadStore.completedModel.length > 0 }, 30000, "the small file is finished")
        AppActions.downloadFile("/Downloads/big-download.bin", Bridge.freshFolderUrl("names-big"), "big-download.bin")
        tryVerify(function() { return DownloadStore.downloadingModel.length > 0 }, 10000, "the big file runs")
        click(waitShown(function(item) {
            return item.action !== undefined && item.action !== null && item.action.iconName === "file/cloud_download"
        }, "the transfers button"), "the transfers button")
        waitShown(byObjectName("downloadViewPage"), "transfers page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
        AppActions.showDownloadingComponent()
        waitShown(function(item) { return item.objectName.indexOf("taskRow_") === 0 }, "a running row", null, 10000)
        checkNamed(sceneRoot(), "transfers page, running")
        AppActions.showCompletedComponent()
        waitShown(function(item) { return item.objectName.indexOf("completedRow_") === 0 }, "a finished row", null, 10000)
        checkNamed(sceneRoot(), "transfers page, finished")
    }
}
