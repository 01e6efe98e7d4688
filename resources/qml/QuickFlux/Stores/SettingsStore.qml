pragma Singleton
import QtQuick 2.12
import com.umberlith.ombrel.qmlplugin 1.0
import QuickFlux 1.0
import "../Actions"

// The settings the settings page shows besides the download settings of
// DownloadStore: where downloads go, asked every time or always one folder,
// and how long a listing may wait for the service to start answering (read by
// the listing at each request).
// Kept in the settings file; changes apply at once.
AppListener {
    id: store

    readonly property bool askDownloadFolder: askEveryTimeSetting.value || folderSetting.value === ""
    // A file: URL; empty until the user chose one.
    readonly property string downloadFolder: folderSetting.value

    // Seconds; the listing itself falls back to its default for anything below 1.
    readonly property int listingTimeoutSeconds: listingTimeoutSetting.value > 0
                                                 ? listingTimeoutSetting.value : 30
    readonly property int minListingTimeoutSeconds: 5
    readonly property int maxListingTimeoutSeconds: 300

    StoredSetting {
        id: listingTimeoutSetting
        key: "VASK_LIB/KEY_LISTING_TIMEOUT_SECONDS"
        defaultValue: 30
    }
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

    Filter {
        type: ActionTypes.setListingTimeout
        onDispatched: {
            var seconds = Math.round(Number(message.seconds))
            if (isNaN(seconds))
                return
            seconds = Math.max(store.minListingTimeoutSeconds, Math.min(store.maxListingTimeoutSeconds, seconds))
            // Written to the file at once: the next listing reads it there.
            listingTimeoutSetting.value = seconds
        }
    }
}
