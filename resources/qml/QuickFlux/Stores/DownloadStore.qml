pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"

// The download tasks, running and finished, which of the two lists the
// transfers page shows, and the download settings (applied at once).
AppListener {
    id: store

    property alias downloadingModel: delegate.tasks
    property alias completedModel: delegate.completedTasks
    // The rows of the transfers page: queued, running, paused and failed
    // downloads in a stable order, a folder's files under one row.
    readonly property var transfers: delegate.transfers
    property string downloadPageviewComponentUri: "qrc:/UI/DownloadingTaskView.qml"
    property alias planner: planner
    // Tasks that download now, those waiting for their turn, and those
    // paused (or stopped after a failure).
    readonly property int runningCount: delegate.transfers.runningCount
    readonly property int queuedCount: delegate.transfers.queuedCount
    readonly property int pausedCount: delegate.transfers.pausedCount + delegate.transfers.failedCount

    readonly property int maxActiveDownloads: delegate.maxActiveDownloads
    readonly property real downloadRateLimit: delegate.downloadRateLimit
    readonly property int connectionsPerDownload: delegate.connectionsPerDownload

    function taskRunning(hash) {
        return delegate.taskRunning(hash)
    }

    function taskState(hash) {
        return delegate.taskState(hash)
    }

    VaskDownloadDelegate {
        id: delegate
        // Finished and failed downloads reach the desktop's notifications.
        Component.onCompleted: {
            DownloadNotifier.watch(delegate)
            // Downloads the last run stopped by quitting go on by themselves;
            // the ones the user paused stay paused.
            delegate.resumeInterrupted()
        }
    }

    Filter {
        type: ActionTypes.pauseAllTasks
        onDispatched: delegate.pauseAll()
    }

    Filter {
        type: ActionTypes.resumeAllTasks
        onDispatched: delegate.resumeAll()
    }

    Filter {
        type: ActionTypes.moveTaskToTop
        onDispatched: delegate.moveToTop(message.hash)
    }

    Filter {
        type: ActionTypes.clearFinishedTasks
        onDispatched: delegate.clearFinished()
    }

    Filter {
        type: ActionTypes.changeDownloadSetting
        onDispatched: {
            if (message.name === "maxActiveDownloads")
                delegate.maxActiveDownloads = message.value
            else if (message.name === "downloadRateLimit")
                delegate.downloadRateLimit = message.value
            else if (message.name === "connectionsPerDownload")
                delegate.connectionsPerDownload = message.value
        }
    }

    Filter {
        type: ActionTypes.downloadFile
        onDispatched: {
            console.debug("==== onDispatched downloadFile " + message.file + " save to "
                          + message.savePath + " " + message.saveName)
            delegate.download(message.file, message.savePath, message.saveName)
        }
    }

    // Downloads of several files and whole folders: listed, remade under the
    // chosen folder and handed to the delegate a task per file.
    VaskFolderDownloadPlanner {
        id: planner
        downloader: delegate
        onClashesFound: AppActions.askToResolveNameClashes(count, firstName)
        onFinished: AppActions.snackbarInfo(message)
        onFailed: AppActions.snackbarInfo(message)
    }

    Filter {
        type: ActionTypes.downloadSeveral
        onDispatched: planner.start(message.records, message.savePath)
    }

    Filter {
        type: ActionTypes.resolveNameClashes
        onDispatched: planner.resolveClashes(message.choice)
    }

    Filter {
        type: ActionTypes.cancelFolderDownload
        onDispatched: planner.cancel()
    }

    Filter {
        type: ActionTypes.stopTask
        onDispatched: {
            console.debug("===== try to stop " + message.hash)
            delegate.stop(message.hash)
        }
    }

    Filter {
        type: ActionTypes.startTask
        onDispatched: {
            console.debug("===== try to start " + message.hash)
            delegate.resume(message.hash)
        }
    }

    Filter {
        type: ActionTypes.removeTask
        onDispatched: delegate.removeTask(message.hash, message.removePartialFile === true)
    }

    Filter {
        type: ActionTypes.removeCompletedTask
        onDispatched: delegate.removeCompleted(message.identifier)
    }

    Filter {
        type: ActionTypes.showDownloadingComponent
        onDispatched: store.downloadPageviewComponentUri = "qrc:/UI/DownloadingTaskView.qml"
    }

    Filter {
        type: ActionTypes.showCompletedComponent
        onDispatched: store.downloadPageviewComponentUri = "qrc:/UI/CompletedDLTaskView.qml"
    }
}
