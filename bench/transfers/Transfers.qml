import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// The transfers page with 500 downloads (three running, slowed down by the
// emulator, the others queued): the time to add them, the frame gaps while
// the list scrolls, and the CPU time of the program while nothing changes but
// the running ones' progress. Prints figures; asserts nothing about speed
// (bench/transfers/run.sh).
TestCase {
    id: bench
    name: "Transfers"
    when: windowShown

    property var window: null
    property int tasks: 500
    property var frameTimes: []
    property bool recording: false

    Connections {
        target: bench.window
        function onFrameSwapped() {
            if (bench.recording)
                bench.frameTimes.push(Date.now())
        }
    }

    function percentile(sorted, p) {
        return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))]
    }

    // User and system CPU time of this process, in seconds.
    function cpuSeconds() {
        var request = new XMLHttpRequest()
        request.open("GET", "file:///proc/self/stat", false)
        request.send(null)
        var fields = request.responseText.substring(request.responseText.lastIndexOf(")") + 2).split(" ")
        // utime and stime are the 14th and 15th fields of the line (clock ticks of 1/100 s).
        return (Number(fields[11]) + Number(fields[12])) / 100
    }

    // Positions count from the list's origin, which moves while rows of
    // another height than the estimate are made (as a scroll bar does).
    function scroll(list, step, distance, what) {
        list.positionViewAtBeginning()
        waitForRendering(window.contentItem)
        frameTimes = []
        recording = true
        for (var y = step; y <= distance; y += step) {
            list.contentY = list.originY + y
            wait(8)
        }
        for (y = distance; y >= 0; y -= step) {
            list.contentY = list.originY + y
            wait(8)
        }
        recording = false
        var gaps = []
        for (var f = 1; f < frameTimes.length; ++f)
            gaps.push(frameTimes[f] - frameTimes[f - 1])
        gaps.sort(function(a, b) { return a - b })
        var over = gaps.filter(function(g) { return g > 50 }).length
        console.log("BENCH " + what + ", " + Math.round(distance) + " px down and up: " + frameTimes.length
                    + " frames, gap median " + percentile(gaps, 0.5) + " ms, 99th percentile "
                    + percentile(gaps, 0.99) + " ms, max " + gaps[gaps.length - 1] + " ms, over 50 ms: " + over)
    }

    function test_transfers() {
        verify(Emulator.ready, Emulator.errorString)
        // Three run at a crawl for the whole benchmark.
        Emulator.control("/_emulator/fault?path=/rest/2.0/pcs/file&mode=throttle&rate=2048&count=0")
        var component = Qt.createComponent("qrc:/main.qml")
        window = component.createObject(null, { width: 1024, height: 768 })
        tryCompare(window, "visible", true)
        tryCompare(DirListStore, "refreshing", false, 20000)
        AppActions.changeDownloadSetting("maxActiveDownloads", 3)
        waitForRendering(window.contentItem)

        var folder = Emulator.scratchFolderUrl("transfers-bench")
        var started = Date.now()
        for (var i = 0; i < tasks; ++i)
            AppActions.downloadFile("/Downloads/big-download.bin", folder, "copy-" + ("00" + i).slice(-3) + ".bin")
        var added = Date.now()
        tryVerify(function() { return DownloadStore.transfers.count === tasks }, 10000)
        console.log("BENCH " + tasks + " downloads added in " + (added - started) + " ms ("
                    + DownloadStore.runningCount + " running, " + DownloadStore.queuedCount + " queued)")

        AppActions.showDownloadPage(window.pageStack)
        tryVerify(function() { return !window.pageStack.busy }, 5000)
        var view = null
        tryVerify(function() {
            view = window.pageStack.currentItem ? findChild(window.pageStack.currentItem, "downloadingTaskList") : null
            return view !== null && view.count === tasks
        }, 10000, "the list of " + tasks)
        waitForRendering(window.contentItem)
        scroll(view, 40, view.contentHeight - view.height, "flick (40 px per step)")
        scroll(view, Math.round((view.contentHeight - view.height) / 200), view.contentHeight - view.height,
               "scroll bar dragged (1/200 per step)")

        // Only progress changes now (the page shown, the list at rest).
        view.positionViewAtBeginning()
        waitForRendering(window.contentItem)
        frameTimes = []
        recording = true
        var cpu0 = cpuSeconds()
        var t0 = Date.now()
        wait(10000)
        var cpu = cpuSeconds() - cpu0
        var seconds = (Date.now() - t0) / 1000
        recording = false
        console.log("BENCH idle but progress, " + tasks + " downloads, 3 running, page shown: CPU "
                    + (100 * cpu / seconds).toFixed(1) + " % of one core over " + seconds.toFixed(1) + " s, "
                    + frameTimes.length + " frames drawn")
        window.pageStack.pop(null)
        tryVerify(function() { return !window.pageStack.busy }, 5000)
        cpu0 = cpuSeconds()
        t0 = Date.now()
        wait(10000)
        cpu = cpuSeconds() - cpu0
        seconds = (Date.now() - t0) / 1000
        console.log("BENCH idle but progress, main page shown: CPU " + (100 * cpu / seconds).toFixed(1)
                    + " % of one core over " + seconds.toFixed(1) + " s")

        AppActions.pauseAllTasks()
        tryVerify(function() { return DownloadStore.runningCount === 0 }, 10000)
        var left = DownloadStore.downloadingModel
        for (i = 0; i < left.length; ++i)
            AppActions.removeTask(String(left[i].identifier), true)
        tryVerify(function() { return DownloadStore.transfers.count === 0 }, 20000)
        window.listening = false
        window.destroy()
    }
}
