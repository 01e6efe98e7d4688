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

    function taskRunning(hash) {
        return delegate.taskRunning(hash)
    }

    VaskDownloadDelegate {
        id: delegate
        // Finished and failed downloads reach the desktop's notifications.
        Component.onCompleted: DownloadNotifier.watch(delegate)
    }

    Filter {
        type: ActionTypes.downloadFile
        onDispatched: {
            console.debug("==== onDispatched downloadFile " + message.file + " save to "
                          + message.savePath + " " + message.saveName)
            delegate.download(message.file, message.savePath, message.saveName)
        }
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
        type: ActionTypes.showDownloadingComponent
        onDispatched: store.downloadPageviewComponentUri = "qrc:/UI/DownloadingTaskView.qml"
    }

    Filter {
        type: ActionTypes.showCompletedComponent
        onDispatched: store.downloadPageviewComponentUri = "qrc:/UI/CompletedDLTaskView.qml"
    }
}
