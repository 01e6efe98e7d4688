import QtQuick 2.12
import QtTest 1.2
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"
import "Util.js" as Util

// The stores with their real logic objects against the emulator.
TestCase {
    id: testCase
    name: "Stores"

    property var reloginTexts: []

    AppListener {
        Filter {
            type: ActionTypes.infomToNeedRelogin
            onDispatched: testCase.reloginTexts.push(message.text)
        }
    }

    function initTestCase() {
        verify(Emulator.ready, Emulator.errorString)
        // Stores exist from first use on.
        verify(DirListStore && DownloadStore && SearchStore && OverlayViewStore)
    }

    function init() {
        Emulator.control("/_emulator/reset")
        reloginTexts = []
        // A known starting point: the root folder listed.
        Emulator.clearRequests()
        AppActions.showRootDir()
        waitForListing("/api/list")
        Emulator.clearRequests()
    }

    // Waits until `path` got a request and the store is idle again.
    function waitForListing(path) {
        tryVerify(function() { return Util.exactly(path).length > 0 }, 10000, "no request for " + path)
        tryCompare(DirListStore, "refreshing", false, 10000)
    }

    function test_showRootDir() {
        AppActions.showDir("/Documents")
        waitForListing("/api/list")
        Emulator.clearRequests()

        AppActions.showRootDir()
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/")
        compare(DirListStore.currentPath, "/")
        compare(DirListStore.currentPathList, ["/"])
        verify(DirListStore.viewShowAllState)
        var names = Util.paths(DirListStore.dirlistModel)
        verify(names.indexOf("/Documents") >= 0, names)
        verify(names.indexOf("/Pictures") >= 0, names)
    }

    function test_showDir() {
        AppActions.showDir("/Documents/Work")
        waitForListing("/api/list")
        compare(Util.exactly("/api/list")[0].query.dir, "/Documents/Work")
        compare(DirListStore.currentPath, "/Documents/Work")
        compare(DirListStore.currentPathList, ["/", "Documents", "Work"])
        // Folders first.
        var names = Util.paths(DirListStore.dirlistModel)
        compare(names[0], "/Documents/Work/2024")
        verify(names.indexOf("/Documents/Work/plan.docx") > 0, names)
    }

    function test_showCategory_data() {
        return [
            { tag: "video", send: function() { AppActions.showVideo(1) }, category: "1", page: "1", grid: true, expect: "/Videos/clip.mp4" },
            { tag: "image", send: function() { AppActions.showImage(1) }, category: "3", page: "1", grid: true, expect: "/Pictures/sunset.png" },
            { tag: "doc", send: function() { AppActions.showDoc(1) }, category: "4", page: "1", grid: false, expect: "/Documents/readme.txt" },
            { tag: "bt", send: function() { AppActions.showBT(1) }, category: "7", page: "1", grid: false, expect: "/Downloads/sample-data.torrent" },
            { tag: "music", send: function() { AppActions.showMusic(1) }, category: "2", page: "1", grid: false, expect: "/Music/track01.flac" },
            { tag: "other", send: function() { AppActions.showOther(1) }, category: "6", page: "1", grid: false, expect: "/Other/data.bin" },
            { tag: "page as text", send: function() { AppActions.showDoc("2") }, category: "4", page: "2", grid: false, expect: "" }
        ]
    }

    function test_showCategory(data) {
        // Leave a grid first, so a list category must switch it back.
        AppActions.showImage(1)
        waitForListing("/api/categorylist")
        Emulator.clearRequests()

        data.send()
        waitForListing("/api/categorylist")
        var sent = Util.exactly("/api/categorylist")
        compare(sent.length, 1)
        compare(sent[0].query.category, data.category)
        compare(sent[0].query.page, data.page)
        compare(DirListStore.showGridView, data.grid)
        verify(!DirListStore.viewShowAllState)
        if (data.expect !== "") {
            var names = Util.paths(DirListStore.dirlistModel)
            verify(names.indexOf(data.expect) >= 0, names)
        }
        // A category leaves the path bar's folder alone.
        compare(DirListStore.currentPath, "/")
    }

    function test_allAfterCategoryListsTheCurrentFolder() {
        AppActions.showDir("/Music")
        waitForListing("/api/list")
        AppActions.showVideo(1)
        waitForListing("/api/categorylist")
        Emulator.clearRequests()

        AppActions.showCategoryAll()
        waitForListing("/api/list")
        var sent = Util.exactly("/api/list")
        compare(sent.length, 1)
        compare(sent[0].query.dir, "/Music")
        verify(!DirListStore.showGridView)
        verify(DirListStore.viewShowAllState)
        verify(Util.paths(DirListStore.dirlistModel).indexOf("/Music/track01.flac") >= 0)
        compare(Util.exactly("/api/categorylist").length, 0)
    }

    function test_refreshCurrentView_data() {
        return [
            { tag: "folder", show: function() { AppActions.showDir("/Pictures") }, path: "/api/list",
              query: { dir: "/Pictures" } },
            { tag: "category at its page", show: function() { AppActions.showImage(2) }, path: "/api/categorylist",
              query: { category: "3", page: "2" } },
            { tag: "recycle bin at its page", show: function() { AppActions.showRecycleList(3) }, path: "/api/recycle/list",
              query: { page: "3" } }
        ]
    }

    function test_refreshCurrentView(data) {
        data.show()
        waitForListing(data.path)
        Emulator.clearRequests()

        AppActions.refreshCurrentView()
        waitForListing(data.path)
        var sent = Util.exactly(data.path)
        compare(sent.length, 1)
        for (var key in data.query)
            compare(sent[0].query[key], data.query[key], key)
        // Nothing else was listed.
        var all = Emulator.requests("/api/")
        compare(all.length, 1, JSON.stringify(all.map(function(r) { return r.path })))
    }

    function test_recycleListIsAList() {
        AppActions.showImage(1)
        waitForListing("/api/categorylist")
        verify(DirListStore.showGridView)
        AppActions.showRecycleList(1)
        waitForListing("/api/recycle/list")
        verify(!DirListStore.showGridView)
        verify(!DirListStore.viewShowAllState)
    }

    // Only an answer that says the session is gone asks to sign in again; a
    // service error is said in the list itself (with Retry), not as a session
    // problem.
    function test_listingFailureAsksToSignInOnlyForTheSession_data() {
        return [
            { tag: "service error status", fault: "mode=status&code=500", relogin: false },
            { tag: "expired session", fault: "mode=expire-session", relogin: true }
        ]
    }

    function test_listingFailureAsksToSignInOnlyForTheSession(data) {
        Emulator.control("/_emulator/fault?path=/api/list&" + data.fault)
        AppActions.showDir("/Documents")
        tryCompare(DirListStore, "listingFailed", true, 10000)
        tryCompare(DirListStore, "refreshing", false)
        verify(!DirListStore.listingTimedOut)
        compare(reloginTexts, data.relogin ? ["Need to relogin! Maybe this is due to get dirlist error"] : [])
        // An expired session stays expired: take a new one.
        verify(Emulator.signIn("demo"))
    }

    function test_search() {
        AppActions.search("readme")
        tryVerify(function() { return Util.paths(SearchStore.searchModel).indexOf("/Documents/readme.txt") >= 0 }, 10000)
        tryCompare(SearchStore, "refreshing", false)
        compare(Util.exactly("/api/search")[0].query.key, "readme")

        // The last key again, then cleared.
        Emulator.clearRequests()
        AppActions.refreshCurrentSearch()
        tryVerify(function() { return Util.exactly("/api/search").length === 1 }, 10000)
        compare(Util.exactly("/api/search")[0].query.key, "readme")
        tryCompare(SearchStore, "refreshing", false)
        AppActions.clearCurrentSearch()
        compare(SearchStore.searchModel.length, 0)

        // A server error is said in the results; only an answer that says
        // the session is gone asks for a new sign-in.
        Emulator.control("/_emulator/fault?path=/api/search&mode=status&code=500")
        AppActions.search("readme")
        tryCompare(SearchStore, "failed", true, 10000)
        verify(!SearchStore.timedOut)
        compare(reloginTexts, [])
        Emulator.control("/_emulator/fault?path=/api/search&mode=reply&body="
                         + encodeURIComponent('{"errno":-6,"list":[]}'))
        AppActions.search("readme")
        tryCompare(testCase, "reloginTexts", ["Need to relogin! Maybe this is due to Search error"], 10000)
        verify(SearchStore.failed)
    }

    function test_overlayView_data() {
        return [
            { tag: "share card", send: function() { AppActions.openShareOverlayView() },
              uri: "qrc:/UI/ShareLinkView.qml", index: -1 },
            { tag: "image preview", send: function() { AppActions.openImagePreviewOverlayView(4) },
              uri: "qrc:/UI/ImagePreviewView.qml", index: 4 },
            { tag: "unknown view", send: function() { AppDispatcher.dispatch(ActionTypes.askToOpenOverlayView, { view: "other", index: 9 }) },
              uri: "", index: -1 }
        ]
    }

    function test_overlayView(data) {
        OverlayViewStore.overlayViewUri = ""
        OverlayViewStore.itemIndex = -1
        data.send()
        compare(OverlayViewStore.overlayViewUri, data.uri)
        compare(OverlayViewStore.itemIndex, data.index)
    }

    function test_downloadPageChoice() {
        compare(DownloadStore.downloadPageviewComponentUri, "qrc:/UI/DownloadingTaskView.qml")
        AppActions.showCompletedComponent()
        compare(DownloadStore.downloadPageviewComponentUri, "qrc:/UI/CompletedDLTaskView.qml")
        AppActions.showDownloadingComponent()
        compare(DownloadStore.downloadPageviewComponentUri, "qrc:/UI/DownloadingTaskView.qml")
    }

    function test_downloadFile() {
        var folder = Emulator.scratchFolderUrl("downloads-store")
        AppActions.downloadFile("/Documents/notes.md", folder, "notes.md")
        // The file lands under the chosen folder and name.
        tryVerify(function() { return JSON.stringify(Emulator.filesIn(folder)) === '["notes.md"]' }, 20000,
                  JSON.stringify(Emulator.filesIn(folder)))
        // The finished task moves to the completed list.
        tryVerify(function() {
            var done = DownloadStore.completedModel || []
            for (var i = 0; i < done.length; ++i) {
                if (/\/downloads-store\/notes\.md$/.test(String(done[i][DownloaderObjectKey.keyFilePath])))
                    return true
            }
            return false
        }, 10000, "not in the completed list")
        var fetched = Emulator.requests("/rest/2.0/pcs/file")
        verify(fetched.length > 0)
        compare(fetched[0].query.path, "/Documents/notes.md")
    }
}
