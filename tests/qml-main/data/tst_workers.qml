import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "qrc:/QuickFlux/Adapters"
import "qrc:/QuickFlux/Scripts"
import "Util.js" as Util

// The store adapter with its two workers and the question scripts, answered
// like a user would, against the emulator.
TestCase {
    id: testCase
    name: "WorkersAndQuestions"
    when: windowShown
    width: 800
    height: 600
    visible: true

    // What went through the dispatcher, with the time it was seen.
    property var snacks: []
    property var refreshTimes: []
    property var snackTimes: []
    property var downloads: []
    property var actions: []

    AppListener {
        onDispatched: testCase.actions.push(type)
        Filter {
            type: ActionTypes.snackbarInfo
            onDispatched: {
                testCase.snacks.push(message.info)
                testCase.snackTimes.push(Date.now())
            }
        }
        Filter {
            type: ActionTypes.refreshCurrentView
            onDispatched: testCase.refreshTimes.push(Date.now())
        }
        Filter {
            type: ActionTypes.downloadFile
            onDispatched: testCase.downloads.push({ file: message.file, savePath: message.savePath,
                                                    saveName: message.saveName })
        }
    }

    StoreAdapter {
        id: adapter
    }

    DiskOperationDialog {
        id: questions
        anchors.fill: parent
    }

    FileSavePathDialog {
        id: savePath
    }

    SignalSpy {
        id: logoutSpy
        target: LoginProvider
        signalName: "logouted"
    }

    readonly property string successText: "Operation success, but Nimbrel server may take some time to response. "
                                          + "Please refresh manually if view not change."

    property int defaultRefreshDelay: 0

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        defaultRefreshDelay = refreshTimer().interval
        verify(Emulator.makeDir("/wk"))
        // A store that is never touched never hears its actions.
        verify(DirListStore && ShareStore && DownloadStore)
    }

    function init() {
        Emulator.control("/_emulator/reset")
        Emulator.clearRequests()
        snacks = []
        snackTimes = []
        refreshTimes = []
        downloads = []
        actions = []
        logoutSpy.clear()
    }

    function cleanup() {
        questions.renameDialog.close()
        questions.questionDialog.close()
        savePath.fileDialog.close()
        refreshTimer().stop()
        refreshTimer().interval = defaultRefreshDelay
        tryCompare(questions.renameDialog, "visible", false)
        tryCompare(questions.questionDialog, "visible", false)
        tryCompare(savePath.fileDialog, "visible", false)
    }

    // The worker's pause before it lists the view again after a change.
    function refreshTimer() {
        return adapter.fileOperationWorker.refreshTimer
    }

    // Proof that nothing else is on its way to the emulator: a listing sent
    // now has been answered, so every request sent before it has arrived.
    function requestsSettled() {
        var before = Util.exactly("/api/list").length
        AppActions.showDir("/wk")
        tryVerify(function() { return Util.exactly("/api/list").length > before }, 10000, "the listing was sent")
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function button(dialog, name) {
        var found = Util.find(dialog.footer, name)
        verify(found, name)
        return found
    }

    function answer(dialog, accept) {
        tryCompare(dialog, "opened", true)
        mouseClick(button(dialog, accept ? "dialogPositiveButton" : "dialogNegativeButton"))
        tryCompare(dialog, "visible", false)
    }

    function listed(path, action) {
        Emulator.clearRequests()
        action()
        tryVerify(function() { return Util.exactly(path).length > 0 }, 10000)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function fsIdOf(folder, path) {
        listed("/api/list", function() { AppActions.showDir(folder) })
        var record = Util.recordOf(DirListStore.dirlistModel, path)
        verify(record, path + " not listed")
        return record[FileObjectKey.keyFsId]
    }

    function test_rename_data() {
        return [
            { tag: "accepted", accept: true },
            { tag: "rejected", accept: false }
        ]
    }

    function test_rename(data) {
        verify(Emulator.writeFile("/wk/before.txt", 10))
        Emulator.removeTree("/wk/after.txt")
        Emulator.clearRequests()

        AppActions.askToRename("/wk/before.txt")
        tryCompare(questions.renameDialog, "opened", true)
        compare(questions.renameDialog.title, "Rename")
        // The field starts with the file name, not the path.
        compare(questions.renameField.text, "before.txt")
        questions.renameField.text = "after.txt"
        answer(questions.renameDialog, data.accept)

        if (!data.accept) {
            verify(actions.indexOf("fileRename") < 0)
            requestsSettled()
            compare(Util.exactly("/api/filemanager").length, 0)
            verify(Emulator.exists("/wk/before.txt"))
            return
        }
        tryCompare(testCase, "snacks", [successText], 10000)
        var sent = Util.exactly("/api/filemanager")
        compare(sent.length, 1)
        compare(sent[0].query.opera, "rename")
        var list = JSON.parse(Util.form(sent[0].body).filelist)
        compare(list[0].path, "/wk/before.txt")
        compare(list[0].newname, "after.txt")
        verify(Emulator.exists("/wk/after.txt"))
        verify(!Emulator.exists("/wk/before.txt"))

        // The view is listed again once the service has had its delay, once.
        tryVerify(function() { return refreshTimes.length === 1 }, 10000)
        verify(refreshTimes[0] - snackTimes[0] >= 400, refreshTimes[0] - snackTimes[0])
        verify(!refreshTimer().running, "no second listing is due")
    }

    function test_delete_data() {
        return [
            { tag: "accepted", accept: true },
            { tag: "rejected", accept: false }
        ]
    }

    function test_delete(data) {
        verify(Emulator.writeFile("/wk/gone.txt", 10))
        Emulator.clearRequests()

        AppActions.askToDelete("/wk/gone.txt")
        tryCompare(questions.questionDialog, "opened", true)
        compare(questions.questionDialog.title, "")
        compare(questions.questionDialog.text, "Confirm to delete [/wk/gone.txt] ?")
        answer(questions.questionDialog, data.accept)

        if (!data.accept) {
            verify(actions.indexOf("fileDelete") < 0)
            requestsSettled()
            compare(Util.exactly("/api/filemanager").length, 0)
            verify(Emulator.exists("/wk/gone.txt"))
            return
        }
        tryCompare(testCase, "snacks", [successText], 10000)
        var sent = Util.exactly("/api/filemanager")
        compare(sent.length, 1)
        compare(sent[0].query.opera, "delete")
        compare(JSON.parse(Util.form(sent[0].body).filelist), ["/wk/gone.txt"])
        verify(!Emulator.exists("/wk/gone.txt"))
        tryVerify(function() { return refreshTimes.length === 1 }, 10000)
    }

    function test_failureTexts_data() {
        return [
            { tag: "rename", send: function() { AppActions.fileRename("/wk/missing.txt", "x.txt") },
              text: "Rename file error!" },
            { tag: "delete", send: function() { AppActions.fileDelete("/wk/missing.txt") },
              text: "Delete file error!" },
            { tag: "rename, service down", fault: "/api/filemanager&mode=status&code=503",
              send: function() { AppActions.fileRename("/wk/x.txt", "y.txt") }, text: "Rename file error!" }
        ]
    }

    function test_failureTexts(data) {
        Emulator.removeTree("/wk/missing.txt")
        if (data.fault)
            Emulator.control("/_emulator/fault?path=" + data.fault)
        data.send()
        tryCompare(testCase, "snacks", [data.text], 10000)
        // A failure lists nothing again: no listing is due.
        verify(!refreshTimer().running)
        compare(refreshTimes.length, 0)
    }

    function test_secondSuccessRestartsTheDelay() {
        verify(Emulator.writeFile("/wk/one.txt", 1))
        verify(Emulator.writeFile("/wk/two.txt", 1))
        Emulator.removeTree("/wk/one-b.txt")
        Emulator.removeTree("/wk/two-b.txt")

        // A delay long enough that the second success surely lands inside the
        // first one's, and a second reply held back so that the two successes
        // are well apart: without a restart the listing would come early.
        var delay = 3000
        var apart = 800
        refreshTimer().interval = delay
        AppActions.fileRename("/wk/one.txt", "one-b.txt")
        tryVerify(function() { return snacks.length === 1 }, 10000)
        verify(refreshTimer().running)
        Emulator.control("/_emulator/fault?path=/api/filemanager&mode=latency&ms=" + apart)
        AppActions.fileRename("/wk/two.txt", "two-b.txt")
        tryVerify(function() { return snacks.length === 2 }, 10000)
        compare(snacks, [successText, successText])
        compare(refreshTimes.length, 0, "the first delay had not run out")
        verify(snackTimes[1] - snackTimes[0] >= apart, snackTimes[1] - snackTimes[0])

        tryVerify(function() { return refreshTimes.length === 1 }, delay + 10000)
        verify(refreshTimes[0] - snackTimes[1] >= delay * 0.9,
               "refreshed " + (refreshTimes[0] - snackTimes[1]) + " ms after the second")
        verify(!refreshTimer().running, "no second listing is due")
    }

    function test_restoreAfterTheQuestion_data() {
        return [
            { tag: "accepted", accept: true },
            { tag: "rejected", accept: false }
        ]
    }

    function test_restoreAfterTheQuestion(data) {
        verify(Emulator.writeFile("/wk/restore-me.txt", 5))
        var fsId = fsIdOf("/wk", "/wk/restore-me.txt")
        AppActions.fileDelete("/wk/restore-me.txt")
        tryVerify(function() { return !Emulator.exists("/wk/restore-me.txt") }, 10000)
        // Let the delete's own refresh pass first.
        tryVerify(function() { return refreshTimes.length === 1 }, 10000)
        listed("/api/recycle/list", function() { AppActions.showRecycleList(1) })
        verify(Util.recordOf(DirListStore.dirlistModel, "/wk/restore-me.txt"), "not in the recycle bin")
        Emulator.clearRequests()

        AppActions.askToRecycleRestore(fsId)
        tryCompare(questions.questionDialog, "opened", true)
        compare(questions.questionDialog.text, "Restore current file?")
        compare(questions.questionDialog.title, "")
        answer(questions.questionDialog, data.accept)

        if (!data.accept) {
            verify(actions.indexOf("recycleRestore") < 0)
            requestsSettled()
            compare(Util.exactly("/api/recycle/restore").length, 0)
            verify(!Emulator.exists("/wk/restore-me.txt"))
            return
        }
        tryVerify(function() { return Emulator.exists("/wk/restore-me.txt") }, 10000)
        var sent = Util.exactly("/api/recycle/restore")
        compare(sent.length, 1)
        compare(Util.form(sent[0].body).fidlist, "[" + fsId + "]")
        // The recycle bin is listed again at its page, without the file.
        tryVerify(function() { return Util.exactly("/api/recycle/list").length === 1 }, 10000)
        compare(Util.exactly("/api/recycle/list")[0].query.page, "1")
        tryCompare(DirListStore, "refreshing", false)
        verify(!Util.recordOf(DirListStore.dirlistModel, "/wk/restore-me.txt"))
    }

    function test_shareClearsTheEarlierLink_data() {
        return [
            { tag: "public", send: function(id) { AppActions.pubShare(id) }, password: false },
            { tag: "private", send: function(id) { AppActions.privShare(id) }, password: true }
        ]
    }

    function test_shareClearsTheEarlierLink(data) {
        verify(Emulator.writeFile("/wk/shared.txt", 5))
        var fsId = fsIdOf("/wk", "/wk/shared.txt")
        ShareStore.sharelink = "http://stale.example/s/old"
        ShareStore.password = "old1"
        ShareStore.showErrorLabel = true
        Emulator.clearRequests()

        data.send(fsId)
        // Cleared before the request goes out: the card never shows the old link.
        compare(ShareStore.sharelink, "")
        compare(ShareStore.password, "")
        compare(ShareStore.showErrorLabel, false)

        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000)
        tryCompare(ShareStore, "refreshing", false)
        verify(ShareStore.sharelink !== "http://stale.example/s/old")
        compare(ShareStore.password !== "", data.password)
        compare(ShareStore.showErrorLabel, false)
        var sent = Util.exactly("/share/set")
        compare(sent.length, 1)
        compare(Util.form(sent[0].body).fid_list, "[" + fsId + "]")
    }

    function test_shareFailureShowsTheErrorLabel() {
        ShareStore.sharelink = "http://stale.example/s/old"
        Emulator.control("/_emulator/fault?path=/share/set&mode=status&code=500")
        AppActions.pubShare("123")
        compare(ShareStore.sharelink, "")
        tryCompare(ShareStore, "showErrorLabel", true, 10000)
        compare(ShareStore.refreshing, false)
        compare(ShareStore.sharelink, "")
    }

    function test_cancelShareReloadsTheFirstPage() {
        verify(Emulator.writeFile("/wk/cancel-me.txt", 5))
        var fsId = fsIdOf("/wk", "/wk/cancel-me.txt")
        AppActions.pubShare(fsId)
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000)
        AppActions.showShareRecord("1")
        tryVerify(function() {
            var list = ShareStore.shareRecordList
            for (var i = 0; list && i < list.length; ++i) {
                if (list[i].typicalPath === "/wk/cancel-me.txt")
                    return true
            }
            return false
        }, 10000)
        var shareId = ""
        for (var i = 0; i < ShareStore.shareRecordList.length; ++i) {
            if (ShareStore.shareRecordList[i].typicalPath === "/wk/cancel-me.txt")
                shareId = String(ShareStore.shareRecordList[i].shareId)
        }
        verify(shareId !== "")
        // The user is on another page when cancelling.
        tryCompare(ShareStore, "refreshing", false, 10000)
        Emulator.clearRequests()
        AppActions.showShareRecord(2)
        tryVerify(function() { return Util.exactly("/share/record").length === 1 }, 10000)
        compare(Util.exactly("/share/record")[0].query.page, "2")
        tryCompare(ShareStore, "refreshing", false, 10000)
        Emulator.clearRequests()

        AppActions.askToCancelShare(shareId)
        tryCompare(questions.questionDialog, "opened", true)
        compare(questions.questionDialog.title, "Cancel Share?")
        compare(questions.questionDialog.text,
                "Canceling share will delete this share link and prevent people visit file from this link")
        answer(questions.questionDialog, true)

        tryVerify(function() { return Util.exactly("/share/record").length === 1 }, 10000)
        compare(Util.form(Util.exactly("/share/cancel")[0].body).shareid_list, "[" + shareId + "]")
        compare(Util.exactly("/share/record")[0].query.page, "1")
        tryVerify(function() {
            var list = ShareStore.shareRecordList || []
            for (var i = 0; i < list.length; ++i) {
                if (String(list[i].shareId) === shareId)
                    return false
            }
            return true
        }, 10000)
    }

    function test_logoutQuestion_data() {
        return [
            { tag: "rejected", accept: false, logouts: 0 },
            { tag: "accepted", accept: true, logouts: 1 }
        ]
    }

    function test_logoutQuestion(data) {
        AppActions.askToLogout()
        tryCompare(questions.questionDialog, "opened", true)
        compare(questions.questionDialog.text, "Logout now?")
        compare(questions.questionDialog.title, "")
        answer(questions.questionDialog, data.accept)
        compare(logoutSpy.count, data.logouts)
        // The next tests need a session again.
        verify(Emulator.signIn("demo"))
    }

    function test_aNewQuestionEndsTheOpenOne() {
        verify(Emulator.writeFile("/wk/keep.txt", 1))
        Emulator.clearRequests()
        AppActions.askToDelete("/wk/keep.txt")
        tryCompare(questions.questionDialog, "opened", true)
        AppActions.askToLogout()
        compare(questions.questionDialog.text, "Logout now?")
        answer(questions.questionDialog, false)
        // Neither the delete nor the sign-out went ahead.
        verify(actions.indexOf("fileDelete") < 0)
        requestsSettled()
        compare(Util.exactly("/api/filemanager").length, 0)
        compare(logoutSpy.count, 0)
        verify(Emulator.exists("/wk/keep.txt"))
    }

    function test_savePath_data() {
        return [
            { tag: "accepted", accept: true },
            { tag: "rejected", accept: false }
        ]
    }

    function test_savePath(data) {
        var folder = Emulator.scratchFolderUrl("save-path-" + data.tag)
        AppActions.askToSelectDownloadPath("/Documents/readme.txt", "readme.txt")
        tryCompare(savePath.fileDialog, "visible", true)
        compare(savePath.fileDialog.title, "Select save path")
        verify(savePath.fileDialog.selectFolder)
        verify(savePath.script.running)
        savePath.fileDialog.folder = folder
        if (data.accept)
            savePath.fileDialog.accept()
        else
            savePath.fileDialog.reject()
        verify(!savePath.script.running)
        if (!data.accept) {
            compare(downloads.length, 0)
            return
        }
        compare(downloads.length, 1)
        compare(downloads[0].file, "/Documents/readme.txt")
        compare(downloads[0].saveName, "readme.txt")
        compare(String(downloads[0].savePath).replace(/\/$/, ""), folder)
        tryVerify(function() { return Emulator.filesIn(folder).indexOf("readme.txt") >= 0 }, 20000)
    }

    function test_aDownloadFromElsewhereEndsTheFolderQuestion() {
        var folder = Emulator.scratchFolderUrl("elsewhere")
        AppActions.askToSelectDownloadPath("/Documents/readme.txt", "readme.txt")
        tryCompare(savePath.fileDialog, "visible", true)
        AppActions.downloadFile("/Documents/notes.md", folder, "notes.md")
        verify(!savePath.script.running)
        tryCompare(savePath.fileDialog, "visible", false)
        // A late answer to the ended question sends nothing.
        savePath.fileDialog.accept()
        compare(downloads.length, 1)
        compare(downloads[0].file, "/Documents/notes.md")
    }

    function test_questionsOfAClosedWindow_data() {
        return [
            { tag: "rename", send: function() { AppActions.askToRename("/wk/x.txt") }, dialog: "renameDialog" },
            { tag: "delete", send: function() { AppActions.askToDelete("/wk/x.txt") }, dialog: "questionDialog" },
            { tag: "logout", send: function() { AppActions.askToLogout() }, dialog: "questionDialog" },
            { tag: "save path", send: function() { AppActions.askToSelectDownloadPath("/wk/x.txt", "x.txt") }, dialog: "" }
        ]
    }

    function test_questionsOfAClosedWindow(data) {
        questions.listening = false
        savePath.listening = false
        adapter.enabled = false
        try {
            // A question opens as its action is dispatched; none did.
            data.send()
            verify(!questions.renameDialog.visible)
            verify(!questions.questionDialog.visible)
            verify(!savePath.fileDialog.visible)
            verify(!savePath.script.running)
            // The workers are deaf too.
            AppActions.fileDelete("/wk/x.txt")
            requestsSettled()
            compare(Util.exactly("/api/filemanager").length, 0)
        } finally {
            questions.listening = true
            savePath.listening = true
            adapter.enabled = true
        }
    }

    function test_closingTheWindowEndsAnOpenQuestion() {
        AppActions.askToRename("/wk/x.txt")
        tryCompare(questions.renameDialog, "opened", true)
        questions.listening = false
        tryCompare(questions.renameDialog, "visible", false)
        questions.listening = true
        compare(actions.indexOf("fileRename"), -1)
    }
}
