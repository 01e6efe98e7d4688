import QtQuick 2.12
import QuickFlux 1.0
import Material 0.3
import "../Actions"

// The questions asked before an action changes something: rename, delete,
// cancel a share, restore from the recycle bin, sign out. Only an accepted
// question sends the action that does the work.
Item {
    id: root

    // The scripts answer actions while true; the main window clears it when it
    // closes, so a hidden window asks nothing.
    property bool listening: true

    property alias renameDialog: renameDialog
    property alias renameField: renameField
    property alias questionDialog: questionDialog

    // The question dialog is shared: a new question ends the one still open.
    readonly property var __questionScripts: [deleteScript, cancelShareScript, restoreScript, logoutScript,
                                              removeTaskScript, quitScript]

    function __ask(script, title, text) {
        for (var i = 0; i < __questionScripts.length; ++i) {
            if (__questionScripts[i] !== script)
                __questionScripts[i].exit(-1)
        }
        questionDialog.title = title
        questionDialog.text = text
        questionDialog.open()
    }

    onListeningChanged: {
        if (listening)
            return
        renameScript.exit(-1)
        for (var i = 0; i < __questionScripts.length; ++i)
            __questionScripts[i].exit(-1)
        renameDialog.close()
        questionDialog.close()
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        title: "Rename"

        TextField {
            id: renameField
            objectName: "renameField"
            width: parent ? parent.width : implicitWidth
            onAccepted: renameDialog.accept()
        }

        onOpened: renameField.forceActiveFocus()
    }

    Dialog {
        id: questionDialog
        objectName: "questionDialog"
    }

    AppScript {
        id: renameScript
        runWhen: root.listening ? ActionTypes.askToRename : ""
        script: {
            var path = message.path
            renameField.text = AppUtility.fileObjectPathToFileName(path)
            renameDialog.open()
            once(renameDialog.accepted, function() {
                AppActions.fileRename(path, renameField.text)
                exit(0)
            })
            once(renameDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: deleteScript
        runWhen: root.listening ? ActionTypes.askToDelete : ""
        script: {
            var path = message.path
            root.__ask(deleteScript, "", "Confirm to delete" + " [" + path + "] ?")
            once(questionDialog.accepted, function() {
                AppActions.fileDelete(path)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: cancelShareScript
        runWhen: root.listening ? ActionTypes.askToCancelShare : ""
        script: {
            var shareId = message.shareId
            root.__ask(cancelShareScript, "Cancel Share?",
                       "Canceling share will delete this share link and prevent people visit file from this link")
            once(questionDialog.accepted, function() {
                AppActions.cancelShare(shareId)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: restoreScript
        runWhen: root.listening ? ActionTypes.askToRecycleRestore : ""
        script: {
            var fsId = message.fsId
            root.__ask(restoreScript, "", "Restore current file?")
            once(questionDialog.accepted, function() {
                AppActions.recycleRestore(fsId)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: removeTaskScript
        runWhen: root.listening ? ActionTypes.askToRemoveTask : ""
        script: {
            var hash = message.hash
            root.__ask(removeTaskScript, "Remove download?",
                       "Remove the " + (message.stateWord || "paused") + " download" + " [" + message.fileName + "] "
                       + "and its partly downloaded file?")
            once(questionDialog.accepted, function() {
                AppActions.removeTask(hash, true)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: quitScript
        runWhen: root.listening ? ActionTypes.askToQuit : ""
        script: {
            root.__ask(quitScript, "Quit Ombrel?",
                       "Downloads are running. They stop now and go on by themselves the next time Ombrel starts.")
            once(questionDialog.accepted, function() {
                exit(0)
                AppActions.quitApplication()
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: logoutScript
        runWhen: root.listening ? ActionTypes.askToLogout : ""
        script: {
            root.__ask(logoutScript, "", "Logout now?")
            once(questionDialog.accepted, function() {
                exit(0)
                LoginProvider.logout()
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }
}
