import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// Measures the main window with a folder of 50,000 entries. Prints figures;
// asserts nothing about speed (bench/bigfolder/run.sh).
//  - Opening the folder (five times): the time from the click and from the
//    store's new list (the reply read, off the interface thread) to the first
//    frame that shows rows, and the frame gaps from the click until every row
//    is in the model. A small item turns all the while, so the window draws
//    every frame it can: a gap is the time the interface thread was held.
//  - Memory: the process's VmRSS before the first listing and after each of
//    three listings of the folder in a row, once the replaced list is gone.
//  - Scrolling: frame gaps while the list moves.
TestCase {
    id: bench
    name: "BigFolder"
    when: windowShown

    property var window: null
    property int entries: 50000
    property var frameTimes: []
    property bool recording: false
    property real listedAt: 0
    property real rowsAt: 0
    property real filledAt: 0
    // Turns of the interface thread's event loop while recording: a gap
    // between two is the time that thread was held, whatever the renderer did.
    property var ticks: []

    Timer {
        interval: 5
        repeat: true
        running: bench.recording
        onTriggered: bench.ticks.push(Date.now())
    }

    Connections {
        target: bench.window
        function onFrameSwapped() {
            var now = Date.now()
            if (bench.recording)
                bench.frameTimes.push(now)
            if (bench.listedAt > 0 && bench.rowsAt === 0)
                bench.rowsAt = now
        }
    }

    Connections {
        target: DirListStore
        function onRefreshingChanged() {
            var model = DirListStore.dirlistModel
            if (!DirListStore.refreshing && model && model.total === bench.entries && bench.listedAt === 0)
                bench.listedAt = Date.now()
        }
    }

    Connections {
        target: DirListStore.dirlistModel
        function onCountChanged() {
            var model = DirListStore.dirlistModel
            if (model.count === bench.entries && bench.filledAt === 0)
                bench.filledAt = Date.now()
        }
    }

    function percentile(sorted, p) {
        return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))]
    }

    function gapsOf(times) {
        var gaps = []
        for (var f = 1; f < times.length; ++f)
            gaps.push(times[f] - times[f - 1])
        gaps.sort(function(a, b) { return a - b })
        return gaps
    }

    // The process's resident memory in MiB (needs QML_XHR_ALLOW_FILE_READ=1).
    function rssMiB() {
        var request = new XMLHttpRequest()
        request.open("GET", "file:///proc/self/status", false)
        request.send(null)
        var match = /VmRSS:\s+(\d+) kB/.exec(request.responseText)
        return match ? Math.round(Number(match[1]) / 1024 * 10) / 10 : -1
    }

    // Lets the event loop run (the replaced list is released a slice per turn).
    function settleFor(ms) {
        var until = Date.now() + ms
        while (Date.now() < until)
            wait(50)
    }

    function openBigFolder() {
        AppActions.showDir("/")
        tryVerify(function() { return DirListStore.currentPath === "/" && !DirListStore.refreshing }, 60000)
        waitForRendering(window.contentItem)
        listedAt = 0
        rowsAt = 0
        filledAt = 0
        frameTimes = []
        ticks = []
        recording = true
        var asked = Date.now()
        AppActions.showDir("/zz-big")
        tryVerify(function() { return rowsAt > 0 && filledAt > 0 }, 120000,
                  "the big folder is in (failed: " + DirListStore.listingFailed + ", timed out: "
                  + DirListStore.listingTimedOut + ", rows: " + DirListStore.dirlistModel.count + ")")
        settleFor(300)
        recording = false
        var gaps = gapsOf(frameTimes)
        var held = gapsOf(ticks)
        return { click: rowsAt - asked, listed: rowsAt - listedAt, filled: filledAt - asked,
                 maxGap: gaps[gaps.length - 1], over50: gaps.filter(function(g) { return g > 50 }).length,
                 maxHeld: held[held.length - 1], heldOver50: held.filter(function(g) { return g > 50 }).length,
                 frames: frameTimes.length }
    }

    // Moves the list by `step` px per turn of the event loop (~8 ms) over
    // `distance` px and prints the gaps between the frames drawn meanwhile.
    function scroll(list, step, distance, what) {
        list.contentY = 0
        waitForRendering(window.contentItem)
        frameTimes = []
        recording = true
        for (var y = step; y <= distance; y += step) {
            list.contentY = y
            wait(8)
        }
        recording = false
        var gaps = gapsOf(frameTimes)
        var over = gaps.filter(function(g) { return g > 100 }).length
        console.log("BENCH " + what + ", " + Math.round(distance) + " px: " + frameTimes.length
                    + " frames, gap median " + percentile(gaps, 0.5) + " ms, 99th percentile "
                    + percentile(gaps, 0.99) + " ms, max " + gaps[gaps.length - 1] + " ms, over 100 ms: " + over)
    }

    function test_bigFolder() {
        verify(Emulator.ready, Emulator.errorString)
        Emulator.removeTree("/zz-big")
        for (var i = 0; i < entries; ++i)
            verify(Emulator.writeFile("/zz-big/file-" + ("0000" + i).slice(-5) + ".txt", 10))
        var component = Qt.createComponent("qrc:/main.qml")
        window = component.createObject(null, { width: 1024, height: 768 })
        tryCompare(window, "visible", true)
        tryCompare(DirListStore, "refreshing", false, 20000)
        // Keeps the window drawing: every frame it misses shows as a gap.
        var spinner = Qt.createQmlObject('import QtQuick 2.12; Rectangle { width: 8; height: 8; color: "red";'
                                         + ' RotationAnimation on rotation { from: 0; to: 360; duration: 1000;'
                                         + ' loops: Animation.Infinite } }', window.contentItem)
        waitForRendering(window.contentItem)
        settleFor(500)

        var before = rssMiB()
        var rss = []
        var runs = []
        for (var run = 0; run < 5; ++run) {
            runs.push(openBigFolder())
            if (run < 3) {
                // The replaced list is released over a few turns; then measure.
                settleFor(2000)
                rss.push(rssMiB())
            }
        }
        function stat(key) {
            var v = runs.map(function(r) { return r[key] }).sort(function(a, b) { return a - b })
            return "median " + percentile(v, 0.5) + " ms (min " + v[0] + ", max " + v[v.length - 1] + ")"
        }
        console.log("BENCH big folder of " + entries + ": list read -> first rows drawn " + stat("listed"))
        console.log("BENCH big folder of " + entries + ": click -> first rows drawn " + stat("click"))
        console.log("BENCH big folder of " + entries + ": click -> every row in the model " + stat("filled"))
        console.log("BENCH big folder of " + entries + ": longest frame gap from click to all rows, per run: "
                    + runs.map(function(r) { return r.maxGap }).join(", ") + " ms; gaps over 50 ms per run: "
                    + runs.map(function(r) { return r.over50 }).join(", "))
        console.log("BENCH big folder of " + entries + ": longest hold of the interface thread from click to all rows,"
                    + " per run: " + runs.map(function(r) { return r.maxHeld }).join(", ") + " ms; holds over 50 ms per run: "
                    + runs.map(function(r) { return r.heldOver50 }).join(", "))
        console.log("BENCH VmRSS before " + before + " MiB; after listing 1, 2, 3: " + rss.join(", ")
                    + " MiB; listing 3 / listing 1 = " + Math.round(rss[2] / rss[0] * 100) / 100
                    + "; per entry about " + Math.round((rss[0] - before) * 1024 * 1024 / entries) + " bytes")

        var list = window.mainPage.contentLoader.item.listView
        scroll(list, 60, 60000, "fast flick (60 px per step)")
        scroll(list, Math.round((list.contentHeight - list.height) / 600), list.contentHeight - list.height,
               "scroll bar dragged top to bottom (1/600 per step)")
        spinner.destroy()
        window.listening = false
        window.destroy()
        Emulator.removeTree("/zz-big")
    }
}
