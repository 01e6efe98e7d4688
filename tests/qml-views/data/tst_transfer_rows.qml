import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// A row of the running list on its own: it starts from its record, follows the
// hub's reports for its own task only, shows sizes beyond 4 GiB exactly, says
// when a task failed, and its button sends the action for the task's state.
Item {
    id: root
    width: 900
    height: 300

    readonly property real kib: 1024
    readonly property real mib: 1024 * 1024
    readonly property real gib: 1024 * 1024 * 1024

    Loader {
        id: loader
        anchors.fill: parent
        source: "qrc:/UI/DownloadingTaskView.qml"
    }

    TestCase {
        id: testCase
        name: "TransferRows"
        when: windowShown

        property var actions: []

        AppListener {
            onDispatched: testCase.actions.push({ type: type, message: message })
        }

        function record(identifier, name, total, ready) {
            var map = {}
            map[DownloaderObjectKey.KeyIdentifier] = identifier
            map[DownloaderObjectKey.keyFilePath] = "/home/user/Downloads/" + name
            map[DownloaderObjectKey.keyTotalSize] = total
            map[DownloaderObjectKey.keyReadySize] = ready
            map[DownloaderObjectKey.KeyTaskStatus] = "2"
            return map
        }

        function rowOf(identifier) {
            var rows = loader.item.contentItem.children
            for (var i = 0; i < rows.length; ++i) {
                if (rows[i].identifier === identifier)
                    return rows[i]
            }
            return null
        }

        function part(identifier, objectName) {
            var row = rowOf(identifier)
            if (!row)
                return null
            var queue = [row]
            while (queue.length > 0) {
                var item = queue.shift()
                if (item.objectName === objectName)
                    return item
                for (var i = 0; i < item.children.length; ++i)
                    queue.push(item.children[i])
            }
            return null
        }

        function show(records) {
            DownloadStore.downloadingModel = records
            tryVerify(function() { return loader.item.count === records.length && rowOf(records[0].identifier) !== null })
        }

        function cleanup() {
            DownloadStore.downloadingModel = []
            actions = []
        }

        function test_row_follows_its_own_task_data() {
            return [
                { tag: "3 GiB running", total: 3 * gib, ready: gib, bps: 5 * mib, bytes: 2.5 * gib, ms: 61000,
                  status: VaskEvent.STATUS_RUNNING, statusText: "Downloading - 83.33% - 1m1s - 1m43s left",
                  sizeText: "2.50 GB/3.00 GB - 5.00 MB/s ↓", icon: "av/pause_circle_filled" },
                { tag: "paused keeps the last numbers", total: 3 * gib, ready: gib, bps: 5 * mib, bytes: 2.5 * gib,
                  ms: 61000, status: VaskEvent.STATUS_STOP, statusText: "Paused · 83.33%",
                  sizeText: "2.50 GB/3.00 GB - 5.00 MB/s ↓", icon: "av/play_circle_filled" },
                { tag: "failed", total: 3 * gib, ready: gib, bps: 0, bytes: 2.5 * gib, ms: 5000,
                  status: VaskEvent.STATUS_FAILED, statusText: "Failed · 83.33%",
                  sizeText: "2.50 GB/3.00 GB - 0 KB/s ↓", icon: "av/play_circle_filled" },
                { tag: "beyond 4 GiB", total: 5 * gib + 1, ready: 0, bps: 300 * kib, bytes: 4 * gib + 512, ms: 3725000,
                  status: VaskEvent.STATUS_RUNNING, statusText: "Downloading - 80.00% - 1h2m5s - 58m16s left",
                  sizeText: "4.00 GB/5.00 GB - 300.00 KB/s ↓", icon: "av/pause_circle_filled" }
            ]
        }

        function test_row_follows_its_own_task(data) {
            show([record("a", "disk image.iso", data.total, data.ready), record("b", "other.bin", 1000, 10)])
            compare(part("a", "nameLabel").text, "disk image.iso")
            compare(part("a", "statusLabel").text, "Paused · " + AppUtility.downloadPercent(data.ready, data.total))
            compare(part("a", "taskButton").iconName, "av/play_circle_filled")

            Bridge.dispatchStatus("a", VaskEvent.STATUS_RUNNING)
            Bridge.dispatchProgress("a", data.bps, data.bytes, data.ms)
            Bridge.dispatchStatus("a", data.status)
            // Reports for tasks that are not in the list change nothing.
            Bridge.dispatchProgress("zz", 1, 1, 1)
            Bridge.dispatchStatus("zz", VaskEvent.STATUS_FAILED)

            tryCompare(part("a", "statusLabel"), "text", data.statusText)
            compare(part("a", "sizeLabel").text, data.sizeText)
            compare(part("a", "taskButton").iconName, data.icon)
            fuzzyCompare(part("a", "progressBar").value, data.bytes / data.total * 100, 1e-9)

            compare(part("b", "statusLabel").text, "Paused · 1.00%")
            compare(part("b", "sizeLabel").text, "10 B/1000 B - 0 KB/s ↓")
            compare(part("b", "taskButton").iconName, "av/play_circle_filled")
        }

        function test_button_sends_the_action_of_the_state() {
            show([record("a", "a.bin", 100, 50)])
            mouseClick(part("a", "taskButton"))
            compare(actions.length, 1)
            compare(actions[0].type, ActionTypes.startTask)
            compare(actions[0].message.hash, "a")
            // The icon changes only when the hub says so.
            compare(part("a", "taskButton").iconName, "av/play_circle_filled")

            Bridge.dispatchStatus("a", VaskEvent.STATUS_RUNNING)
            tryCompare(part("a", "taskButton"), "iconName", "av/pause_circle_filled")
            mouseClick(part("a", "taskButton"))
            compare(actions.length, 2)
            compare(actions[1].type, ActionTypes.stopTask)
            compare(actions[1].message.hash, "a")
        }
    }
}
