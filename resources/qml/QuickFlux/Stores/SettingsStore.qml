pragma Singleton
import QtQuick 2.12
import Qt.labs.settings 1.0
import QuickFlux 1.0
import "../Actions"

// The settings the settings page shows besides the download settings of
// DownloadStore: where downloads go, asked every time or always one folder.
// Kept in the settings file (group "Downloads"); changes apply at once.
AppListener {
    id: store

    readonly property bool askDownloadFolder: folderSettings.askEveryTime || folderSettings.folder === ""
    // A file: URL; empty until the user chose one.
    readonly property string downloadFolder: folderSettings.folder

    Settings {
        id: folderSettings
        category: "Downloads"
        property bool askEveryTime: true
        property string folder: ""
    }

    Filter {
        type: ActionTypes.setDownloadFolder
        onDispatched: {
            folderSettings.askEveryTime = message.askEveryTime
            if (message.folder !== undefined && message.folder !== "")
                folderSettings.folder = String(message.folder)
        }
    }
}
