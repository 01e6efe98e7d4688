import QtQuick 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// The transfers page as a user sees it: a download started from the file list
// shows live progress, pauses and resumes from its row, lands under
// "Finished" byte-identical to the served file; a download the engine gives up
// on says so and continues from the play button.
ViewsTestCase {
    id: testCase
    name: "Transfers"

    readonly property string filePath: "/rest/2.0/pcs/file"

    // Every test starts from a fresh window on the root folder, with no
    // unfinished download left by another test.
    function init() {
        Bridge.control("/_emulator/reset")
        var left = DownloadStore.downloadingModel
        for (var i = 0; i < left.length; ++i)
            AppActions.removeTask(String(left[i].identifier), true)
        tryVerify(function() { return DownloadStore.downloadingModel.length === 0 }, 10000, "no unfinished download")
        openMainWindow()
    }

    function cleanup() {
        closeMainWindow()
        Bridge.control("/_emulator/reset")
    }

    function page() {
        return shown(byObjectName("downloadViewPage"))
    }

    // Rows are looked up each time: a row scrolled out of view is released.
    function taskRowFor(fileName) {
        var p = page()
        if (!p)
            return null
        return find(p, function(item) {
            // Rows scrolled out wait hidden to be reused for other downloads.
            return item.objectName.indexOf("taskRow_") === 0 && item.fileName === fileName && !item.pooled && isShown(item)
        })
    }

    function rowText(fileName, labelName) {
        var row = taskRowFor(fileName)
        var label = row ? find(row, byObjectName(labelName)) : null
        return label ? label.text : ""
    }

    function rowIcon(fileName) {
        var row = taskRowFor(fileName)
        var button = row ? find(row, byObjectName("taskButton")) : null
        return button ? button.iconName : ""
    }

    function clickTaskButton(fileName) {
        var row = taskRowFor(fileName)
        verify(row, "row of " + fileName)
        click(find(row, byObjectName("taskButton")), "play/pause button of " + fileName)
    }

    function identifierOf(fileName) {
        var list = DownloadStore.downloadingModel
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].filePath).indexOf("/" + fileName) >= 0)
                return list[i].identifier
        }
        return ""
    }

    function finishedHas(fileName) {
        var list = DownloadStore.completedModel || []
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].filePath).indexOf("/" + fileName) >= 0)
                return true
        }
        return false
    }

    function readyOf(fileName) {
        var list = DownloadStore.downloadingModel
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].filePath).indexOf("/" + fileName) >= 0)
                return Number(list[i].readySize)
        }
        return -1
    }

    function openTransfers() {
        click(actionButton("Transmission"), "Transmission action")
        waitShown(byObjectName("downloadViewPage"), "transfers page")
        // The page stack takes no input while it moves.
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
    }

    function leaveTransfers() {
        click(actionButton("Back"), "back from the transfers page")
        // A page of a few hundred rows takes a moment to go on a busy machine.
        tryVerify(function() { return page() === null && !window.pageStack.busy }, 15000, "back on the main page")
    }

    function startDownloadFromList(folder, fileName, target) {
        if (folder !== "") {
            click(rowWithText(folder), "folder " + folder)
            waitForListing()
        }
        var row = rowWithText(fileName)
        clearActions()
        click(buttonIn(row, "file/file_download"), "download button of " + fileName)
        return answerFolderQuestion(Bridge.freshFolderUrl(target))
    }

    function test_1_download_pause_resume_finish() {
        // Slow every connection down so the download can be watched.
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=throttle&rate=196608&count=0")
        var question = startDownloadFromList("Downloads", "big-download.bin", "transfers")
        compare(question.file, "/Downloads/big-download.bin")
        compare(question.saveName, "big-download.bin")

        openTransfers()
        var name = "big-download.bin"
        tryVerify(function() { return rowText(name, "statusLabel").indexOf("Downloading - ") === 0 }, 10000,
                  "the row says it is downloading")
        compare(rowIcon(name), "av/pause_circle_filled")
        compare(rowText(name, "nameLabel"), name)

        // Live numbers: the percentage moves and a speed shows.
        var firstPercent = ""
        tryVerify(function() {
            var status = rowText(name, "statusLabel")
            firstPercent = status.split(" - ")[1]
            return firstPercent !== undefined && firstPercent !== "0%"
        }, 10000, "a percentage above zero")
        tryVerify(function() {
            var status = rowText(name, "statusLabel")
            return status.indexOf("Downloading - ") === 0 && status.split(" - ")[1] !== firstPercent
        }, 10000, "the percentage changes")
        tryVerify(function() { return /\d+(\.\d+)? (B|KB|MB)\/s ↓$/.test(rowText(name, "sizeLabel"))
                                      && rowText(name, "sizeLabel").indexOf(" - 0 KB/s") < 0 }, 10000,
                  "a speed above zero")
        verify(/ MB - /.test(rowText(name, "sizeLabel")), "sizes of the size line: " + rowText(name, "sizeLabel"))

        // Another download joins the list (here a second, small one): the
        // row stays the same object, in its place, and keeps showing live
        // numbers, never zero speed or time.
        var row = taskRowFor(name)
        var listChanged = false
        var zeros = []
        var before = DownloadStore.transfers.count
        // The small download may start and finish between two looks on a
        // busy machine: its arrival is taken from the model's own signal, and
        // a finished one counts as listed.
        var inserted = function() { listChanged = true }
        DownloadStore.transfers.rowsInserted.connect(inserted)
        AppActions.downloadFile("/Downloads/setup.exe", Bridge.freshFolderUrl("transfers-second"), "setup.exe")
        tryVerify(function() {
            if (DownloadStore.transfers.count !== before)
                listChanged = true
            var sizeLine = rowText(name, "sizeLabel")
            var statusLine = rowText(name, "statusLabel")
            if (sizeLine.indexOf(" - 0 KB/s") >= 0)
                zeros.push("speed: " + sizeLine)
            if (/ - 0s$/.test(statusLine))
                zeros.push("time: " + statusLine)
            return listChanged && (taskRowFor("setup.exe") !== null || finishedHas("setup.exe"))
        }, 20000, "the second download is listed")
        DownloadStore.transfers.rowsInserted.disconnect(inserted)
        compare(taskRowFor(name), row, "the row is kept while the list changes")
        compare(row.objectName, "taskRow_0", "the first download stays first")
        compare(zeros, [], "numbers while the list changed")
        screenshot("transfers-downloading")

        clickTaskButton(name)
        tryVerify(function() { return rowText(name, "statusLabel").indexOf("Paused · ") === 0 }, 10000,
                  "the row says it is paused")
        compare(rowIcon(name), "av/play_circle_filled")
        verify(identifierOf(name) !== "")
        verify(!DownloadStore.taskRunning(identifierOf(name)))
        var pausedAt = readyOf(name)
        verify(pausedAt > 0 && pausedAt < Bridge.remoteSize("/Downloads/big-download.bin"), "paused at " + pausedAt)
        wait(1500)
        compare(readyOf(name), pausedAt, "nothing arrives while paused")
        screenshot("transfers-paused")

        clickTaskButton(name)
        tryVerify(function() { return rowText(name, "statusLabel").indexOf("Downloading - ") === 0 }, 10000,
                  "the row says it is downloading again")
        compare(rowIcon(name), "av/pause_circle_filled")
        Bridge.control("/_emulator/reset")

        tryVerify(function() { return DownloadStore.downloadingModel.length === 0 }, 60000, "the download finishes")
        compare(Bridge.localSha256(Bridge.folderPath("transfers") + "/big-download.bin"),
                Bridge.remoteSha256("/Downloads/big-download.bin"))

        click(sidebarEntry("Finished"), "Finished")
        var finishedRow = waitShown(function(item) { return item.objectName.indexOf("completedRow_") === 0
                                                            && item.text === name }, "finished row")
        verify(finishedRow)
        screenshot("transfers-finished")

        // The page opens again on the list shown last.
        leaveTransfers()
        openTransfers()
        waitShown(byObjectName("completedTaskList"), "the finished list again")
        click(sidebarEntry("Downloading"), "Downloading")
        waitShown(byObjectName("downloadingTaskList"), "the running list")
        leaveTransfers()
    }

    function test_2_failed_download_says_so_and_resumes() {
        // Every request for file content fails until the fault is lifted.
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=status&code=503&count=0")
        startDownloadFromList("Other", "data.bin", "failed")
        openTransfers()
        var name = "data.bin"
        // It says why, in words.
        tryVerify(function() { return rowText(name, "statusLabel").indexOf("Failed · Server refused (503) · ") === 0 },
                  60000, "the row says the download failed and why: " + rowText(name, "statusLabel"))
        compare(rowIcon(name), "av/play_circle_filled")
        screenshot("transfers-failed")

        // The remove question calls it what it is; kept, it stays listed.
        click(find(taskRowFor(name), byObjectName("removeTaskButton")), "remove")
        var question = window.mainPage.diskOperationDialog.questionDialog
        tryVerify(function() { return question.opened }, 5000, "the question shows")
        compare(question.text, "Remove the failed download [data.bin] and its partly downloaded file?")
        click(findAny(question.footer, byObjectName("dialogNegativeButton")), "keep it")
        tryVerify(function() { return !question.visible })
        verify(taskRowFor(name) !== null)

        Bridge.control("/_emulator/reset")
        clickTaskButton(name)
        tryVerify(function() { return DownloadStore.downloadingModel.length === 0 }, 30000, "the download finishes")
        compare(Bridge.localSha256(Bridge.folderPath("failed") + "/data.bin"), Bridge.remoteSha256("/Other/data.bin"))
        leaveTransfers()
    }
}
