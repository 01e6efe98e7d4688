pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"

// The download tasks, running and finished, and which of the two lists the
// transfers page shows.
AppListener {
    id: store

    property alias downloadingModel: delegate.tasks
    property alias completedModel: delegate.completedTasks
    property string downloadPageviewComponentUri: "qrc:/UI/DownloadingTaskView.qml"
    property alias planner: planner
    // Tasks of the running list that download now, and those paused (or
    // stopped after a failure); follows the list and every start and stop.
    property int runningCount: 0
    property int pausedCount: 0

    function __countTasks() {
        var list = delegate.tasks
        var running = 0
        for (var i = 0; i < (list ? list.length : 0); ++i) {
            if (delegate.taskRunning(String(list[i][DownloaderObjectKey.KeyIdentifier])))
                ++running
        }
        runningCount = running
        pausedCount = (list ? list.length : 0) - running
    }

    function taskRunning(hash) {
        return delegate.taskRunning(hash)
    }

    VaskDownloadDelegate {
        id: delegate
        // Finished and failed downloads reach the desktop's notifications.
        Component.onCompleted: {
            DownloadNotifier.watch(delegate)
            // Downloads the last run stopped by quitting go on by themselves;
            // the ones the user paused stay paused.
            delegate.resumeInterrupted()
            store.__countTasks()
        }
        onTasksChanged: store.__countTasks()
    }

    Connections {
        target: DiskEvent
        function onTaskStatusChanged(hash, status) {
            store.__countTasks()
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
