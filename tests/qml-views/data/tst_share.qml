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

    // Every test starts from a fresh window on the root folder and shares files
    // of its own, so none depends on what another left behind.
    function init() {
        Bridge.control("/_emulator/reset")
        Bridge.clearRequests()
        Bridge.clearClipboard()
        openMainWindow()
    }

    function cleanup() {
        closeMainWindow()
        Bridge.control("/_emulator/reset")
    }

    function fsIdOf(path) {
        var list = DirListStore.dirlistModel
        for (var i = 0; i < list.length; ++i) {
            if (list.get(i).path === path)
                return String(list.get(i).fs_id)
        }
        return ""
    }

    function shareFromList(fileName, entryText) {
        var row = rowWithText(fileName, waitShown(byObjectName("fileList"), "the file list"))
        click(buttonIn(row, "social/share"), "share button of " + fileName)
        click(waitShown(byText(entryText), entryText + " entry"), entryText)
        return waitShown(byObjectName("shareLinkView"), "the share card")
    }

    // Shares through the menu and the card; the link (and password) it got.
    function share(fileName, entryText) {
        shareFromList(fileName, entryText)
        var isPrivate = entryText === "share private"
        tryVerify(function() { return ShareStore.sharelink !== "" && (!isPrivate || ShareStore.password !== "") },
                  10000, "the link of " + fileName + " arrives")
        var made = { link: ShareStore.sharelink, password: ShareStore.password }
        closeOverlay()
        return made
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

    function test_public_share_card() {
        var card = shareFromList("Documents", "share public")
        tryVerify(function() { return ShareStore.sharelink !== "" }, 10000, "the link arrives")
        var publicLink = ShareStore.sharelink
        var request = lastShareRequest()
        verify(request.body.indexOf(encodeURIComponent("[" + fsIdOf("/Documents") + "]")) >= 0, request.body)
        compare(request.body.indexOf("pwd="), -1, "a public share has no password")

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

    function test_private_share_card() {
        var card = shareFromList("Music", "share private")
        tryVerify(function() { return ShareStore.sharelink !== "" && ShareStore.password !== "" }, 10000,
                  "link and password arrive")
        var privateLink = ShareStore.sharelink
        var privatePassword = ShareStore.password
        verify(/^[0-9A-Za-z]{4}$/.test(privatePassword), privatePassword)
        var request = lastShareRequest()
        verify(request.body.indexOf(encodeURIComponent("[" + fsIdOf("/Music") + "]")) >= 0, request.body)
        verify(request.body.indexOf("pwd=" + privatePassword) >= 0, request.body)

        compare(find(card, byObjectName("linkLabel")).text, privateLink)
        compare(shown(byObjectName("passwordLabel"), card).text, privatePassword)
        screenshot("share-private-card")

        click(find(card, byObjectName("copyButton")), "Copy to clipboard")
        compare(Bridge.clipboardText(), privateLink + " password: " + privatePassword)
        closeOverlay()
    }

    function test_failed_share_shows_the_error() {
        Bridge.control("/_emulator/fault?path=/share/set&mode=status&code=500")
        var card = shareFromList("Videos", "share public")
        waitShown(byObjectName("shareErrorLabel"), "Share error", card, 10000)
        compare(shown(byObjectName("linkRow"), card), null)
        compare(ShareStore.sharelink, "")
        screenshot("share-error-card")
        closeOverlay()
    }

    function test_my_share_lists_copies_and_cancels() {
        var publicShare = share("Pictures", "share public")
        var privateShare = share("Downloads", "share private")
        var publicLink = publicShare.link
        var privateLink = privateShare.link
        var privatePassword = privateShare.password
        verify(privateLink !== publicLink)

        click(sidebarEntry("My Share"), "My Share")
        var list = waitShown(byObjectName("shareRecordList"), "the share records")
        var publicRow = rowWithText("Pictures", list)
        var privateRow = rowWithText("Downloads", list)
        var listed = list.count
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
        click(waitShown(byText("Stop sharing"), "Stop sharing button"), "Stop sharing")

        tryCompare(list, "count", listed - 1, 10000)
        verify(rowWithText("Downloads", list))
        compare(shown(function(item) { return item.text === "Pictures" && item.showDivider !== undefined }, list),
                null, "the cancelled share is gone")
        var cancels = Bridge.requests("/share/cancel")
        compare(cancels.length, 1)
        verify(cancels[0].body.indexOf(encodeURIComponent("[" + shareId + "]")) >= 0, cancels[0].body)
    }
}
