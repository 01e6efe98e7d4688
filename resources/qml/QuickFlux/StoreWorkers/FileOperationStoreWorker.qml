import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"

// Renames and deletes remote files. The service may list the old state for a
// short while after accepting a change, so the view is listed again 500 ms
// after the last success.
StoreWorker {
    id: worker

    property alias delegate: operations
    property alias refreshTimer: refreshTimer

    property VaskFileOperationDelegate __operations: VaskFileOperationDelegate {
        id: operations
        onRequestFailure: {
            if (t === VaskFileOperationDelegate.OPERATION_RENAME)
                AppActions.snackbarInfo(qsTr("Rename file error!"))
            else if (t === VaskFileOperationDelegate.OPERATION_DELETE)
                AppActions.snackbarInfo(qsTr("Delete file error!"))
        }
        onRequestSuccess: {
            AppActions.snackbarInfo(qsTr("Operation success, but Nimbrel server may take some time to response. ")
                                    + qsTr("Please refresh manually if view not change."))
            refreshTimer.restart()
        }
    }

    property Timer __refreshTimer: Timer {
        id: refreshTimer
        interval: 500
        repeat: false
        onTriggered: AppActions.refreshCurrentView()
    }

    Filter {
        type: ActionTypes.fileRename
        onDispatched: operations.rename(message.path, message.newName)
    }

    Filter {
        type: ActionTypes.fileDelete
        onDispatched: operations.deleteFile(message.path)
    }

    Filter {
        type: ActionTypes.fileDeleteSeveral
        onDispatched: operations.deleteFiles(message.paths)
    }
}
