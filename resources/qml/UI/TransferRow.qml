import QtQuick 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// One row of the transfers page: a download, or a downloaded folder's files
// summed (it opens to show them). Every number comes from the row's model
// values, so a row scrolled into view shows the current speed at once.
// Sizes are JS numbers (exact to 2^53), so files of 2 GiB and more show
// correctly.
ListItem.BaseListItem {
    id: taskRow

    property string identifier: ""
    property string filePath: ""
    property string fileName: AppUtility.fileObjectPathToFileName(filePath)
    property string folder: filePath.lastIndexOf("/") > 0 ? filePath.substring(0, filePath.lastIndexOf("/")) : "/"
    property real totalSize: -1
    property real readySize: 0
    property int state: VaskTransferModel.STATE_PAUSED
    // Why it failed, in words.
    property string error: ""
    // Bytes per second over the last second, and the running time in ms.
    property real rate: 0
    property real elapsed: 0
    // Running, but held off because the server asked to come back later.
    property bool waitingForServer: false
    property bool isGroup: false
    property bool expanded: false
    property int fileCount: 1
    // A file shown under its folder's row.
    property bool inGroup: false

    // Scrolled out and waiting to show another download (the list reuses rows).
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    readonly property bool taskRunning: state === VaskTransferModel.STATE_RUNNING
    readonly property bool taskQueued: state === VaskTransferModel.STATE_QUEUED
    readonly property bool taskFailed: state === VaskTransferModel.STATE_FAILED
    readonly property string stateWord: taskRunning ? "running" : taskQueued ? "queued" : taskFailed ? "failed" : "paused"

    readonly property string speed: AppUtility.bytesPerSecond(taskRunning ? rate : 0)
    readonly property string percent: AppUtility.downloadPercent(readySize, totalSize)
    readonly property string elapsedTime: AppUtility.milliSecsToStr(elapsed)
    readonly property string remainingTime: taskRunning && rate > 0 && totalSize > readySize
                                            ? AppUtility.milliSecsToStr(Math.ceil((totalSize - readySize) / rate) * 1000)
                                            : ""
    readonly property string statusText: taskRunning && waitingForServer
                                         ? qsTr("Waiting for the server") + " · " + percent + " - " + elapsedTime
                                         : taskRunning
                                         ? qsTr("Downloading") + " - " + percent + " - " + elapsedTime
                                           + (remainingTime !== "" ? " - " + remainingTime + " " + qsTr("left") : "")
                                         : taskQueued ? qsTr("Queued") + " · " + percent
                                         : taskFailed ? qsTr("Failed") + " · " + (error !== "" ? error + " · " : "") + percent
                                         : qsTr("Paused") + " · " + percent
    readonly property string sizeText: AppUtility.sizeToStr(readySize) + "/"
                                       + (totalSize >= 0 ? AppUtility.sizeToStr(totalSize) : "?")
                                       + " - " + speed + " ↓"

    height: textColumn.height + Units.dp(Const.middleSpace)
    interactive: false
    showDivider: true

    IconButton {
        id: expandButton
        objectName: "expandButton"
        visible: taskRow.isGroup
        anchors.left: parent.left
        anchors.leftMargin: Units.dp(Const.tinySpace)
        anchors.verticalCenter: parent.verticalCenter
        iconName: "navigation/chevron_right"
        rotation: taskRow.expanded ? 90 : 0
        text: taskRow.expanded ? qsTr("Hide the files") : qsTr("Show the files")
        onClicked: DownloadStore.transfers.setExpanded(taskRow.identifier, !taskRow.expanded)
    }

    IconButton {
        id: taskButton
        objectName: "taskButton"
        anchors.left: taskRow.isGroup ? expandButton.right : parent.left
        anchors.leftMargin: Units.dp(taskRow.inGroup ? Const.largeSpace : Const.tinySpace)
        anchors.verticalCenter: parent.verticalCenter
        // A fixed size: one that follows the row's height would change the
        // text's width, its wrapping and so the height again.
        size: Units.dp(40)
        iconName: taskRow.taskRunning || taskRow.taskQueued ? "av/pause_circle_filled" : "av/play_circle_filled"
        color: taskRow.taskFailed ? Theme.accentColor : Theme.primaryColor
        text: taskRow.taskRunning || taskRow.taskQueued ? qsTr("Pause") : qsTr("Resume")
        onClicked: {
            if (taskRow.taskRunning || taskRow.taskQueued)
                AppActions.stopTask(taskRow.identifier)
            else
                AppActions.startTask(taskRow.identifier)
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: Units.dp(Const.tinySpace)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Units.dp(Const.tinySpace)

        IconButton {
            objectName: "moveTopButton"
            visible: !taskRow.inGroup
            iconName: "navigation/arrow_upward"
            text: qsTr("Move to top")
            onClicked: AppActions.moveTaskToTop(taskRow.identifier)
        }
        // A download that does not run can be dropped, partial file and
        // all, after a question that names its state.
        IconButton {
            objectName: "removeTaskButton"
            visible: !taskRow.taskRunning
            iconName: "action/delete"
            text: qsTr("Remove")
            onClicked: AppActions.askToRemoveTask(taskRow.identifier, taskRow.fileName, taskRow.stateWord)
        }
    }

    Column {
        id: textColumn
        anchors {
            left: taskButton.right
            leftMargin: Units.dp(Const.middleSpace)
            right: buttons.left
            rightMargin: Units.dp(Const.middleSpace)
            verticalCenter: parent.verticalCenter
        }
        spacing: Units.dp(Const.tinySpace)

        Label {
            objectName: "nameLabel"
            width: parent.width
            style: "subheading"
            elide: Text.ElideRight
            text: taskRow.isGroup ? taskRow.fileName + " (" + taskRow.fileCount + " " + qsTr("files") + ")" : taskRow.fileName
        }

        // Two rectangles: a row is made for every download scrolled into
        // view, and a styled progress bar costs more than it shows here.
        Rectangle {
            objectName: "progressBar"
            readonly property real value: taskRow.totalSize > 0 ? Math.min(100, taskRow.readySize / taskRow.totalSize * 100) : 0
            width: parent.width
            height: Units.dp(4)
            color: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g, Theme.accentColor.b, 0.25)
            Rectangle {
                width: parent.width * parent.value / 100
                height: parent.height
                color: Theme.accentColor
            }
        }

        Label {
            objectName: "statusLabel"
            width: parent.width
            style: "body1"
            color: taskRow.taskFailed ? Theme.accentColor : Theme.light.subTextColor
            // One line: every row of a kind has the same height, so the list
            // can place rows it has not made yet and scrolls evenly.
            elide: Text.ElideRight
            text: taskRow.statusText
        }

        Label {
            objectName: "folderLabel"
            width: parent.width
            visible: !taskRow.inGroup
            style: "body1"
            color: Theme.light.subTextColor
            elide: Text.ElideMiddle
            text: qsTr("To") + ": " + (taskRow.isGroup ? taskRow.filePath : taskRow.folder)
        }
        Label {
            objectName: "sizeLabel"
            width: parent.width
            style: "body1"
            color: Theme.light.subTextColor
            elide: Text.ElideRight
            text: taskRow.sizeText
        }
    }
}
