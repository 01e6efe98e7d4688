import QtQuick 2.15
import Material 0.3
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../Component"
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// Queued, running, paused and failed downloads, in the order they were added
// (or moved to the top), with their totals and the buttons that act on all of
// them. The list is a model that changes row by row: rows keep their place
// and the list its scroll position while downloads start, progress and end.
Item {
    id: view
    objectName: "downloadingTaskView"

    readonly property var transfers: DownloadStore.transfers
    property alias list: taskList

    Item {
        id: totalsBar
        objectName: "transferTotals"
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
        }
        height: Units.dp(Const.itemHeight)

        Label {
            id: totalsLabel
            objectName: "totalsLabel"
            anchors {
                left: parent.left
                leftMargin: Units.dp(Const.middleSpace)
                right: totalsButtons.left
                verticalCenter: parent.verticalCenter
            }
            style: "body1"
            elide: Text.ElideRight
            text: view.transfers.taskCount + " " + (view.transfers.taskCount === 1 ? qsTr("download") : qsTr("downloads"))
                  + " · " + AppUtility.sizeToStr(view.transfers.totalSize)
                  + " · " + AppUtility.bytesPerSecond(view.transfers.speed) + " ↓"
                  + (view.transfers.queuedCount > 0 ? " · " + view.transfers.queuedCount + " " + qsTr("queued") : "")
        }

        Row {
            id: totalsButtons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Units.dp(Const.tinySpace)

            Button {
                objectName: "pauseAllButton"
                text: qsTr("Pause all")
                textColor: Theme.primaryColor
                enabled: view.transfers.runningCount + view.transfers.queuedCount > 0
                onClicked: AppActions.pauseAllTasks()
            }
            Button {
                objectName: "resumeAllButton"
                text: qsTr("Resume all")
                textColor: Theme.primaryColor
                enabled: view.transfers.pausedCount + view.transfers.failedCount > 0
                onClicked: AppActions.resumeAllTasks()
            }
        }
    }

    ListView {
        id: taskList
        objectName: "downloadingTaskList"
        anchors {
            left: parent.left
            right: parent.right
            top: totalsBar.bottom
            bottom: parent.bottom
        }
        clip: true
        model: view.transfers
        // Rows that scroll out are kept and given the next download that
        // scrolls in: making a row costs more than a frame has when hundreds
        // pass by.
        reuseItems: true

        Scrollbar {
            objectName: "transfersScrollbar"
            flickableItem: taskList
        }

        delegate: TransferRow {
            objectName: "taskRow_" + index
            width: taskList.width
            identifier: model.identifier
            filePath: model.filePath
            totalSize: model.totalSize
            readySize: model.readySize
            state: model.state
            error: model.error
            rate: model.speed
            elapsed: model.elapsed
            waitingForServer: model.waitingForServer
            isGroup: model.isGroup
            expanded: model.expanded
            fileCount: model.fileCount
            inGroup: !model.isGroup && model.group !== ""
        }
    }

    ListStatus {
        parent: taskList
        empty: view.transfers.count === 0
        emptyText: qsTr("No downloads")
    }
}
