import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../Component"
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// Finished downloads, oldest first (the store keeps them in completion order):
// name, size, when it finished and where it is, with the desktop's handlers to
// open the file or show its folder, and a button that drops the entry (the
// file stays).
ListView {
    id: completedList
    objectName: "completedTaskList"
    clip: true
    model: DownloadStore.completedModel

    header: Item {
        width: completedList.width
        height: Units.dp(Const.itemHeight)
        Button {
            objectName: "clearFinishedButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Clear finished")
            textColor: Theme.primaryColor
            enabled: completedList.count > 0
            onClicked: AppActions.clearFinishedTasks()
        }
    }

    Scrollbar {
        flickableItem: completedList
    }

    delegate: ListItem.Subtitled {
        id: completedRow
        objectName: "completedRow_" + index

        readonly property var record: modelData
        readonly property string identifier: String(record[DownloaderObjectKey.KeyIdentifier])
        readonly property string filePath: String(record[DownloaderObjectKey.keyFilePath])
        readonly property string folder: filePath.lastIndexOf("/") > 0 ? filePath.substring(0, filePath.lastIndexOf("/")) : "/"
        readonly property real totalSize: Number(record[DownloaderObjectKey.keyTotalSize])
        // Finished entries are keyed by their completion time in milliseconds.
        readonly property real finishedAt: /^\d+$/.test(identifier) ? Number(identifier) / 1000 : 0

        function fileUrl(path) {
            return "file://" + path.split("/").map(encodeURIComponent).join("/")
        }

        width: completedList.width
        showDivider: true
        interactive: false
        maximumLineCount: 2
        iconName: "file/file_download"
        text: AppUtility.fileObjectPathToFileName(filePath)
        // Records from before sizes were learnt at the end may have none.
        subText: (totalSize >= 0 ? AppUtility.sizeToStr(totalSize) : "?")
                 + (finishedAt > 0 ? " - " + AppUtility.formatDate(finishedAt) : "")
                 + " - " + folder

        secondaryItem: Row {
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: Units.dp(Const.tinySpace)

            Button {
                objectName: "openButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Open")
                textColor: Theme.primaryColor
                onClicked: {
                    if (!Qt.openUrlExternally(completedRow.fileUrl(completedRow.filePath)))
                        AppActions.snackbarInfo(qsTr("The desktop has nothing to open this file with"))
                }
            }
            Button {
                objectName: "showInFolderButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Show in folder")
                textColor: Theme.primaryColor
                onClicked: {
                    if (!Qt.openUrlExternally(completedRow.fileUrl(completedRow.folder)))
                        AppActions.snackbarInfo(qsTr("The desktop has nothing to show this folder with"))
                }
            }
            IconButton {
                objectName: "removeCompletedButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "navigation/close"
                text: qsTr("Remove from the list")
                onClicked: AppActions.removeCompletedTask(completedRow.identifier)
            }
        }
    }

    ListStatus {
        parent: completedList
        empty: !DownloadStore.completedModel || DownloadStore.completedModel.length === 0
        emptyText: qsTr("No finished downloads")
    }
}
