import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// A test case that opens the real main window and finds its parts the way a
// user does: by the texts and icons on the screen.
TestCase {
    id: testCase

    property var window: null
    // Every action dispatched since the last clearActions(), oldest first.
    property var actions: []

    when: windowShown

    AppListener {
        onDispatched: testCase.actions.push({ type: type, message: message })
    }

    function clearActions() {
        actions = []
    }

    function actionsOf(type) {
        var found = []
        for (var i = 0; i < actions.length; ++i) {
            if (actions[i].type === type)
                found.push(actions[i].message)
        }
        return found
    }

    function openMainWindow() {
        verify(Bridge.ready, Bridge.errorString)
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        // The designed size: the offscreen screen of the tests is only 800 × 600,
        // which the window would otherwise shrink to.
        window = component.createObject(null, { width: 1024, height: 768 })
        verify(window)
        tryVerify(function() { return window.visible })
        activateMainWindow()
        waitForListing()
    }

    // Keys go to the active window; on a real display that is not always the
    // one just opened.
    function activateMainWindow() {
        window.requestActivate()
        tryVerify(function() { return window.active }, 5000, "the main window is active")
    }

    function pressEscape() {
        activateMainWindow()
        keyClick(Qt.Key_Escape)
    }

    function closeMainWindow() {
        if (!window)
            return
        Bridge.destroyWindow(window)
        window = null
    }

    function waitForListing() {
        tryVerify(function() { return !DirListStore.refreshing && DirListStore.dirlistModel
                                      && DirListStore.dirlistModel.length > 0 }, 10000,
                  "the listing arrives")
    }

    // The whole scene, popups included.
    function sceneRoot() {
        var item = window.contentItem
        while (item.parent)
            item = item.parent
        return item
    }

    function isShown(item) {
        if (!item.visible || item.opacity === 0)
            return false
        for (var p = item.parent; p; p = p.parent) {
            if (!p.visible || p.opacity === 0)
                return false
        }
        return true
    }

    function findAll(root, predicate, onlyShown) {
        var found = []
        var queue = [root]
        while (queue.length > 0) {
            var item = queue.shift()
            if (!item)
                continue
            if (predicate(item) && (!onlyShown || isShown(item)))
                found.push(item)
            var kids = item.children
            if (kids) {
                for (var i = 0; i < kids.length; ++i)
                    queue.push(kids[i])
            }
        }
        return found
    }

    // Shown or not (an item faded out is still there).
    function findAny(root, predicate) {
        var found = findAll(root, predicate, false)
        return found.length > 0 ? found[0] : null
    }

    // A press on an empty spot of the window: the page's title.
    function clickAside() {
        var title = shown(function(item) { return item.text === "Ombrel" && item.style === "title" })
        verify(title, "the page title")
        mouseClick(title, 2, title.height / 2)
    }

    function find(root, predicate) {
        var found = findAll(root, predicate, true)
        return found.length > 0 ? found[0] : null
    }

    function byObjectName(name) {
        return function(item) { return item.objectName === name }
    }

    function byText(text) {
        return function(item) { return item.text === text }
    }

    function byIcon(iconName) {
        return function(item) { return item.iconName === iconName && item.clicked !== undefined }
    }

    function shown(predicate, root) {
        return find(root ? root : sceneRoot(), predicate)
    }

    function waitShown(predicate, message, root, timeout) {
        var item = null
        tryVerify(function() { item = shown(predicate, root); return item !== null },
                  timeout ? timeout : 5000, message)
        return item
    }

    function click(item, message) {
        verify(item, message)
        verify(isShown(item), message + " is shown")
        waitOpened(item, message)
        waitPageSettled(message)
        mouseClick(item)
    }

    // The rows move while the path bar grows or shrinks and while a grid lays
    // out its cards: a click aimed at one then lands on another.
    function waitPageSettled(message) {
        var page = window ? window.mainPage : null
        if (!page)
            return
        tryVerify(function() {
            return page.headerLoader.height === (page.__showHeader ? 48 : 0)
                   && !viewBusy(findAny(page, byObjectName("fileList")))
                   && !viewBusy(findAny(page, byObjectName("fileGrid")))
        }, 5000, message + ": the page has settled")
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

    // Menus and cards open with an animation; on a busy machine a click aimed at
    // an entry that is still moving lands on its neighbour. A popup is `opened`
    // once its enter transition has finished.
    function waitOpened(item, message) {
        var popups = popupsHolding(item)
        for (var i = 0; i < popups.length; ++i) {
            var popup = popups[i]
            tryVerify(function() { return popup.opened }, 5000, message + ": its popup has opened")
        }
    }

    function isPopup(object) {
        return object && object.opened !== undefined && object.closePolicy !== undefined
               && object.contentItem !== undefined
    }

    // Every popup of the window (they are the non-visual children of the item
    // that declares them).
    function allPopups() {
        var found = []
        var queue = [sceneRoot()]
        while (queue.length > 0) {
            var item = queue.shift()
            if (!item)
                continue
            var resources = item.resources
            if (resources) {
                for (var r = 0; r < resources.length; ++r) {
                    if (isPopup(resources[r]) && found.indexOf(resources[r]) < 0)
                        found.push(resources[r])
                }
            }
            var kids = item.children
            if (kids) {
                for (var i = 0; i < kids.length; ++i)
                    queue.push(kids[i])
            }
        }
        return found
    }

    function popupsHolding(item) {
        var holding = []
        var popups = allPopups()
        for (var p = item; p; p = p.parent) {
            for (var i = 0; i < popups.length; ++i) {
                if (popups[i].contentItem === p)
                    holding.push(popups[i])
            }
        }
        return holding
    }

    // The action bar button of the current page named `name`.
    function actionButton(name) {
        return waitShown(function(item) { return item.action !== undefined && item.action !== null
                                                 && item.action.name === name }, "action " + name)
    }

    // A row of the file list, the search results or the share records.
    function rowWithText(text, root) {
        return waitShown(function(item) { return item.text === text && item.showDivider !== undefined },
                         "row " + text, root)
    }

    function buttonIn(row, iconName) {
        return find(row, byIcon(iconName))
    }

    function sidebarEntry(text) {
        return waitShown(function(item) { return item.text === text && item.showDivider !== undefined },
                         "sidebar entry " + text)
    }

    // Sends what the folder chooser sends once the user picks `folderUrl`.
    function answerFolderQuestion(folderUrl) {
        var asked = actionsOf("askToSelectDownloadPath")
        verify(asked.length > 0, "the folder question was asked")
        var question = asked[asked.length - 1]
        AppActions.downloadFile(question.file, folderUrl, question.saveName)
        return question
    }

    function screenshot(name) {
        if (!Bridge.screenshotsWanted)
            return
        wait(600) // fades and springs settle into a typical frame
        Bridge.screenshot(window, name)
    }
}
