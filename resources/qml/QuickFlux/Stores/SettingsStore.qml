pragma Singleton
import QtQuick 2.12
import Qt.labs.settings 1.0
import QuickFlux 1.0
import "../Actions"

// The settings the settings page shows besides the download settings of
// DownloadStore: where downloads go, asked every time or always one folder
// (group "Downloads"), and how long a listing may wait for the service to
// start answering (group "Browse", read by the listing at each request).
// Kept in the settings file; changes apply at once.
AppListener {
    id: store

    readonly property bool askDownloadFolder: folderSettings.askEveryTime || folderSettings.folder === ""
    // A file: URL; empty until the user chose one.
    readonly property string downloadFolder: folderSettings.folder

    // Seconds; the listing itself falls back to its default for anything below 1.
    readonly property int listingTimeoutSeconds: browseSettings.listingTimeoutSeconds > 0
                                                 ? browseSettings.listingTimeoutSeconds : 30
    readonly property int minListingTimeoutSeconds: 5
    readonly property int maxListingTimeoutSeconds: 300

    Settings {
        id: browseSettings
        category: "Browse"
        property int listingTimeoutSeconds: 30
    }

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

    Filter {
        type: ActionTypes.setListingTimeout
        onDispatched: {
            var seconds = Math.round(Number(message.seconds))
            if (isNaN(seconds))
                return
            seconds = Math.max(store.minListingTimeoutSeconds, Math.min(store.maxListingTimeoutSeconds, seconds))
            browseSettings.listingTimeoutSeconds = seconds
            // The property alone is written to the file a moment later; the
            // next listing must already wait as long as asked.
            browseSettings.setValue("listingTimeoutSeconds", seconds)
        }
    }
}
