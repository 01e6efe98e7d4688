import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// Running and paused downloads. A row starts from its record and then follows
// the event hub for its own task only; when the store's list changes the rows
// are made anew from the new records. Sizes are JS numbers (exact to 2^53), so
// files of 2 GiB and more show correctly.
ListView {
    id: taskList
    objectName: "downloadingTaskList"

    clip: true
    model: DownloadStore.downloadingModel

    // The last numbers the hub sent per task. The rows are made anew whenever
    // a record changes (the engine saves running tasks every few seconds); a
    // new row of a running task starts from these rather than from zero speed
    // and zero time until the next report.
    property var liveNumbers: ({})

    delegate: ListItem.BaseListItem {
        id: taskRow
        objectName: "taskRow_" + index

        readonly property var record: modelData
        readonly property string identifier: String(record[DownloaderObjectKey.KeyIdentifier])
        readonly property string filePath: String(record[DownloaderObjectKey.keyFilePath])
        readonly property string fileName: AppUtility.fileObjectPathToFileName(filePath)
        property real totalSize: Number(record[DownloaderObjectKey.keyTotalSize])
        property real readySize: Number(record[DownloaderObjectKey.keyReadySize])

        property string speed: AppUtility.bytesPerSecond(0)
        property string percent: AppUtility.downloadPercent(readySize, totalSize)
        property string elapsedTime: AppUtility.milliSecsToStr(0)
        // Bytes per second of the last report; the time left follows from it.
        property real rate: 0
        readonly property string folder: filePath.lastIndexOf("/") > 0 ? filePath.substring(0, filePath.lastIndexOf("/")) : "/"
        readonly property string remainingTime: rate > 0 && totalSize > readySize
                                                ? AppUtility.milliSecsToStr(Math.ceil((totalSize - readySize) / rate) * 1000)
                                                : ""
        property bool taskRunning: DownloadStore.taskRunning(identifier)
        // A task the engine gave up on (its retries used up) is stopped with
        // its counts kept; it says so, and the play button continues it.
        property bool taskFailed: DownloadNotifier.failedTasks.indexOf(identifier) >= 0

        readonly property string statusText: taskRunning
                                             ? qsTr("Downloading") + " - " + percent + " - " + elapsedTime
                                               + (remainingTime !== "" ? " - " + remainingTime + " " + qsTr("left") : "")
                                             : (taskFailed ? qsTr("Failed") : qsTr("Paused")) + " · " + percent
        readonly property string sizeText: AppUtility.sizeToStr(readySize) + "/"
                                           + (totalSize >= 0 ? AppUtility.sizeToStr(totalSize) : "?")
                                           + " - " + speed + " ↓"

        Component.onCompleted: {
            var live = taskList.liveNumbers[identifier]
            if (!live || !taskRunning)
                return
            speed = live.speed
            elapsedTime = live.elapsedTime
            rate = live.rate
            // The saved record may lag behind the last report.
            if (live.readySize > readySize) {
                readySize = live.readySize
                percent = AppUtility.downloadPercent(readySize, totalSize)
            }
        }

        width: taskList.width
        height: textColumn.height + Units.dp(Const.middleSpace)
        interactive: false
        showDivider: true

        IconButton {
            id: taskButton
            objectName: "taskButton"
            anchors.left: parent.left
            anchors.leftMargin: Units.dp(Const.tinySpace)
            anchors.verticalCenter: parent.verticalCenter
            size: Math.max(Units.dp(24), taskRow.height / 2 - Units.dp(20))
            iconName: taskRow.taskRunning ? "av/pause_circle_filled" : "av/play_circle_filled"
            color: taskRow.taskFailed && !taskRow.taskRunning ? Theme.accentColor : Theme.primaryColor
            text: taskRow.taskRunning ? qsTr("Pause") : qsTr("Resume")
            onClicked: {
                if (taskRow.taskRunning)
                    AppActions.stopTask(taskRow.identifier)
                else
                    AppActions.startTask(taskRow.identifier)
            }
        }

        // A paused task can be dropped, partial file and all, after a question.
        IconButton {
            id: removeButton
            objectName: "removeTaskButton"
            anchors.right: parent.right
            anchors.rightMargin: Units.dp(Const.tinySpace)
            anchors.verticalCenter: parent.verticalCenter
            visible: !taskRow.taskRunning
            iconName: "action/delete"
            text: qsTr("Remove")
            onClicked: AppActions.askToRemoveTask(taskRow.identifier, taskRow.fileName)
        }

        Column {
            id: textColumn
            anchors {
                left: taskButton.right
                leftMargin: Units.dp(Const.middleSpace)
                right: removeButton.visible ? removeButton.left : parent.right
                rightMargin: Units.dp(Const.middleSpace)
                verticalCenter: parent.verticalCenter
            }
            spacing: Units.dp(Const.tinySpace)

            Label {
                objectName: "nameLabel"
                width: parent.width
                style: "subheading"
                elide: Text.ElideRight
                text: taskRow.fileName
            }

            ProgressBar {
                objectName: "progressBar"
                width: parent.width
                color: Theme.accentColor
                minimumValue: 0
                maximumValue: 100
                value: taskRow.totalSize > 0 ? Math.min(100, taskRow.readySize / taskRow.totalSize * 100) : 0
            }

            Label {
                objectName: "statusLabel"
                width: parent.width
                style: "body1"
                color: taskRow.taskFailed && !taskRow.taskRunning ? Theme.accentColor : Theme.light.subTextColor
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                text: taskRow.statusText
            }

            Label {
                objectName: "folderLabel"
                width: parent.width
                style: "body1"
                color: Theme.light.subTextColor
                elide: Text.ElideMiddle
                text: qsTr("To") + ": " + taskRow.folder
            }
            Label {
                objectName: "sizeLabel"
                width: parent.width
                style: "body1"
                color: Theme.light.subTextColor
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                text: taskRow.sizeText
            }
        }

        Connections {
            target: DiskEvent
            function onDownloadProgress(hash, bytesPerSecond, bytesDownloaded, runElapsedMSecs) {
                if (hash !== taskRow.identifier)
                    return
                taskRow.percent = AppUtility.downloadPercent(bytesDownloaded, taskRow.totalSize)
                taskRow.readySize = bytesDownloaded
                taskRow.speed = AppUtility.bytesPerSecond(bytesPerSecond)
                taskRow.rate = bytesPerSecond
                taskRow.elapsedTime = AppUtility.milliSecsToStr(runElapsedMSecs)
                taskList.liveNumbers[hash] = {
                    speed: taskRow.speed,
                    rate: bytesPerSecond,
                    elapsedTime: taskRow.elapsedTime,
                    readySize: bytesDownloaded
                }
            }
            function onTaskStatusChanged(hash, status) {
                if (hash !== taskRow.identifier)
                    return
                console.debug("======== onTaskStatusChanged " + status)
                taskRow.taskRunning = (status === VaskEvent.STATUS_RUNNING)
                // A new run counts its speed and time afresh.
                delete taskList.liveNumbers[hash]
            }
        }
    }
}
