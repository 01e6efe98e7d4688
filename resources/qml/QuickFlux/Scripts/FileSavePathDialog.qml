import QtQuick 2.12
import QtQuick.Dialogs 1.3
import com.umberlith.ombrel.qmlplugin 1.0
import QuickFlux 1.0
import "../Actions"
import "../Stores"

// Asks where a download goes, then sends it. A download sent from elsewhere
// while the question is open ends the question.
Item {
    id: root

    // See DiskOperationDialog: a hidden main window asks nothing.
    property bool listening: true

    property alias fileDialog: fileDialog
    property alias script: pathScript
    property alias severalScript: severalScript

    onListeningChanged: {
        if (!listening)
            root.__endQuestion(-1)
    }

    function __endQuestion(code) {
        if (!pathScript.running && !severalScript.running)
            return
        if (pathScript.running)
            pathScript.exit(code)
        if (severalScript.running)
            severalScript.exit(code)
        fileDialog.close()
    }

    // The folder the dialog chose, remembered for the next question.
    function __chosenFolder() {
        // Without a selection the folder the dialog shows is the choice.
        // A path typed into the dialog's field and confirmed with Enter
        // comes as the selection while the dialog's own folder stays
        // where it was; the next opening would show the typed path but
        // choose that old folder. Moving the folder to the choice keeps
        // what the dialog shows and what it chooses the same.
        var chosen = (fileDialog.fileUrl.toString() !== "" ? fileDialog.fileUrl : fileDialog.folder).toString()
        lastFolder.value = chosen
        fileDialog.folder = chosen
        return chosen
    }

    // The folder chosen last, kept in the settings file: the chooser opens there.
    StoredSetting {
        id: lastFolder
        key: "VASK_LIB/KEY_LAST_FOLDER"
        defaultValue: ""
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Select save path")
        selectFolder: true
        selectExisting: true
        folder: lastFolder.value !== "" ? lastFolder.value : shortcuts.home
    }

    AppScript {
        id: pathScript
        runWhen: root.listening ? ActionTypes.askToSelectDownloadPath : ""
        script: {
            var file = message.file
            var saveName = message.saveName
            if (severalScript.running)
                severalScript.exit(-1)
            // The settings page may name one folder for every download.
            if (!SettingsStore.askDownloadFolder) {
                exit(0)
                AppActions.downloadFile(file, SettingsStore.downloadFolder, saveName)
                return
            }
            fileDialog.open()
            once(fileDialog.accepted, function() {
                var chosen = root.__chosenFolder()
                exit(0)
                AppActions.downloadFile(file, chosen, saveName)
            })
            once(fileDialog.rejected, function() {
                exit(1)
            })
        }
    }

    // Several files and folders: one question for all of them.
    AppScript {
        id: severalScript
        runWhen: root.listening ? ActionTypes.askToDownloadSeveral : ""
        script: {
            var records = message.records
            if (pathScript.running)
                pathScript.exit(-1)
            if (!SettingsStore.askDownloadFolder) {
                exit(0)
                AppActions.downloadSeveral(records, SettingsStore.downloadFolder)
                return
            }
            fileDialog.open()
            once(fileDialog.accepted, function() {
                var chosen = root.__chosenFolder()
                exit(0)
                AppActions.downloadSeveral(records, chosen)
            })
            once(fileDialog.rejected, function() {
                exit(1)
            })
        }
    }

    AppListener {
        enabled: root.listening
        Filter {
            type: ActionTypes.downloadFile
            onDispatched: root.__endQuestion(2)
        }
    }
}
