import QtQuick 2.12
import QtTest 1.2
import "qrc:/Component"

TestCase {
    id: testCase
    name: "PullToRefresh"
    when: windowShown
    visible: true
    width: 300
    height: 400

    Component {
        id: listComponent
        ListView {
            id: list
            property alias pull: pull
            // Plays the store: a refresh request makes it busy until the test says so.
            property bool storeRefreshing: false
            property int refreshRequests: 0
            width: 300
            height: 400
            clip: true
            model: 60
            delegate: Rectangle { width: 300; height: 40; color: index % 2 ? "#eee" : "#ddd" }

            PullToRefresh {
                id: pull
                refreshing: list.storeRefreshing
                onRefresh: {
                    list.refreshRequests++
                    list.storeRefreshing = true
                }
            }
        }
    }

    function pullDown(list, distance) {
        var x = list.width / 2
        var y = 20
        mousePress(list, x, y)
        var steps = 12
        for (var i = 1; i <= steps; ++i)
            mouseMove(list, x, y + distance * i / steps, 16, Qt.LeftButton)
        return { x: x, y: y + distance }
    }

    function test_pull_data() {
        return [
            { tag: "short pull does nothing", distance: 40, refresh: false },
            { tag: "pull past the threshold refreshes", distance: 200, refresh: true }
        ]
    }

    // Every transition and animation of the indicator has ended, so what the
    // state says now is what stays.
    function settled(pull) {
        var animations = []
        for (var i = 0; i < pull.transitions.length; ++i)
            animations.push(pull.transitions[i])
        for (var j = 0; j < pull.resources.length; ++j) {
            var r = pull.resources[j]
            if (r.running !== undefined && r.duration !== undefined)
                animations.push(r)
        }
        for (var k = 0; k < animations.length; ++k) {
            if (animations[k].running)
                return false
        }
        return true
    }

    function test_pull(data) {
        var list = createTemporaryObject(listComponent, testCase)
        waitForRendering(list)
        compare(list.pull.state, "idle")
        compare(list.pull.target, list)

        var end = pullDown(list, data.distance)
        compare(list.pull.state, data.refresh ? "ready-to-refresh" : "idle")
        compare(list.pull.releaseToRefresh, data.refresh)
        mouseRelease(list, end.x, end.y)

        if (!data.refresh) {
            tryCompare(list, "contentY", list.originY)
            compare(list.refreshRequests, 0)
            compare(list.pull.state, "idle")
            return
        }
        tryCompare(list.pull, "state", "refreshing")
        tryCompare(list, "refreshRequests", 1)
        tryCompare(list, "topMargin", list.pull.height)
        // The indicator stays while the store is busy ...
        tryVerify(function() { return settled(list.pull) }, 5000, "the indicator has come to rest")
        compare(list.pull.state, "refreshing")
        compare(list.refreshRequests, 1)
        // ... and goes when it is done.
        list.storeRefreshing = false
        tryCompare(list.pull, "state", "idle")
        tryCompare(list, "topMargin", 0)
    }

    function test_refreshStartedElsewhere_data() {
        return [
            { tag: "list at its top shows the indicator", scrolled: false },
            { tag: "scrolled list shows nothing", scrolled: true }
        ]
    }

    function test_refreshStartedElsewhere(data) {
        var list = createTemporaryObject(listComponent, testCase)
        waitForRendering(list)
        if (data.scrolled)
            list.contentY = 600
        list.storeRefreshing = true
        if (data.scrolled) {
            tryVerify(function() { return settled(list.pull) }, 5000, "the indicator has come to rest")
            verify(list.pull.state !== "refreshing")
            compare(list.topMargin, 0)
            compare(list.contentY, 600)
        } else {
            tryCompare(list.pull, "state", "refreshing")
            compare(list.topMargin, list.pull.height)
            // The content moves down to reveal the indicator.
            tryCompare(list, "contentY", list.originY - list.pull.height)
            verify(list.pull.y >= 0)
        }
        list.storeRefreshing = false
        tryCompare(list, "topMargin", 0)
        compare(list.refreshRequests, 0)
    }

    function test_disabled() {
        var list = createTemporaryObject(listComponent, testCase)
        list.pull.enabled = false
        compare(list.pull.state, "disabled")
        list.storeRefreshing = true
        tryVerify(function() { return settled(list.pull) }, 5000, "the indicator has come to rest")
        compare(list.pull.state, "disabled")
        compare(list.topMargin, 0)
    }
}
