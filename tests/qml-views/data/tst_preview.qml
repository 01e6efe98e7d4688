import QtQuick 2.12
import QtTest 1.2
import "qrc:/QuickFlux/Actions"
import "qrc:/QuickFlux/Stores"

// The image preview as a user sees it: opened from a grid thumbnail at that
// picture, the band with name, folder and date while the pointer is over it,
// the arrows stopping at both ends, the strip choosing a picture, and a video
// opening the service's player page in the browser.
ViewsTestCase {
    id: testCase
    name: "Preview"

    // Every test starts from a fresh window.
    function init() {
        Bridge.control("/_emulator/reset")
        openMainWindow()
    }

    function cleanup() {
        closeMainWindow()
    }

    function openGrid(category) {
        click(sidebarEntry(category), category)
        waitShown(byObjectName("fileGrid"), "the grid")
        waitForListing()
    }

    function openPreviewAt(index) {
        var grid = shown(byObjectName("fileGrid"))
        var cell = null
        tryVerify(function() { cell = grid.itemAtIndex(index); return cell !== null }, 5000, "grid cell " + index)
        var ink = find(cell, function(item) { return item.centered !== undefined && item.clicked !== undefined })
        click(ink, "thumbnail " + index)
        var preview = waitShown(byObjectName("imagePreviewView"), "the preview")
        var image = find(preview, byObjectName("previewImage"))
        tryVerify(function() { return image.status === Image.Ready || String(image.source) === "" }, 10000,
                  "the large thumbnail loads")
        return preview
    }

    function closePreview() {
        pressEscape()
        tryVerify(function() { return shown(byObjectName("imagePreviewView")) === null }, 5000, "the preview closes")
    }

    function nameAt(index) {
        return AppUtility.fileObjectPathToFileName(DirListStore.dirlistModel.get(index).path)
    }

    function hoverImage(preview) {
        var image = find(preview, byObjectName("previewImage"))
        mouseMove(image, image.width / 2, image.height / 2)
    }

    function test_1_band_arrows_and_strip() {
        openGrid("Image")
        var count = DirListStore.dirlistModel.length
        verify(count >= 3, "the sample has several pictures")

        var preview = openPreviewAt(1)
        compare(preview.currentIndex, 1, "the preview opens at the clicked picture")
        var band = findAny(preview, byObjectName("infoBand"))
        hoverImage(preview)
        tryCompare(band, "opacity", 1, 2000)
        compare(find(band, byObjectName("nameLabel")).text, nameAt(1))
        var record = DirListStore.dirlistModel.get(1)
        compare(find(band, byObjectName("folderLabel")).text, "From: " + AppUtility.fileObjectPathToPath(record.path))
        compare(find(band, byObjectName("dateLabel")).text, "Date: " + AppUtility.formatDate(Number(record.local_mtime)))
        screenshot("preview")

        var back = find(preview, byObjectName("previousButton"))
        var forward = find(preview, byObjectName("nextButton"))
        click(back, "previous")
        compare(preview.currentIndex, 0)
        click(back, "previous on the first picture")
        compare(preview.currentIndex, 0, "nothing before the first picture")
        for (var i = 1; i < count; ++i) {
            click(forward, "next")
            compare(preview.currentIndex, i)
        }
        click(forward, "next on the last picture")
        compare(preview.currentIndex, count - 1, "nothing after the last picture")
        compare(find(band, byObjectName("nameLabel")).text, nameAt(count - 1))

        // The strip follows, and a click on a cell chooses that picture.
        var strip = find(preview, byObjectName("thumbnailStrip"))
        compare(strip.currentIndex, count - 1)
        var cell = strip.itemAtIndex(2)
        verify(cell)
        mouseClick(cell)
        compare(preview.currentIndex, 2)
        compare(strip.currentIndex, 2)
        var highlight = find(strip, byObjectName("stripHighlight"))
        tryVerify(function() { return Math.abs(highlight.x - strip.currentItem.x) < 0.5 }, 5000,
                  "the marker settles on the chosen cell")
        var centre = strip.currentItem.x + strip.currentItem.width / 2 - strip.contentX
        verify(Math.abs(centre - strip.width / 2) <= strip.height, "the current cell is kept in the middle: " + centre)

        // Away from the picture the band fades out.
        mouseMove(preview, 2, 2)
        tryCompare(band, "opacity", 0, 2000)

        // A picture is no video: a click opens nothing.
        Bridge.clearOpenedUrls()
        // The system browser is called at once, from the click itself.
        click(find(preview, byObjectName("imageHoverArea")), "the picture")
        compare(Bridge.openedUrls.length, 0)
        closePreview()
    }

    function test_2_video_opens_the_player_page() {
        openGrid("Video")
        var index = -1
        var list = DirListStore.dirlistModel
        var paths = []
        for (var i = 0; i < list.length; ++i) {
            paths.push(list.get(i).path)
            if (list.get(i).path === "/Videos/clip.mp4")
                index = i
        }
        verify(index >= 0, "the sample video is listed: " + JSON.stringify(paths))
        var preview = openPreviewAt(index)
        Bridge.clearOpenedUrls()
        click(find(preview, byObjectName("imageHoverArea")), "the video's picture")
        tryVerify(function() { return Bridge.openedUrls.length === 1 }, 5000, "one page opened")
        compare(Bridge.openedUrls[0], Bridge.httpsOrigin + "/play/video#video/path=/Videos/clip.mp4&t=-1")
        closePreview()
    }
}
