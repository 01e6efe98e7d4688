import QtQuick 2.12
import QtTest 1.2
import Qt.labs.settings 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// The queue and the settings page in the real window against the emulator:
// the Settings button opens the page and its changes apply at once; with one
// download at a time the others wait as queued in order, pause and resume all
// act on every row, move to top reorders the line; the banner opens the
// running list whichever list was shown last; a fixed download folder asks no
// question.
ViewsTestCase {
    id: testCase
    name: "QueueAndSettings"

    readonly property string filePath: "/rest/2.0/pcs/file"

    // The settings file as the listing reads it at each request.
    Settings {
        id: browseFile
        category: "VASK_LIB"
    }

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

    // Nothing is left for the next test: settings back to their defaults,
    // every download paused and removed.
    function cleanup() {
        if (find(sceneRoot(), byObjectName("downloadViewPage")) || find(sceneRoot(), byObjectName("settingsPage")))
            window.pageStack.pop(null)
        tryVerify(function() { return !window.pageStack.busy })
        AppActions.changeDownloadSetting("maxActiveDownloads", 3)
        AppActions.changeDownloadSetting("downloadRateLimit", 0)
        AppActions.changeDownloadSetting("connectionsPerDownload", 4)
        AppActions.setDownloadFolder(true, "")
        AppActions.setListingTimeout(30)
        AppActions.pauseAllTasks()
        tryVerify(function() { return DownloadStore.runningCount === 0 }, 10000, "nothing runs")
        // The identifiers first: the list changes with every removal.
        var left = DownloadStore.downloadingModel
        var ids = []
        for (var i = 0; i < left.length; ++i)
            ids.push(String(left[i].identifier))
        for (i = 0; i < ids.length; ++i)
            AppActions.removeTask(ids[i], true)
        tryVerify(function() { return DownloadStore.transfers.count === 0 }, 10000, "no download is left")
    }

    function taskRowFor(fileName) {
        return find(sceneRoot(), function(item) {
            // Rows scrolled out wait hidden to be reused for other downloads.
            return item.objectName.indexOf("taskRow_") === 0 && item.fileName === fileName && !item.pooled && isShown(item)
        })
    }

    function statusOf(fileName) {
        var row = taskRowFor(fileName)
        var label = row ? find(row, byObjectName("statusLabel")) : null
        return label ? label.text : ""
    }

    function openTransfers() {
        click(actionButton("Transmission"), "Transmission action")
        waitShown(byObjectName("downloadViewPage"), "transfers page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
    }

    function test_1_settings_page_applies_at_once() {
        click(actionButton("Settings"), "Settings action")
        var page = waitShown(byObjectName("settingsPage"), "the settings page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")

        var spin = waitShown(byObjectName("maxActiveSpin"), "downloads at once", page)
        compare(spin.value, 3)
        mouseClick(spin.up.indicator)
        tryCompare(DownloadStore, "maxActiveDownloads", 4)

        var limit = waitShown(byObjectName("rateLimitSpin"), "speed limit", page)
        compare(limit.value, 0)
        mouseClick(limit.up.indicator)
        tryCompare(DownloadStore, "downloadRateLimit", 64 * 1024)

        var connections = waitShown(byObjectName("connectionsSpin"), "connections", page)
        mouseClick(connections.down.indicator)
        tryCompare(DownloadStore, "connectionsPerDownload", 3)

        // A fixed folder: the page shows it, and a download asks nothing.
        verify(find(page, byObjectName("askFolderButton")).checked)
        AppActions.setDownloadFolder(false, Bridge.freshFolderUrl("fixed"))
        tryVerify(function() { return find(page, byObjectName("fixedFolderButton")).checked })
        compare(find(page, byObjectName("fixedFolderLabel")).text, Bridge.folderPath("fixed"))
        window.pageStack.pop(null)
        tryVerify(function() { return !window.pageStack.busy })
        AppActions.changeDownloadSetting("downloadRateLimit", 0)

        click(rowWithText("Other"), "folder Other")
        waitForListing()
        click(buttonIn(rowWithText("data.bin"), "file/file_download"), "download button of data.bin")
        tryVerify(function() { return Bridge.localSha256(Bridge.folderPath("fixed") + "/data.bin")
                                      === Bridge.remoteSha256("/Other/data.bin") }, 30000, "downloaded without a question")
        verify(!window.mainPage.fileSavePathDialog || !window.mainPage.fileSavePathDialog.fileDialog.visible)
    }

    // The listing's wait for the service is on the page too, and is in the
    // settings file the moment it changes: the next listing waits as long.
    function test_1_settings_page_sets_the_listing_wait() {
        click(actionButton("Settings"), "Settings action")
        var page = waitShown(byObjectName("settingsPage"), "the settings page")
        tryVerify(function() { return !window.pageStack.busy }, 5000, "the page is in place")
        var spin = waitShown(byObjectName("listingTimeoutSpin"), "listing wait", page)
        compare(spin.value, 30)
        mouseClick(spin.up.indicator)
        tryCompare(SettingsStore, "listingTimeoutSeconds", 35)
        compare(Number(browseFile.value("KEY_LISTING_TIMEOUT_SECONDS")), 35)
        mouseClick(spin.down.indicator)
        mouseClick(spin.down.indicator)
        tryCompare(SettingsStore, "listingTimeoutSeconds", 25)
        compare(Number(browseFile.value("KEY_LISTING_TIMEOUT_SECONDS")), 25)
        // Typed values outside what the page offers are kept within it.
        AppActions.setListingTimeout(0)
        compare(Number(browseFile.value("KEY_LISTING_TIMEOUT_SECONDS")), SettingsStore.minListingTimeoutSeconds)
        compare(spin.value, SettingsStore.minListingTimeoutSeconds)
        AppActions.setListingTimeout(100000)
        compare(Number(browseFile.value("KEY_LISTING_TIMEOUT_SECONDS")), SettingsStore.maxListingTimeoutSeconds)
    }

    function test_2_queue_pause_all_resume_all_move_to_top() {
        Bridge.control("/_emulator/fault?path=" + filePath + "&mode=throttle&rate=65536&count=0")
        AppActions.changeDownloadSetting("maxActiveDownloads", 1)
        var folder = Bridge.freshFolderUrl("queue")
        AppActions.downloadFile("/Downloads/big-download.bin", folder, "big-download.bin")
        AppActions.downloadFile("/Downloads/setup.exe", folder, "setup.exe")
        AppActions.downloadFile("/Other/data.bin", folder, "data.bin")
        openTransfers()

        tryVerify(function() { return statusOf("big-download.bin").indexOf("Downloading - ") === 0 }, 10000,
                  "the first runs")
        compare(statusOf("setup.exe").indexOf("Queued · "), 0)
        compare(statusOf("data.bin").indexOf("Queued · "), 0)
        compare(taskRowFor("big-download.bin").objectName, "taskRow_0")
        compare(taskRowFor("data.bin").objectName, "taskRow_2")
        var totals = waitShown(byObjectName("totalsLabel"), "the totals")
        verify(totals.text.indexOf("3 downloads · ") === 0, totals.text)
        verify(totals.text.indexOf("2 queued") > 0, totals.text)
        screenshot("transfers-queue")

        // The banner speaks of the running ones.
        compare(DownloadStore.runningCount, 1)
        compare(DownloadStore.queuedCount, 2)

        click(waitShown(byObjectName("pauseAllButton"), "pause all"), "pause all")
        tryVerify(function() { return statusOf("big-download.bin").indexOf("Paused · ") === 0
                                      && statusOf("setup.exe").indexOf("Paused · ") === 0
                                      && statusOf("data.bin").indexOf("Paused · ") === 0 }, 10000, "all paused")

        // The last one goes first, and so runs first.
        click(find(taskRowFor("data.bin"), byObjectName("moveTopButton")), "move to top")
        tryVerify(function() { return taskRowFor("data.bin") && taskRowFor("data.bin").objectName === "taskRow_0" })
        click(waitShown(byObjectName("resumeAllButton"), "resume all"), "resume all")
        tryVerify(function() { return statusOf("data.bin").indexOf("Downloading - ") === 0 }, 10000, "the top one runs")
        compare(statusOf("big-download.bin").indexOf("Queued · "), 0)
        compare(statusOf("setup.exe").indexOf("Queued · "), 0)

        // The banner opens the running list even when the finished one was shown last.
        click(sidebarEntry("Finished"), "Finished")
        waitShown(byObjectName("completedTaskList"), "the finished list")
        window.pageStack.pop(null)
        tryVerify(function() { return !window.pageStack.busy })
        var banner = waitShown(byObjectName("runningTaskItem"), "the banner")
        // One at a time: the others are queued (or, small, already done).
        verify(/^1 running task · [12] queued$/.test(banner.text), banner.text)
        click(banner, "the banner")
        waitShown(byObjectName("downloadingTaskList"), "the running list")
        compare(DownloadStore.downloadPageviewComponentUri, "qrc:/UI/DownloadingTaskView.qml")
    }
}
