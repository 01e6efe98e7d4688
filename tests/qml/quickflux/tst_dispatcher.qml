import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0

TestCase {
    id: testCase
    name: "AppDispatcher"

    property var log: []
    // type -> type dispatched by that listener while it handles the action
    property var firstReacts: ({})
    property var secondReacts: ({})

    AppListener {
        id: first
        onDispatched: {
            testCase.log.push("first:" + type + (message.from ? "<" + message.from : ""))
            if (testCase.firstReacts[type] !== undefined)
                AppDispatcher.dispatch(testCase.firstReacts[type], { from: "first" })
        }
    }

    AppListener {
        id: second
        onDispatched: {
            testCase.log.push("second:" + type + (message.from ? "<" + message.from : ""))
            if (testCase.secondReacts[type] !== undefined)
                AppDispatcher.dispatch(testCase.secondReacts[type], { from: "second" })
        }
    }

    Component {
        id: lateListener
        AppListener {
            property var seen: []
            onDispatched: seen.push(type)
            Component.onDestruction: testCase.destroyedListeners += 1
        }
    }

    property int destroyedListeners: 0

    function init() {
        log = []
        firstReacts = {}
        secondReacts = {}
        first.enabled = true
        second.enabled = true
    }

    function test_order_data() {
        return [
            { tag: "one action", first: {}, second: {},
              expected: ["first:a", "second:a"] },
            // Without the queue the second listener would see b before a.
            { tag: "dispatched during delivery waits", first: { "a": "b" }, second: {},
              expected: ["first:a", "second:a", "first:b<first", "second:b<first"] },
            { tag: "chain of nested actions", first: { "a": "b", "b": "c" }, second: {},
              expected: ["first:a", "second:a", "first:b<first", "second:b<first",
                         "first:c<first", "second:c<first"] },
            { tag: "two listeners dispatch in one delivery", first: { "a": "b" }, second: { "a": "c" },
              expected: ["first:a", "second:a", "first:b<first", "second:b<first",
                         "first:c<second", "second:c<second"] }
        ]
    }

    function test_order(data) {
        firstReacts = data.first
        secondReacts = data.second
        AppDispatcher.dispatch("a")
        compare(log, data.expected)
        verify(!AppDispatcher.dispatching)
    }

    function test_missingMessageIsEmptyObject() {
        var received = null
        var handler = function(type, message) { received = message }
        AppDispatcher.dispatched.connect(handler)
        AppDispatcher.dispatch("noMessage")
        AppDispatcher.dispatched.disconnect(handler)
        verify(received !== null && typeof received === "object")
        compare(Object.keys(received).length, 0)
    }

    function test_disabledListenerSeesNothing() {
        second.enabled = false
        AppDispatcher.dispatch("a")
        compare(log, ["first:a"])
        second.enabled = true
        AppDispatcher.dispatch("b")
        compare(log, ["first:a", "first:b", "second:b"])
    }

    function test_listenerAddedDuringDeliveryStartsWithNextAction() {
        var created = null
        var handler = function(type) {
            if (type === "create")
                created = createTemporaryObject(lateListener, testCase)
        }
        AppDispatcher.dispatched.connect(handler)
        // `create` builds the listener after every receiver had it; `after` follows.
        AppDispatcher.dispatch("create")
        AppDispatcher.dispatch("after")
        AppDispatcher.dispatched.disconnect(handler)
        verify(created !== null)
        compare(created.seen, ["after"])
    }

    function test_destroyedListenerIsSkipped() {
        var listener = lateListener.createObject(testCase)
        AppDispatcher.dispatch("x")
        compare(listener.seen, ["x"])
        var before = destroyedListeners
        listener.destroy()
        tryCompare(testCase, "destroyedListeners", before + 1)
        AppDispatcher.dispatch("y")
        compare(log.slice(-2), ["first:y", "second:y"])
    }
}
