pragma Singleton
import QtQuick 2.12
import com.umberlith.ombrel.qmlplugin 1.0
import QuickFlux 1.0
import "../Actions"

// The settings the settings page shows besides the download settings of
// DownloadStore: where downloads go, asked every time or always one folder.
// Kept in the settings file; changes apply at once.
AppListener {
    id: store

    readonly property bool askDownloadFolder: askEveryTimeSetting.value || folderSetting.value === ""
    // A file: URL; empty until the user chose one.
    readonly property string downloadFolder: folderSetting.value

    StoredSetting {
        id: askEveryTimeSetting
        key: "VASK_LIB/KEY_ASK_EVERY_TIME"
        defaultValue: true
    }
    StoredSetting {
        id: folderSetting
        key: "VASK_LIB/KEY_DOWNLOAD_FOLDER"
        defaultValue: ""
    }

    Filter {
        type: ActionTypes.setDownloadFolder
        onDispatched: {
            askEveryTimeSetting.value = message.askEveryTime
            if (message.folder !== undefined && message.folder !== "")
                folderSetting.value = String(message.folder)
        }
    }
}
