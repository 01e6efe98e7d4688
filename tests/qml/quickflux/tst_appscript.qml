import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0

TestCase {
    id: testCase
    name: "AppScript"

    // Stands in for a question dialog.
    QtObject {
        id: question
        property bool shown: false
        signal accepted()
        signal rejected()
        signal answered(string text, int code)
    }

    property var done: []

    AppListener {
        Filter {
            type: "fileDelete"
            onDispatched: testCase.done.push(message.path)
        }
    }

    AppScript {
        id: askToDelete
        runWhen: "askToDelete"
        script: {
            question.shown = true
            once(question.accepted, function() {
                AppDispatcher.dispatch("fileDelete", { path: message.path })
                exit(0)
            })
            once(question.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: withArguments
        runWhen: "askText"
        property var got: []
        script: {
            once(question.answered, function(text, code) {
                withArguments.got = [text, code]
            })
        }
    }

    AppScript {
        id: noWait
        runWhen: "noWait"
        property int runs: 0
        script: { noWait.runs++ }
    }

    SignalSpy { id: finishedSpy; target: askToDelete; signalName: "finished" }
    SignalSpy { id: startedSpy; target: askToDelete; signalName: "started" }

    function init() {
        done = []
        question.shown = false
        finishedSpy.clear()
        startedSpy.clear()
    }

    function cleanup() {
        askToDelete.exit(0)
        withArguments.exit(0)
    }

    function test_answer_data() {
        return [
            { tag: "accepted", answer: "accepted", code: 0, done: ["/doc/a.txt"] },
            { tag: "rejected", answer: "rejected", code: 1, done: [] }
        ]
    }

    function test_answer(data) {
        AppDispatcher.dispatch("askToDelete", { path: "/doc/a.txt" })
        verify(question.shown)
        verify(askToDelete.running)
        compare(startedSpy.count, 1)
        compare(done, [])

        question[data.answer]()
        compare(done, data.done)
        verify(!askToDelete.running)
        compare(finishedSpy.count, 1)
        compare(finishedSpy.signalArguments[0][0], data.code)

        // The run is over: neither answer reaches it any more.
        question.accepted()
        question.rejected()
        compare(done, data.done)
        compare(finishedSpy.count, 1)
    }

    function test_secondStartEndsTheFirst() {
        AppDispatcher.dispatch("askToDelete", { path: "/first" })
        AppDispatcher.dispatch("askToDelete", { path: "/second" })
        compare(startedSpy.count, 2)
        compare(finishedSpy.count, 1)
        compare(finishedSpy.signalArguments[0][0], -1)
        verify(askToDelete.running)
        compare(askToDelete.message.path, "/second")

        question.accepted()
        // One answer, one action: the first run's callback was dropped.
        compare(done, ["/second"])
        compare(finishedSpy.count, 2)
    }

    function test_onceReceivesSignalArguments() {
        AppDispatcher.dispatch("askText")
        question.answered("new-name.txt", 7)
        compare(withArguments.got, ["new-name.txt", 7])
        verify(!withArguments.running) // nothing left to wait for
    }

    function test_runWithoutWaitingEndsAtOnce() {
        var before = noWait.runs
        AppDispatcher.dispatch("noWait")
        compare(noWait.runs, before + 1)
        verify(!noWait.running)
    }

    function test_runDirectly() {
        askToDelete.run({ path: "/direct" })
        verify(askToDelete.running)
        question.accepted()
        compare(done, ["/direct"])
    }
}
