import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// Measures the main window with a folder of 10,000 entries: the time from the
// listing reply (the store's new list) to the first frame that shows it, and
// the frame times while the list scrolls from top to bottom. Prints figures;
// asserts nothing about speed (bench/bigfolder/run.sh).
TestCase {
    id: bench
    name: "BigFolder"
    when: windowShown

    property var window: null
    property int entries: 10000
    property var frameTimes: []
    property bool recording: false
    property real listedAt: 0
    property real drawnAt: 0

    Connections {
        target: bench.window
        function onFrameSwapped() {
            var now = Date.now()
            if (bench.recording)
                bench.frameTimes.push(now)
            if (bench.listedAt > 0 && bench.drawnAt === 0)
                bench.drawnAt = now
        }
    }

    Connections {
        target: DirListStore
        function onDirlistModelChanged() {
            if (DirListStore.dirlistModel && DirListStore.dirlistModel.length === bench.entries && bench.listedAt === 0)
                bench.listedAt = Date.now()
        }
    }

    function percentile(sorted, p) {
        return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))]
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
        var gaps = []
        for (var f = 1; f < frameTimes.length; ++f)
            gaps.push(frameTimes[f] - frameTimes[f - 1])
        gaps.sort(function(a, b) { return a - b })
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
        waitForRendering(window.contentItem)

        var runs = []
        for (var run = 0; run < 5; ++run) {
            AppActions.showDir("/")
            tryVerify(function() { return DirListStore.currentPath === "/" && !DirListStore.refreshing }, 20000)
            waitForRendering(window.contentItem)
            listedAt = 0
            drawnAt = 0
            var asked = Date.now()
            AppActions.showDir("/zz-big")
            tryVerify(function() { return drawnAt > 0 }, 60000, "the big folder is drawn")
            runs.push({ reply: listedAt - asked, drawn: drawnAt - listedAt })
        }
        var drawn = runs.map(function(r) { return r.drawn }).sort(function(a, b) { return a - b })
        var total = runs.map(function(r) { return r.reply + r.drawn }).sort(function(a, b) { return a - b })
        console.log("BENCH big folder of " + entries + ": reply->drawn median " + percentile(drawn, 0.5)
                    + " ms (min " + drawn[0] + ", max " + drawn[drawn.length - 1] + "); click->drawn median "
                    + percentile(total, 0.5) + " ms")

        var list = window.mainPage.contentLoader.item.listView
        scroll(list, 60, 60000, "fast flick (60 px per step)")
        scroll(list, 1332, list.contentHeight - list.height, "scroll bar dragged top to bottom (1/600 per step)")
        window.listening = false
        window.destroy()
        Emulator.removeTree("/zz-big")
    }
}
