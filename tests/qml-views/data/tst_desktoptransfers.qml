import QtQuick 2.12
import QtTest 1.2
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// Transfers that lead to the file, as a user looks for it after a download: a
// running row names its folder and the time left; a paused task can be removed
// with its partial file after a question; the finished list gives size, date
// and folder, opens the file or its folder with the desktop's handlers and
// drops an entry; quitting while a download runs asks first; an interrupted
// download goes on at the next start.
ViewsTestCase {
    id: testCase
    name: "DesktopTransfers"

    readonly property string filePath: "/rest/2.0/pcs/file"

    function initTestCase() {
        Bridge.control("/_emulator/reset")
        openMainWindow()
    }

    function cleanupTestCase() {
        Bridge.control("/_emulator/reset")
        if (window)
            window.listening = false
        closeMainWindow()
    }

    function init() {
        Bridge.control("/_emulator/reset")
        activateMainWindow()
    }

    function cleanup() {
        Bridge.setFileHandler(true)
        var page = transfersPage()
        if (page)
            window.pageStack.pop(null)
        tryVerify(function() { return !window.pageStack.busy })
        var question = window.mainPage.diskOperationDialog.questionDialog
        question.close()
        tryVerify(function() { return !question.visible })
    }

    function transfersPage() {
        return find(sceneRoot(), byObjectName("downloadViewPage"))
    }

    function openTransfers() {
        click(actionButton("Transmission"), "Transmission action")
        waitShown(byObjectName("downloadViewPage"), "transfers page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
    }

    function taskRowFor(fileName) {
        return find(sceneRoot(), function(item) {
            // Rows scrolled out wait hidden to be reused for other downloads.
            return item.objectName.indexOf("taskRow_") === 0 && item.fileName === fileName && !item.pooled && isShown(item)
        })
    }

    function completedRowFor(fileName) {
        return find(sceneRoot(), function(item) {
            return item.objectName.indexOf("completedRow_") === 0 && item.text === fileName
        })
    }

    function labelOf(row, name) {
        var label = row ? find(row, byObjectName(name)) : null
        return label ? label.text : ""
    }

    function recordOf(fileName) {
        var list = DownloadStore.downloadingModel
        for (var i = 0; i < list.length; ++i) {
            if (String(list[i].filePath).indexOf("/" + fileName) >= 0)
                return list[i]
        }
        return null
    }

    function accept(question) {
        tryVerify(function() { return question.opened }, 5000, "the question shows")
        click(findAny(question.footer, byObjectName("dialogPositiveButton")), "the question's Ok")
        tryVerify(function() { return !question.visible })
    }

    function test_1_runningRowFolderAndTimeLeft_thenRemovePaused() {
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=throttle&rate=131072&count=0")
        var folderUrl = Bridge.freshFolderUrl("time-left")
        AppActions.downloadFile("/Downloads/big-download.bin", folderUrl, "big-download.bin")
        openTransfers()
        var name = "big-download.bin"
        tryVerify(function() { return labelOf(taskRowFor(name), "statusLabel").indexOf("Downloading - ") === 0 }, 10000)
        compare(labelOf(taskRowFor(name), "folderLabel"), "To: " + Bridge.folderPath("time-left"))
        tryVerify(function() { return / - \d+(m\d+)?s left$/.test(labelOf(taskRowFor(name), "statusLabel")) }, 10000,
                  "the time left: " + labelOf(taskRowFor(name), "statusLabel"))

        // Pause, then remove: a question first, then the row and the partial file go.
        click(find(taskRowFor(name), byObjectName("taskButton")), "pause")
        tryVerify(function() { return labelOf(taskRowFor(name), "statusLabel").indexOf("Paused · ") === 0 }, 10000)
        var partial = Bridge.folderPath("time-left") + "/big-download.bin.peer"
        verify(Bridge.localSha256(partial) !== "", "a partial file is there")
        var remove = waitShown(byObjectName("removeTaskButton"), "remove button", taskRowFor(name))
        click(remove, "remove")
        var question = window.mainPage.diskOperationDialog.questionDialog
        tryVerify(function() { return question.opened }, 5000)
        compare(question.text, "Remove the paused download [big-download.bin] and its partly downloaded file?")
        accept(question)
        tryVerify(function() { return recordOf(name) === null }, 10000, "the task leaves the list")
        tryVerify(function() { return Bridge.localSha256(partial) === "" }, 10000, "the partial file is gone")
    }

    function test_2_finishedListLeadsToTheFile() {
        var folderUrl = Bridge.freshFolderUrl("finished")
        var before = DownloadStore.completedModel.length
        AppActions.downloadFile("/Other/data.bin", folderUrl, "data.bin")
        tryVerify(function() { return DownloadStore.completedModel.length === before + 1 }, 30000, "the download finishes")
        openTransfers()
        click(sidebarEntry("Finished"), "Finished")
        var row = null
        tryVerify(function() { row = completedRowFor("data.bin"); return row !== null }, 5000)
        var local = Bridge.folderPath("finished") + "/data.bin"
        verify(row.subText.indexOf(AppUtility.sizeToStr(Bridge.remoteSize("/Other/data.bin")) + " - ") === 0, row.subText)
        verify(/ - \d{4}\/\d\d\/\d\d \d\d:\d\d - /.test(row.subText), row.subText)
        verify(row.subText.indexOf(" - " + Bridge.folderPath("finished")) > 0, row.subText)

        Bridge.clearOpenedUrls()
        click(find(row, byObjectName("openButton")), "Open")
        tryVerify(function() { return Bridge.openedUrls.length === 1 })
        compare(decodeURIComponent(Bridge.openedUrls[0]), "file://" + local)
        click(find(row, byObjectName("showInFolderButton")), "Show in folder")
        tryVerify(function() { return Bridge.openedUrls.length === 2 })
        compare(decodeURIComponent(Bridge.openedUrls[1]), "file://" + Bridge.folderPath("finished"))

        // A desktop with nothing to open files or folders with: each button
        // says so, and nothing is opened in its place.
        Bridge.setFileHandler(false)
        window.snackbar.close()
        click(find(row, byObjectName("openButton")), "Open, with nothing to open it")
        tryVerify(function() { return window.snackbar.opened }, 5000, "the message shows")
        compare(window.snackbar.text, "The desktop has nothing to open this file with")
        window.snackbar.close()
        tryVerify(function() { return !window.snackbar.opened })
        click(find(row, byObjectName("showInFolderButton")), "Show in folder, with nothing to show it")
        tryVerify(function() { return window.snackbar.opened }, 5000, "the message shows")
        compare(window.snackbar.text, "The desktop has nothing to show this folder with")
        Bridge.setFileHandler(true)
        compare(Bridge.openedUrls.length, 2)
        window.snackbar.close()

        // Removing the entry keeps the file.
        click(find(row, byObjectName("removeCompletedButton")), "remove from the list")
        tryVerify(function() { return completedRowFor("data.bin") === null && DownloadStore.completedModel.length === before },
                  5000, "the entry leaves the list")
        compare(Bridge.localSha256(local), Bridge.remoteSha256("/Other/data.bin"))
        click(sidebarEntry("Downloading"), "Downloading")
    }

    function test_3_quitWhileDownloadingAsks() {
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=throttle&rate=65536&count=0")
        AppActions.downloadFile("/Downloads/big-download.bin", Bridge.freshFolderUrl("quit"), "big-download.bin")
        tryVerify(function() { return DownloadStore.runningCount === 1 }, 10000)
        var question = window.mainPage.diskOperationDialog.questionDialog

        // Ctrl+Q asks; "Cancel" keeps the window.
        keyClick(Qt.Key_Q, Qt.ControlModifier)
        tryVerify(function() { return question.opened }, 5000, "the quit question")
        compare(question.title, "Quit Ombrel?")
        verify(window.visible)
        click(findAny(question.footer, byObjectName("dialogNegativeButton")), "Cancel")
        tryVerify(function() { return !question.visible })
        verify(window.visible)

        // Closing the window asks too; "Ok" closes it.
        window.close()
        tryVerify(function() { return question.opened }, 5000, "the quit question again")
        verify(window.visible)
        accept(question)
        tryVerify(function() { return !window.visible }, 5000, "the window closes")

        // Clean up: the download stays behind paused and goes.
        var record = recordOf("big-download.bin")
        AppActions.stopTask(String(record.identifier))
        tryVerify(function() { return !DownloadStore.taskRunning(String(record.identifier)) }, 10000)
        AppActions.removeTask(String(record.identifier), true)
        tryVerify(function() { return recordOf("big-download.bin") === null }, 10000)
        // The next test needs the window back.
        window.destroy()
        window = null
        openMainWindow()
    }

    // A program that ended while a download ran: the next start continues it;
    // a download the user paused stays paused.
    function test_4_interruptedDownloadGoesOnAtStart() {
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=throttle&rate=65536&count=0")
        var component = Qt.createComponent("DelegateHolder.qml")
        compare(component.status, Component.Ready, component.errorString())
        var first = component.createObject(testCase)
        first.delegate.download("/Downloads/big-download.bin", Bridge.freshFolderUrl("restart"), "big-download.bin")
        tryVerify(function() { return first.delegate.tasks.length === 1 && first.delegate.taskRunning(first.delegate.tasks[0].identifier) }, 10000)
        var hash = String(first.delegate.tasks[0].identifier)
        // The program ends.
        var gone = false
        first.onGone = function() { gone = true }
        first.destroy()
        tryVerify(function() { return gone }, 5000)

        var second = component.createObject(testCase)
        tryVerify(function() { return second.delegate.tasks.length >= 1 }, 5000)
        compare(second.delegate.resumeInterrupted(), 1)
        // The running report is the proof; whether the task is still running
        // a moment later depends on the emulator (a throttled server may keep
        // the first run's connections busy and fail the new run's probe).
        tryVerify(function() { return second.statusOf[hash] === VaskEvent.STATUS_RUNNING }, 10000,
                  "the interrupted download runs again")

        // Paused by the user: not continued by a later start.
        second.delegate.stop(hash)
        tryVerify(function() { return !second.delegate.taskRunning(hash) }, 10000)
        gone = false
        second.onGone = function() { gone = true }
        second.destroy()
        tryVerify(function() { return gone }, 5000)
        var third = component.createObject(testCase)
        tryVerify(function() { return third.delegate.tasks.length >= 1 }, 5000)
        compare(third.delegate.resumeInterrupted(), 0)
        verify(!third.delegate.taskRunning(hash))
        verify(third.delegate.removeTask(hash, true))
        third.destroy()
        // The window's own manager saw the record come and go: it leaves
        // its list too, so the next test starts from an empty one.
        AppActions.removeTask(hash, true)
        tryVerify(function() { return DownloadStore.transfers.count === 0 }, 10000, "no download is left")
    }
}
