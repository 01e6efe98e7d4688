import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0

TestCase {
    id: testCase
    name: "Filter"

    property var hits: []

    AppListener {
        id: listener
        Filter {
            type: "showDir"
            onDispatched: testCase.hits.push("showDir:" + message.dir)
        }
        Filter {
            types: ["pubShare", "privShare"]
            onDispatched: testCase.hits.push(type + ":" + message.fsid)
        }
    }

    // Like a store worker: a plain object whose `dispatched` signal is fed by
    // someone else; filters placed in it react to that signal.
    WorkerStandIn {
        id: worker
        Filter {
            type: "fileRename"
            onDispatched: testCase.hits.push("worker:" + message.path + "->" + message.newName)
        }
    }

    AppListener {
        id: adapter
        onDispatched: worker.dispatched(type, message)
    }

    function init() {
        hits = []
        listener.enabled = true
    }

    function test_routing_data() {
        return [
            { tag: "single type", type: "showDir", message: { dir: "/music" }, expected: ["showDir:/music"] },
            { tag: "one of several types", type: "privShare", message: { fsid: "42" }, expected: ["privShare:42"] },
            { tag: "other type ignored", type: "showRootDir", message: {}, expected: [] },
            { tag: "through a worker", type: "fileRename", message: { path: "/a.txt", newName: "b.txt" },
              expected: ["worker:/a.txt->b.txt"] }
        ]
    }

    function test_routing(data) {
        AppDispatcher.dispatch(data.type, data.message)
        compare(hits, data.expected)
    }

    function test_disabledListenerSilencesFilters() {
        listener.enabled = false
        AppDispatcher.dispatch("showDir", { dir: "/x" })
        compare(hits, [])
    }

    function test_nestedMessageSurvivesWorker() {
        var seen = null
        var handler = function(type, message) { seen = message }
        worker.dispatched.connect(handler)
        AppDispatcher.dispatch("fileRename", { path: "/p", newName: "n", extra: { list: [1, 2] } })
        worker.dispatched.disconnect(handler)
        compare(hits, ["worker:/p->n"])
        compare(seen.extra.list.length, 2)
    }
}
