import QtQuick 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// Search mode as a user sees it: an empty list on entry, results after Enter,
// folders without a download button and inert on click, a download straight
// from the results, and an empty list again on the next entry.
ViewsTestCase {
    id: testCase
    name: "Search"

    // Every test starts from a fresh window and searches for itself.
    function init() {
        Bridge.control("/_emulator/reset")
        openMainWindow()
    }

    function cleanup() {
        closeMainWindow()
    }

    function resultList() {
        return shown(byObjectName("searchList"))
    }

    function enterSearchMode() {
        click(actionButton("Search"), "Search action")
        return waitShown(byObjectName("searchList"), "the search results")
    }

    function leaveSearchMode() {
        var button = actionButton("Close search mode")
        // The field slides in from the right.
        tryVerify(function() { return button.mapToItem(null, 0, 0).x < window.width / 2 }, 5000, "the field is in place")
        click(button, "close search button")
        tryVerify(function() { return resultList() === null }, 5000, "the results are gone")
    }

    function search(key) {
        var field = waitShown(function(item) { return item.characterLimit !== undefined && item.accepted !== undefined },
                              "the search field")
        activateMainWindow()
        field.forceActiveFocus()
        tryVerify(function() { return field.activeFocus })
        // Replace whatever is typed, as a user would.
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Backspace)
        for (var i = 0; i < key.length; ++i)
            keyClick(key.charAt(i))
        compare(field.text, key)
        Bridge.clearRequests()
        keyClick(Qt.Key_Return)
        tryVerify(function() { return Bridge.requests("/api/search").length > 0 && !SearchStore.refreshing }, 10000,
                  "the search was sent and answered")
        var sent = Bridge.requests("/api/search")
        compare(sent[sent.length - 1].query.key, key)
    }

    function test_1_results_fill_on_enter() {
        var list = enterSearchMode()
        compare(list.count, 0, "entering search mode starts empty")

        search("Holiday")
        var row = rowWithText("Holiday", list)
        verify(row.subText.indexOf("Dir - ") === 0, row.subText)
        verify(row.subText.indexOf(" - /Pictures/Holiday") > 0, row.subText)
        compare(row.iconName, "file/folder")
        compare(buttonIn(row, "file/file_download"), null, "no download button for a folder")
        verify(buttonIn(row, "social/share"), "share button")
        verify(buttonIn(row, "navigation/more_vert"), "more button")

        // A folder in the results does not open.
        var listed = DirListStore.currentPath
        Bridge.clearRequests()
        clearActions()
        click(row, "folder row")
        // A row asks for anything through an action, at once; none was sent.
        compare(actions.length, 0, JSON.stringify(actions))
        compare(DirListStore.currentPath, listed)
        compare(Bridge.requests("/api/list").length, 0)
        verify(resultList() !== null, "still in search mode")
        screenshot("search-results")
    }

    function test_2_download_from_results() {
        enterSearchMode()
        search("beach")
        var list = resultList()
        var row = rowWithText("beach.jpg", list)
        compare(row.iconName, "image/image")
        verify(/^\d+(\.\d+)? (B|KB|MB) - \d{4}\/\d\d\/\d\d \d\d:\d\d - \/Pictures\/Holiday\/beach\.jpg$/.test(row.subText),
               row.subText)
        clearActions()
        click(buttonIn(row, "file/file_download"), "download button")
        var question = answerFolderQuestion(Bridge.freshFolderUrl("search"))
        compare(question.file, "/Pictures/Holiday/beach.jpg")
        compare(question.saveName, "beach.jpg")
        tryVerify(function() {
            var done = DownloadStore.completedModel
            for (var i = 0; i < done.length; ++i) {
                if (String(done[i].filePath) === Bridge.folderPath("search") + "/beach.jpg")
                    return true
            }
            return false
        }, 30000, "the download finishes")
        compare(Bridge.localSha256(Bridge.folderPath("search") + "/beach.jpg"),
                Bridge.remoteSha256("/Pictures/Holiday/beach.jpg"))
    }

    function test_3_share_menu_of_a_result() {
        enterSearchMode()
        search("beach")
        var row = rowWithText("beach.jpg", resultList())
        click(buttonIn(row, "social/share"), "share button")
        waitShown(byText("share public"), "share public entry")
        verify(shown(byText("share private")), "share private entry")
        compare(shown(byText("rename")), null)
        compare(shown(byText("delete")), null)
        compare(shown(byText("download")), null)
        clickAside()
        tryVerify(function() { return shown(byText("share public")) === null }, 5000, "the menu closes")
    }

    function test_4_entering_again_starts_empty() {
        enterSearchMode()
        search("beach")
        verify(SearchStore.searchModel.length > 0)
        leaveSearchMode()
        var list = enterSearchMode()
        tryCompare(list, "count", 0)
        compare(SearchStore.searchModel.length, 0)
        leaveSearchMode()
    }
}
