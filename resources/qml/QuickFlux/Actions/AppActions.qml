pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import "."

// What the views call: each member sends one action of ActionTypes through the
// dispatcher. The signals are sent as the action of their own name.
ActionCreator {
    signal showRootDir()
    signal refreshCurrentView()
    signal showDownloadingComponent()
    signal showCompletedComponent()

    function snackbarInfo(info) {
        AppDispatcher.dispatch(ActionTypes.snackbarInfo, { info: info })
    }

    function showDir(dir) {
        AppDispatcher.dispatch(ActionTypes.showDir, { dir: dir })
    }

    function infomToNeedRelogin(detail) {
        AppDispatcher.dispatch(ActionTypes.infomToNeedRelogin,
                               { text: qsTr("Need to relogin! Maybe this is due to ") + detail })
    }

    function downloadFile(file, savePath, saveName) {
        console.debug("===== dispatch downloadFile")
        AppDispatcher.dispatch(ActionTypes.downloadFile, { file: file, savePath: savePath, saveName: saveName })
    }

    function askToSelectDownloadPath(file, saveName) {
        AppDispatcher.dispatch(ActionTypes.askToSelectDownloadPath, { file: file, saveName: saveName })
    }

    // Not an action: the transfers page goes onto the window's page stack.
    function showDownloadPage(stack) {
        if (stack)
            stack.push("qrc:/Pages/DownloadViewPage.qml")
    }

    // Not an action: the settings page goes onto the window's page stack.
    function showSettingsPage(stack) {
        if (stack)
            stack.push("qrc:/Pages/SettingsPage.qml")
    }

    // Every download of the transfers page pauses, or every paused and
    // failed one is queued again.
    function pauseAllTasks() {
        AppDispatcher.dispatch(ActionTypes.pauseAllTasks)
    }

    function resumeAllTasks() {
        AppDispatcher.dispatch(ActionTypes.resumeAllTasks)
    }

    // The download (or a folder's group) goes first in the list and the queue.
    function moveTaskToTop(hash) {
        AppDispatcher.dispatch(ActionTypes.moveTaskToTop, { hash: hash })
    }

    // The finished list is emptied; the files stay.
    function clearFinishedTasks() {
        AppDispatcher.dispatch(ActionTypes.clearFinishedTasks)
    }

    // name: "maxActiveDownloads", "downloadRateLimit" (bytes per second, 0
    // for none) or "connectionsPerDownload"; applies at once.
    function changeDownloadSetting(name, value) {
        AppDispatcher.dispatch(ActionTypes.changeDownloadSetting, { name: name, value: value })
    }

    // Where downloads go: asked every time, or always `folder` (a file: URL).
    function setDownloadFolder(askEveryTime, folder) {
        AppDispatcher.dispatch(ActionTypes.setDownloadFolder, { askEveryTime: askEveryTime, folder: folder })
    }

    // How long a listing (or a search) may wait for the service's first byte, in seconds.
    function setListingTimeout(seconds) {
        AppDispatcher.dispatch(ActionTypes.setListingTimeout, { seconds: seconds })
    }

    function stopTask(hash) {
        AppDispatcher.dispatch(ActionTypes.stopTask, { hash: hash })
    }

    function startTask(hash) {
        AppDispatcher.dispatch(ActionTypes.startTask, { hash: hash })
    }

    function privShare(fsId) {
        AppDispatcher.dispatch(ActionTypes.privShare, { fsid: fsId })
    }

    function pubShare(fsId) {
        AppDispatcher.dispatch(ActionTypes.pubShare, { fsid: fsId })
    }

    function askToRename(path) {
        AppDispatcher.dispatch(ActionTypes.askToRename, { path: path })
    }

    function fileRename(path, newName) {
        console.debug("===== dispatch path " + path + " new name " + newName)
        AppDispatcher.dispatch(ActionTypes.fileRename, { path: path, newName: newName })
    }

    function askToDelete(path) {
        AppDispatcher.dispatch(ActionTypes.askToDelete, { path: path })
    }

    function fileDelete(path) {
        AppDispatcher.dispatch(ActionTypes.fileDelete, { path: path })
    }

    function showCategoryAll() {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "all" })
    }

    function showVideo(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "video", page: page })
    }

    function showImage(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "image", page: page })
    }

    function showDoc(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "doc", page: page })
    }

    function showBT(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "bt", page: page })
    }

    function showMusic(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "music", page: page })
    }

    function showOther(page) {
        AppDispatcher.dispatch(ActionTypes.showCategory, { category: "other", page: page })
    }

    function openShareOverlayView() {
        AppDispatcher.dispatch(ActionTypes.askToOpenOverlayView, { view: "shareView" })
    }

    function openImagePreviewOverlayView(currentIndex) {
        AppDispatcher.dispatch(ActionTypes.askToOpenOverlayView, { view: "imagePreview", index: currentIndex })
    }

    function showShareRecord(page) {
        AppDispatcher.dispatch(ActionTypes.showShareRecord, { page: page })
    }

    function askToCancelShare(shareId) {
        AppDispatcher.dispatch(ActionTypes.askToCancelShare, { shareId: shareId })
    }

    function cancelShare(shareId) {
        AppDispatcher.dispatch(ActionTypes.cancelShare, { shareId: shareId })
    }

    function showRecycleList(page) {
        AppDispatcher.dispatch(ActionTypes.showRecycleList, { page: page })
    }

    // The user scrolled to the end of a category with pages not listed yet.
    function showNextPage() {
        AppDispatcher.dispatch(ActionTypes.showNextPage, {})
    }

    // The user chose cards (true) or rows (false) for the listing shown.
    function setGridView(grid) {
        AppDispatcher.dispatch(ActionTypes.setGridView, { grid: grid })
    }

    function askToRecycleRestore(fsId) {
        AppDispatcher.dispatch(ActionTypes.askToRecycleRestore, { fsId: fsId })
    }

    function recycleRestore(fsId) {
        AppDispatcher.dispatch(ActionTypes.recycleRestore, { fsId: fsId })
    }

    function search(key) {
        AppDispatcher.dispatch(ActionTypes.search, { key: key })
    }

    function refreshCurrentSearch() {
        AppDispatcher.dispatch(ActionTypes.refreshCurrentSearch)
    }

    function clearCurrentSearch() {
        AppDispatcher.dispatch(ActionTypes.clearCurrentSearch)
    }

    // A paused, failed or queued download and its partial file go, after a
    // question that names its state ("paused" when not given).
    function askToRemoveTask(hash, fileName, stateWord) {
        AppDispatcher.dispatch(ActionTypes.askToRemoveTask, { hash: hash, fileName: fileName,
                                                              stateWord: stateWord || "paused" })
    }

    function removeTask(hash, removePartialFile) {
        AppDispatcher.dispatch(ActionTypes.removeTask, { hash: hash, removePartialFile: removePartialFile })
    }

    // A finished download leaves the finished list; its file stays.
    function removeCompletedTask(identifier) {
        AppDispatcher.dispatch(ActionTypes.removeCompletedTask, { identifier: identifier })
    }

    // A downloaded file opened with the desktop's handler, or its folder shown.
    function openFile(filePath) {
        AppDispatcher.dispatch(ActionTypes.openFile, { filePath: filePath })
    }

    function showInFolder(filePath) {
        AppDispatcher.dispatch(ActionTypes.showInFolder, { filePath: filePath })
    }

    // Quitting asks first while downloads run.
    function askToQuit() {
        AppDispatcher.dispatch(ActionTypes.askToQuit)
    }

    function quitApplication() {
        AppDispatcher.dispatch(ActionTypes.quitApplication)
    }

    function askToLogout() {
        AppDispatcher.dispatch(ActionTypes.askToLogout)
    }

    // Several picked files: one question naming how many, then one request
    // with the whole list.
    function askToDeleteSeveral(paths) {
        AppDispatcher.dispatch(ActionTypes.askToDeleteSeveral, { paths: paths })
    }

    function fileDeleteSeveral(paths) {
        AppDispatcher.dispatch(ActionTypes.fileDeleteSeveral, { paths: paths })
    }

    function askToRecycleRestoreSeveral(fsIds) {
        AppDispatcher.dispatch(ActionTypes.askToRecycleRestoreSeveral, { fsIds: fsIds })
    }

    function recycleRestoreSeveral(fsIds) {
        AppDispatcher.dispatch(ActionTypes.recycleRestoreSeveral, { fsIds: fsIds })
    }

    // One link for all of them.
    function pubShareSeveral(fsIds) {
        AppDispatcher.dispatch(ActionTypes.pubShareSeveral, { fsids: fsIds })
    }

    function privShareSeveral(fsIds) {
        AppDispatcher.dispatch(ActionTypes.privShareSeveral, { fsids: fsIds })
    }

    // Files and whole folders (file records: path and isdir): one folder
    // question for all of them, then a task per file.
    function askToDownloadSeveral(records) {
        AppDispatcher.dispatch(ActionTypes.askToDownloadSeveral, { records: records })
    }

    function downloadSeveral(records, savePath) {
        AppDispatcher.dispatch(ActionTypes.downloadSeveral, { records: records, savePath: savePath })
    }

    // Files of such a download whose names are taken in the folder: asked
    // once for all of them; `choice` is a VaskFolderDownloadPlanner.ClashChoice.
    function askToResolveNameClashes(count, firstName) {
        AppDispatcher.dispatch(ActionTypes.askToResolveNameClashes, { count: count, firstName: firstName })
    }

    function resolveNameClashes(choice) {
        AppDispatcher.dispatch(ActionTypes.resolveNameClashes, { choice: choice })
    }

    // The user stopped the listing of folders to download: no more tasks are
    // made, those made stay.
    function cancelFolderDownload() {
        AppDispatcher.dispatch(ActionTypes.cancelFolderDownload, {})
    }
}
