import QtQuick 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// Sharing as a user sees it: public and private links from a row's share menu
// on the overlay card, the clipboard texts, the error card, the records under
// "My Share" with the lock of private links, and cancelling one.
ViewsTestCase {
    id: testCase
    name: "Share"

    property string privateLink: ""
    property string privatePassword: ""
    property string publicLink: ""

    function initTestCase() {
        Bridge.control("/_emulator/reset")
        openMainWindow()
    }

    function cleanupTestCase() {
        Bridge.control("/_emulator/reset")
        closeMainWindow()
    }

    function fsIdOf(path) {
        var list = DirListStore.dirlistModel
        for (var i = 0; i < list.length; ++i) {
            if (list[i].path === path)
                return String(list[i].fs_id)
        }
        return ""
    }

    function shareFromList(fileName, entryText) {
        var row = rowWithText(fileName)
        click(buttonIn(row, "social/share"), "share button of " + fileName)
        click(waitShown(byText(entryText), entryText + " entry"), entryText)
        return waitShown(byObjectName("shareLinkView"), "the share card")
    }

    function closeOverlay() {
        pressEscape()
        tryVerify(function() { return shown(byObjectName("shareLinkView")) === null }, 5000, "the card closes")
    }

    function lastShareRequest() {
        var sent = Bridge.requests("/share/set")
        verify(sent.length > 0, "a share request was sent")
        return sent[sent.length - 1]
    }

    function test_1_public_share_card() {
        Bridge.clearRequests()
        Bridge.clearClipboard()
        var card = shareFromList("Documents", "share public")
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000, "the link arrives")
        publicLink = ShareStore.sharelink
        verify(lastShareRequest().body.indexOf(encodeURIComponent("[" + fsIdOf("/Documents") + "]")) >= 0,
               lastShareRequest().body)

        verify(shown(byObjectName("linkRow"), card), "the link row")
        compare(find(card, byObjectName("linkLabel")).text, publicLink)
        compare(shown(byObjectName("passwordLabel"), card), null)
        compare(shown(byObjectName("shareErrorLabel"), card), null)
        screenshot("share-public-card")

        click(find(card, byObjectName("copyButton")), "Copy to clipboard")
        compare(Bridge.clipboardText(), publicLink)
        waitShown(byText("Copyed!!"), "the snackbar")
        closeOverlay()
    }

    function test_2_private_share_card() {
        Bridge.clearClipboard()
        var card = shareFromList("Music", "share private")
        tryVerify(function() { return ShareStore.sharelink !== "" && ShareStore.password !== "" }, 10000,
                  "link and password arrive")
        privateLink = ShareStore.sharelink
        privatePassword = ShareStore.password
        verify(privateLink !== publicLink)
        verify(/^[0-9A-Za-z]{4}$/.test(privatePassword), privatePassword)

        compare(find(card, byObjectName("linkLabel")).text, privateLink)
        compare(shown(byObjectName("passwordLabel"), card).text, privatePassword)
        screenshot("share-private-card")

        click(find(card, byObjectName("copyButton")), "Copy to clipboard")
        compare(Bridge.clipboardText(), privateLink + " password: " + privatePassword)
        closeOverlay()
    }

    function test_3_failed_share_shows_the_error() {
        Bridge.control("/_emulator/fault?path=/share/set&mode=status&code=500")
        var card = shareFromList("Videos", "share public")
        waitShown(byObjectName("shareErrorLabel"), "Share error", card, 10000)
        compare(shown(byObjectName("linkRow"), card), null)
        compare(ShareStore.sharelink, "")
        screenshot("share-error-card")
        closeOverlay()
        Bridge.control("/_emulator/reset")
    }

    function test_4_my_share_lists_copies_and_cancels() {
        click(sidebarEntry("My Share"), "My Share")
        var list = waitShown(byObjectName("shareRecordList"), "the share records")
        tryCompare(list, "count", 2, 10000)

        var publicRow = rowWithText("Documents", list)
        var privateRow = rowWithText("Music", list)
        compare(shown(byObjectName("lockIcon"), publicRow), null, "no lock on a public link")
        compare(shown(byObjectName("passwordLabel"), publicRow), null, "no password on a public link")
        verify(shown(byObjectName("lockIcon"), privateRow), "a lock on a private link")
        compare(shown(byObjectName("passwordLabel"), privateRow).text, privatePassword)
        compare(find(privateRow, byObjectName("linkLabel")).text, privateLink)
        compare(find(publicRow, byObjectName("linkLabel")).text, publicLink)
        compare(find(privateRow, byObjectName("categoryIcon")).name, "file/folder")

        click(find(privateRow, byObjectName("copyButton")), "copy of the private link")
        compare(Bridge.clipboardText(), privateLink + " password: " + privatePassword)
        click(find(publicRow, byObjectName("copyButton")), "copy of the public link")
        compare(Bridge.clipboardText(), publicLink)
        screenshot("share-records")

        var shareId = publicRow.shareId
        Bridge.clearRequests()
        click(find(publicRow, byObjectName("cancelShareButton")), "cancel button")
        waitShown(byText("Canceling share will delete this share link and prevent people visit file from this link"),
                  "the question")
        screenshot("share-cancel-question")
        compare(Bridge.requests("/share/cancel").length, 0, "nothing is cancelled before the answer")
        click(waitShown(byText("Ok"), "Ok button"), "Ok")

        tryCompare(list, "count", 1, 10000)
        verify(rowWithText("Music", list))
        var cancels = Bridge.requests("/share/cancel")
        compare(cancels.length, 1)
        verify(cancels[0].body.indexOf(encodeURIComponent("[" + shareId + "]")) >= 0, cancels[0].body)
    }
}
