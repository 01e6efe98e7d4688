import QtQuick 2.12
import QuickFlux 1.0
import QtQuick.Controls 2.12 as Controls
import Material 0.3
import com.umberlith.ombrel.qmlplugin 1.0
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
    property alias clashDialog: clashDialog

    // The question dialog is shared: a new question ends the one still open.
    readonly property var __questionScripts: [deleteScript, cancelShareScript, restoreScript, logoutScript,
                                              removeTaskScript, quitScript, deleteSeveralScript,
                                              restoreSeveralScript]

    function __count(n, one, many) {
        return n === 1 ? "1 " + one : n + " " + many
    }

    // `verb` is the main button's text: what accepting does.
    function __ask(script, title, text, verb) {
        for (var i = 0; i < __questionScripts.length; ++i) {
            if (__questionScripts[i] !== script)
                __questionScripts[i].exit(-1)
        }
        questionDialog.title = title
        questionDialog.text = text
        questionDialog.positiveButtonText = verb
        questionDialog.open()
    }

    // The name without its extension, which a rename usually keeps.
    function __baseNameLength(name) {
        var dot = name.lastIndexOf(".")
        return dot > 0 ? dot : name.length
    }

    onListeningChanged: {
        if (listening)
            return
        renameScript.exit(-1)
        for (var i = 0; i < __questionScripts.length; ++i)
            __questionScripts[i].exit(-1)
        renameDialog.close()
        questionDialog.close()
        // Unanswered, the files whose names are taken are left alone.
        clashDialog.close()
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        title: qsTr("Rename")
        positiveButtonText: qsTr("Rename")

        TextField {
            id: renameField
            objectName: "renameField"
            width: parent ? parent.width : implicitWidth
            onAccepted: renameDialog.accept()
        }

        onOpened: {
            renameField.forceActiveFocus()
            renameField.input.select(0, root.__baseNameLength(renameField.text))
        }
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
            root.__ask(deleteScript, "", qsTr("Confirm to delete") + " [" + path + "] ?", qsTr("Delete"))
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
        id: deleteSeveralScript
        runWhen: root.listening ? ActionTypes.askToDeleteSeveral : ""
        script: {
            var paths = message.paths
            root.__ask(deleteSeveralScript, "",
                       qsTr("Confirm to delete") + " " + root.__count(paths.length, qsTr("item"), qsTr("items")) + "?",
                       qsTr("Delete"))
            once(questionDialog.accepted, function() {
                AppActions.fileDeleteSeveral(paths)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppScript {
        id: restoreSeveralScript
        runWhen: root.listening ? ActionTypes.askToRecycleRestoreSeveral : ""
        script: {
            var fsIds = message.fsIds
            root.__ask(restoreSeveralScript, "", qsTr("Restore") + " " + root.__count(fsIds.length, qsTr("file"), qsTr("files")) + "?",
                       qsTr("Restore"))
            once(questionDialog.accepted, function() {
                AppActions.recycleRestoreSeveral(fsIds)
                exit(0)
            })
            once(questionDialog.rejected, function() {
                exit(1)
            })
        }
    }

    // Files of a download of several whose names are taken in the chosen
    // folder: one answer for all of them. Dismissed, they are skipped.
    Dialog {
        id: clashDialog
        objectName: "clashDialog"
        title: qsTr("Files already there")
        // Three buttons and a wrapped text would size each other in a loop.
        width: Math.min(Units.dp(480), parent ? parent.width - Units.dp(48) : Units.dp(480))

        property int choice: VaskFolderDownloadPlanner.CLASH_SKIP

        onAboutToShow: choice = VaskFolderDownloadPlanner.CLASH_SKIP
        onClosed: AppActions.resolveNameClashes(choice)

        footer: Controls.DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "clashSkipButton"
                text: qsTr("Skip")
                textColor: Theme.accentColor
                onClicked: {
                    clashDialog.choice = VaskFolderDownloadPlanner.CLASH_SKIP
                    clashDialog.close()
                }
            }
            Button {
                objectName: "clashKeepBothButton"
                text: qsTr("Keep both")
                textColor: Theme.accentColor
                onClicked: {
                    clashDialog.choice = VaskFolderDownloadPlanner.CLASH_KEEP_BOTH
                    clashDialog.close()
                }
            }
            Button {
                objectName: "clashReplaceButton"
                text: qsTr("Replace")
                textColor: Theme.accentColor
                onClicked: {
                    clashDialog.choice = VaskFolderDownloadPlanner.CLASH_REPLACE
                    clashDialog.close()
                }
            }
        }
    }

    AppListener {
        enabled: root.listening
        Filter {
            type: ActionTypes.askToResolveNameClashes
            onDispatched: {
                clashDialog.text = (message.count === 1
                                    ? "\"" + message.firstName + "\" is already in the folder."
                                    : message.count + " files are already in the folder (\"" + message.firstName
                                      + "\" and others).")
                                   + " " + "Replace goes through the trash, keep both saves the new ones "
                                   + "under numbered names."
                clashDialog.open()
            }
        }
    }

    AppScript {
        id: cancelShareScript
        runWhen: root.listening ? ActionTypes.askToCancelShare : ""
        script: {
            var shareId = message.shareId
            root.__ask(cancelShareScript, qsTr("Cancel Share?"),
                       qsTr("Canceling share will delete this share link and prevent people visit file from this link"),
                       qsTr("Stop sharing"))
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
            root.__ask(restoreScript, "", qsTr("Restore current file?"), qsTr("Restore"))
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
            var states = {
                "running": qsTr("Remove the running download"),
                "queued": qsTr("Remove the queued download"),
                "failed": qsTr("Remove the failed download"),
                "paused": qsTr("Remove the paused download")
            }
            root.__ask(removeTaskScript, qsTr("Remove download?"),
                       (states[message.stateWord] || states.paused) + " [" + message.fileName + "] "
                       + qsTr("and its partly downloaded file?"), qsTr("Remove"))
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
            root.__ask(quitScript, qsTr("Quit Ombrel?"),
                       qsTr("Downloads are running. They stop now and go on by themselves the next time Ombrel starts."),
                       qsTr("Quit"))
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
            root.__ask(logoutScript, "", qsTr("Logout now?"), qsTr("Log out"))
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
