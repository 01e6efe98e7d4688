import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// The base of the tests that drive the real main window against the emulator
// (not a test file itself): opening the window, finding its parts by object
// name, the actions dispatched and the listings the emulator answered.
TestCase {
    id: testCase
    when: windowShown
    visible: true

    property var window: null
    property var page: null
    // Every action dispatched since the test began (init() may clear it),
    // oldest first.
    property var actions: []

    AppListener {
        onDispatched: testCase.actions.push({ type: type, message: message })
    }

    function actionsOf(type) {
        var found = []
        for (var i = 0; i < actions.length; ++i) {
            if (actions[i].type === type)
                found.push(actions[i].message)
        }
        return found
    }

    // A new main window, shown and drawn once.
    function openMainWindow() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        // The designed size: the offscreen screen of the tests is only 800 × 600,
        // which the window would otherwise shrink to.
        var created = component.createObject(null, { width: 1024, height: 768 })
        verify(created)
        tryCompare(created, "visible", true)
        waitForRendering(created.contentItem)
        return created
    }

    // The item named `name` under `root` (the window by default), shown or not.
    function item(name, root) {
        var found = null
        tryVerify(function() { found = Util.find(root ? root : window.contentItem, name); return found !== null },
                  5000, name)
        return found
    }

    // The same, once it is shown and has a width.
    function shownItem(name, root) {
        var found = null
        tryVerify(function() {
            found = Util.find(root ? root : window.contentItem, name)
            return found !== null && found.visible && found.width > 0
        }, 5000, name + " shown")
        return found
    }

    // Depth first through an item tree for the first item `accept` takes.
    function findIn(root, accept) {
        if (!root)
            return null
        if (accept(root))
            return root
        var kids = root.children || []
        for (var i = 0; i < kids.length; ++i) {
            var hit = findIn(kids[i], accept)
            if (hit)
                return hit
        }
        return null
    }

    // Waits until `path` got a request and the folder store is idle again.
    function waitForListing(path) {
        tryVerify(function() { return Util.exactly(path).length > 0 }, 10000, "no request for " + path)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }
}
