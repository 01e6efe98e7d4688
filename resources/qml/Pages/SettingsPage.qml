import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.12
import Material 0.3
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// The settings page, from the tool bar's Settings button: where downloads go,
// how many run at once, the speed limit and the connections of a download,
// and how long a listing may wait for the service.
// Every change is sent at once and applies at once, to running downloads too.
Page {
    id: settingsPage
    objectName: "settingsPage"

    title: qsTr("Settings")

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.height + Units.dp(Const.largeSpace) * 2
        clip: true

        Scrollbar {
            flickableItem: flick
        }

        ColumnLayout {
            id: content
            x: Units.dp(Const.largeSpace)
            y: Units.dp(Const.largeSpace)
            width: Math.min(flick.width - 2 * x, Units.dp(640))
            spacing: Units.dp(Const.middleSpace)

            Label {
                style: "title"
                text: qsTr("Downloads")
            }

            Label {
                style: "subheading"
                text: qsTr("Download folder")
            }
            Controls.RadioButton {
                objectName: "askFolderButton"
                text: qsTr("Ask every time")
                checked: SettingsStore.askDownloadFolder
                onClicked: AppActions.setDownloadFolder(true, "")
            }
            RowLayout {
                Layout.fillWidth: true
                Controls.RadioButton {
                    objectName: "fixedFolderButton"
                    text: qsTr("Always save to") + ":"
                    checked: !SettingsStore.askDownloadFolder
                    onClicked: {
                        if (SettingsStore.downloadFolder === "")
                            folderDialog.open()
                        else
                            AppActions.setDownloadFolder(false, SettingsStore.downloadFolder)
                    }
                }
                Label {
                    objectName: "fixedFolderLabel"
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    style: "body1"
                    text: SettingsStore.downloadFolder !== ""
                          ? decodeURIComponent(SettingsStore.downloadFolder.replace(/^file:\/\//, ""))
                          : qsTr("(no folder chosen)")
                }
                Button {
                    objectName: "chooseFolderButton"
                    text: qsTr("Choose…")
                    textColor: Theme.primaryColor
                    onClicked: folderDialog.open()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    style: "subheading"
                    text: qsTr("Downloads at once")
                }
                Controls.SpinBox {
                    objectName: "maxActiveSpin"
                    from: 1
                    to: 50
                    editable: true
                    value: DownloadStore.maxActiveDownloads
                    onValueModified: AppActions.changeDownloadSetting("maxActiveDownloads", value)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    style: "subheading"
                    text: qsTr("Speed limit (KB/s, 0 for none)")
                }
                Controls.SpinBox {
                    objectName: "rateLimitSpin"
                    from: 0
                    to: 1000000
                    stepSize: 64
                    editable: true
                    value: Math.round(DownloadStore.downloadRateLimit / 1024)
                    onValueModified: AppActions.changeDownloadSetting("downloadRateLimit", value * 1024)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    style: "subheading"
                    text: qsTr("Connections per download")
                }
                Controls.SpinBox {
                    objectName: "connectionsSpin"
                    from: 1
                    to: 16
                    editable: true
                    value: DownloadStore.connectionsPerDownload
                    onValueModified: AppActions.changeDownloadSetting("connectionsPerDownload", value)
                }
            }
            Label {
                Layout.fillWidth: true
                style: "body1"
                color: Theme.light.subTextColor
                wrapMode: Text.WordWrap
                text: qsTr("The connection count applies to downloads started from now on.")
            }

            Label {
                Layout.topMargin: Units.dp(Const.largeSpace)
                style: "title"
                text: qsTr("Browsing")
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    style: "subheading"
                    wrapMode: Text.WordWrap
                    text: qsTr("Wait for a folder listing or a search to start (seconds)")
                }
                Controls.SpinBox {
                    objectName: "listingTimeoutSpin"
                    from: SettingsStore.minListingTimeoutSeconds
                    to: SettingsStore.maxListingTimeoutSeconds
                    stepSize: 5
                    editable: true
                    value: SettingsStore.listingTimeoutSeconds
                    onValueModified: AppActions.setListingTimeout(value)
                }
            }
            Label {
                Layout.fillWidth: true
                style: "body1"
                color: Theme.light.subTextColor
                wrapMode: Text.WordWrap
                text: qsTr("A big folder may take the service a while; after this long without an answer, the list says so and offers Retry.")
            }
        }
    }

    FileDialog {
        id: folderDialog
        title: qsTr("Download folder")
        selectFolder: true
        selectExisting: true
        folder: SettingsStore.downloadFolder !== "" ? SettingsStore.downloadFolder : shortcuts.home
        onAccepted: AppActions.setDownloadFolder(false, (fileUrl.toString() !== "" ? fileUrl : folder).toString())
    }
}
