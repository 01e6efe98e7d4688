import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0

TestCase {
    id: testCase
    name: "KeyTableAndActionCreator"

    KeyTable {
        id: types
        property string showRootDir
        property string showDir
        property string preset: "customName"
        property int notAString: 3
    }

    ActionCreator {
        id: actions
        property string someValue: "x"
        signal showRootDir()
        signal refreshCurrentView()
        signal withArgument(string ignored)

        function showDir(dir) {
            AppDispatcher.dispatch(types.showDir, { dir: dir })
        }
    }

    property var seen: []

    AppListener {
        onDispatched: testCase.seen.push({ type: type, keys: Object.keys(message) })
    }

    function init() {
        seen = []
    }

    function test_keyTable_data() {
        return [
            { tag: "unassigned takes its name", key: "showRootDir", value: "showRootDir" },
            { tag: "second key", key: "showDir", value: "showDir" },
            { tag: "assigned keeps its value", key: "preset", value: "customName" },
            { tag: "non-string untouched", key: "notAString", value: 3 }
        ]
    }

    function test_keyTable(data) {
        compare(types[data.key], data.value)
    }

    function test_signalsDispatch_data() {
        return [
            { tag: "showRootDir", fire: function() { actions.showRootDir() }, type: "showRootDir", keys: [] },
            { tag: "refreshCurrentView", fire: function() { actions.refreshCurrentView() }, type: "refreshCurrentView", keys: [] },
            { tag: "signal arguments are not the message", fire: function() { actions.withArgument("a") }, type: "withArgument", keys: [] },
            { tag: "function dispatches its own message", fire: function() { actions.showDir("/a") }, type: "showDir", keys: ["dir"] }
        ]
    }

    function test_signalsDispatch(data) {
        data.fire()
        compare(seen.length, 1)
        compare(seen[0].type, data.type)
        compare(seen[0].keys, data.keys)
    }

    function test_propertyChangeIsNoAction() {
        actions.someValue = "y"
        compare(seen.length, 0)
    }
}
