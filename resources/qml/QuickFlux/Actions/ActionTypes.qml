pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0

// Every action of the main window by name; each value is its own name.
KeyTable {
    // Browsing
    property string showRootDir
    property string showDir
    property string refreshCurrentView
    property string showCategory
    property string showRecycleList
    property string askToRecycleRestore
    property string recycleRestore
    property string showNextPage
    property string setGridView

    // Messages for the user
    property string infomToNeedRelogin
    property string snackbarInfo

    // Downloads
    property string askToSelectDownloadPath
    property string downloadFile
    property string stopTask
    property string startTask
    property string showDownloadingComponent
    property string showCompletedComponent
    property string pauseAllTasks
    property string resumeAllTasks
    property string moveTaskToTop
    property string clearFinishedTasks
    property string changeDownloadSetting
    property string setDownloadFolder
    property string setListingTimeout

    // Rename and delete
    property string askToRename
    property string fileRename
    property string askToDelete
    property string fileDelete

    // Sharing
    property string pubShare
    property string privShare
    property string showShareRecord
    property string askToCancelShare
    property string cancelShare

    // Overlay, search, session
    property string askToOpenOverlayView
    property string search
    property string refreshCurrentSearch
    property string clearCurrentSearch
    property string askToLogout
    property string askToRemoveTask
    property string removeTask
    property string removeCompletedTask
    property string openFile
    property string showInFolder
    property string askToQuit
    property string quitApplication

    // Several picked files at once
    property string askToDeleteSeveral
    property string fileDeleteSeveral
    property string askToRecycleRestoreSeveral
    property string recycleRestoreSeveral
    property string pubShareSeveral
    property string privShareSeveral
    property string askToDownloadSeveral
    property string downloadSeveral
    property string askToResolveNameClashes
    property string resolveNameClashes
    property string cancelFolderDownload
}
