import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "qrc:/UI"

// A row of the transfers page on its own: it shows what its model values
// say (sizes beyond 4 GiB exactly, the time left from the last second's
// speed, why a download failed), and its button sends the action for the
// task's state.
Item {
    id: root
    width: 900
    height: 300

    readonly property real kib: 1024
    readonly property real mib: 1024 * 1024
    readonly property real gib: 1024 * 1024 * 1024

    Component {
        id: rowComponent
        TransferRow {
            width: root.width
        }
    }

    TestCase {
        id: testCase
        name: "TransferRows"
        when: windowShown

        property var actions: []

        AppListener {
            onDispatched: testCase.actions.push({ type: type, message: message })
        }

        function part(row, objectName) {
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

        function makeRow(properties) {
            var row = createTemporaryObject(rowComponent, root, properties)
            verify(row)
            return row
        }

        function cleanup() {
            actions = []
        }

        function test_row_shows_its_values_data() {
            return [
                { tag: "3 GiB running", total: 3 * gib, ready: 2.5 * gib, bps: 5 * mib, ms: 61000,
                  state: VaskTransferModel.STATE_RUNNING, error: "",
                  statusText: "Downloading - 83.33% - 1m1s - 1m43s left",
                  sizeText: "2.50 GB/3.00 GB - 5.00 MB/s ↓", icon: "av/pause_circle_filled" },
                { tag: "paused shows no speed", total: 3 * gib, ready: 2.5 * gib, bps: 5 * mib, ms: 61000,
                  state: VaskTransferModel.STATE_PAUSED, error: "", statusText: "Paused · 83.33%",
                  sizeText: "2.50 GB/3.00 GB - 0 KB/s ↓", icon: "av/play_circle_filled" },
                { tag: "queued", total: -1, ready: 0, bps: 0, ms: 0,
                  state: VaskTransferModel.STATE_QUEUED, error: "", statusText: "Queued · " + AppUtility.downloadPercent(0, -1),
                  sizeText: "0 B/? - 0 KB/s ↓", icon: "av/pause_circle_filled" },
                { tag: "failed says why", total: 3 * gib, ready: 2.5 * gib, bps: 0, ms: 5000,
                  state: VaskTransferModel.STATE_FAILED, error: "Server refused (404)",
                  statusText: "Failed · Server refused (404) · 83.33%",
                  sizeText: "2.50 GB/3.00 GB - 0 KB/s ↓", icon: "av/play_circle_filled" },
                { tag: "beyond 4 GiB", total: 5 * gib + 1, ready: 4 * gib + 512, bps: 300 * kib, ms: 3725000,
                  state: VaskTransferModel.STATE_RUNNING, error: "",
                  statusText: "Downloading - 80.00% - 1h2m5s - 58m16s left",
                  sizeText: "4.00 GB/5.00 GB - 300.00 KB/s ↓", icon: "av/pause_circle_filled" },
                // Held off by the server (429 or 503 with a time to come
                // back): no time left is guessed from a speed of nothing.
                { tag: "running, waiting for the server", total: 3 * gib, ready: 2.5 * gib, bps: 0, ms: 61000,
                  state: VaskTransferModel.STATE_RUNNING, error: "", waiting: true,
                  statusText: "Waiting for the server · 83.33% - 1m1s",
                  sizeText: "2.50 GB/3.00 GB - 0 KB/s ↓", icon: "av/pause_circle_filled" },
                { tag: "paused after waiting says paused", total: 3 * gib, ready: 2.5 * gib, bps: 0, ms: 61000,
                  state: VaskTransferModel.STATE_PAUSED, error: "", waiting: true,
                  statusText: "Paused · 83.33%",
                  sizeText: "2.50 GB/3.00 GB - 0 KB/s ↓", icon: "av/play_circle_filled" }
            ]
        }

        function test_row_shows_its_values(data) {
            var row = makeRow({ identifier: "a", filePath: "/home/user/Downloads/disk image.iso",
                                totalSize: data.total, readySize: data.ready, rate: data.bps,
                                elapsed: data.ms, state: data.state, error: data.error,
                                waitingForServer: data.waiting === true })
            compare(part(row, "nameLabel").text, "disk image.iso")
            compare(part(row, "folderLabel").text, "To: /home/user/Downloads")
            compare(part(row, "statusLabel").text, data.statusText)
            compare(part(row, "sizeLabel").text, data.sizeText)
            compare(part(row, "taskButton").iconName, data.icon)
            if (data.total > 0)
                fuzzyCompare(part(row, "progressBar").value, data.ready / data.total * 100, 1e-9)
            // Only a download that does not run can be removed.
            compare(part(row, "removeTaskButton").visible, data.state !== VaskTransferModel.STATE_RUNNING)
        }

        function test_folder_row() {
            var row = makeRow({ identifier: "group:/home/user/Downloads/photos", filePath: "/home/user/Downloads/photos",
                                isGroup: true, fileCount: 12, totalSize: 1200, readySize: 600,
                                state: VaskTransferModel.STATE_RUNNING, rate: 100, elapsed: 1000 })
            compare(part(row, "nameLabel").text, "photos (12 files)")
            compare(part(row, "folderLabel").text, "To: /home/user/Downloads/photos")
            verify(part(row, "expandButton").visible)
            mouseClick(part(row, "taskButton"))
            compare(actions.length, 1)
            compare(actions[0].type, ActionTypes.stopTask)
            compare(actions[0].message.hash, "group:/home/user/Downloads/photos")
        }

        function test_buttons_send_the_action_of_the_state() {
            var row = makeRow({ identifier: "a", filePath: "/d/a.bin", totalSize: 100, readySize: 50,
                                state: VaskTransferModel.STATE_PAUSED })
            mouseClick(part(row, "taskButton"))
            compare(actions.length, 1)
            compare(actions[0].type, ActionTypes.startTask)
            compare(actions[0].message.hash, "a")

            row.state = VaskTransferModel.STATE_QUEUED
            mouseClick(part(row, "taskButton"))
            compare(actions[1].type, ActionTypes.stopTask)

            // The remove question names the state (its action would open a
            // question in whatever window listens: only the word is checked).
            row.state = VaskTransferModel.STATE_FAILED
            compare(row.stateWord, "failed")
            verify(part(row, "removeTaskButton").visible)

            mouseClick(part(row, "moveTopButton"))
            compare(actions[2].type, ActionTypes.moveTaskToTop)
            compare(actions[2].message.hash, "a")
        }
    }
}
