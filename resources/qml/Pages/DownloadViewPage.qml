import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// The transfers page: running and paused downloads, or the finished ones. The
// choice lives in DownloadStore, so the page opens again on the list shown last.
Page {
    id: downloadViewPage
    objectName: "downloadViewPage"

    title: qsTr("Transmission")

    readonly property string downloadingUri: "qrc:/UI/DownloadingTaskView.qml"
    readonly property string completedUri: "qrc:/UI/CompletedDLTaskView.qml"

    Sidebar {
        id: sidebar
        objectName: "downloadSidebar"
        anchors {
            left: parent.left
            top: parent.top
            bottom: parent.bottom
        }
        width: Units.dp(Const.sidebarWidth)

        ListItem.Standard {
            objectName: "downloadingEntry"
            width: parent.width
            text: qsTr("Downloading")
            iconName: "file/file_download"
            selected: DownloadStore.downloadPageviewComponentUri === downloadViewPage.downloadingUri
            onClicked: AppActions.showDownloadingComponent()
        }
        ListItem.Standard {
            objectName: "uploadingEntry"
            width: parent.width
            text: qsTr("Uploading")
            iconName: "navigation/arrow_upward"
        }
        ListItem.Standard {
            objectName: "finishedEntry"
            width: parent.width
            text: qsTr("Finished")
            iconName: "file/folder"
            selected: DownloadStore.downloadPageviewComponentUri === downloadViewPage.completedUri
            onClicked: AppActions.showCompletedComponent()
        }
    }

    Loader {
        id: taskViewLoader
        objectName: "taskViewLoader"
        anchors {
            left: sidebar.right
            leftMargin: Units.dp(Const.tinySpace)
            top: parent.top
            topMargin: Units.dp(Const.tinySpace)
            right: parent.right
            rightMargin: Units.dp(Const.tinySpace)
            bottom: parent.bottom
        }
        source: DownloadStore.downloadPageviewComponentUri
    }
}
