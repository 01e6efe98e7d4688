import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import "../QuickFlux/Stores"

// Finished downloads, oldest first (the store keeps them in completion order).
ListView {
    id: completedList
    objectName: "completedTaskList"

    clip: true
    model: DownloadStore.completedModel

    delegate: ListItem.Standard {
        objectName: "completedRow_" + index
        width: completedList.width
        showDivider: true
        interactive: false
        text: AppUtility.fileObjectPathToFileName(String(modelData[DownloaderObjectKey.keyFilePath]))
    }
}
