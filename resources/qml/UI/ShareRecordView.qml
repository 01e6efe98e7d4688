import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../Component"
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"
import "../Script/Utility.js" as Utility

// The user's share links ("My Share"): the shared file, its link and, for a
// private share, its password; copy and cancel buttons per link.
ListView {
    id: shareList
    objectName: "shareRecordList"

    function resetContentPosition() {
        if (contentHeight <= height) {
            contentX = 0
            contentY = 0
        }
    }

    clip: true
    spacing: Units.dp(Const.tinySpace)
    interactive: contentHeight > height
    model: ShareStore.shareRecordList

    // The row the user picked last (click or arrow keys); a new list picks none.
    property int selectedIndex: -1
    onModelChanged: {
        selectedIndex = -1
        currentIndex = -1
    }
    keyNavigationEnabled: true
    currentIndex: -1
    highlightMoveDuration: 0
    onCurrentIndexChanged: selectedIndex = currentIndex
    Component.onCompleted: forceActiveFocus()
    function takeKeys() {
        forceActiveFocus()
    }
    // Enter copies the chosen link, Delete asks to cancel it.
    Keys.onReturnPressed: __copyCurrent()
    Keys.onEnterPressed: __copyCurrent()
    Keys.onDeletePressed: {
        if (currentItem)
            AppActions.askToCancelShare(currentItem.shareId)
    }
    function __copyCurrent() {
        if (!currentItem)
            return
        AppUtility.copyToClipboard(currentItem.clipboardText())
        AppActions.snackbarInfo(qsTr("Copyed!!"))
    }

    onContentHeightChanged: resetContentPosition()
    onHeightChanged: resetContentPosition()

    Scrollbar {
        flickableItem: shareList
    }

    PullToRefresh {
        objectName: "sharePullToRefresh"
        refreshing: ShareStore.refreshing
        onRefresh: AppActions.showShareRecord("1")
    }

    delegate: ListItem.Subtitled {
        id: shareRow
        objectName: "shareRow_" + index

        readonly property var record: modelData
        readonly property string shareId: String(record.shareId)
        readonly property string password: record.passwd !== undefined ? String(record.passwd) : ""
        readonly property string path: record.typicalPath !== undefined ? String(record.typicalPath) : ""
        readonly property string link: record.shortlink !== undefined ? String(record.shortlink) : ""
        readonly property int category: Number(record.typicalCategory)
        // The service sends the text "1" for a public link.
        readonly property bool isPublic: record["public"] == 1
        readonly property color leadingColor: selected ? Theme.primaryColor : Theme.light.iconColor

        function clipboardText() {
            return isPublic ? link : link + " " + qsTr("password") + ": " + password
        }

        width: shareList.width
        showDivider: true
        interactive: true
        selected: shareList.selectedIndex === index
        text: AppUtility.fileObjectPathToFileName(path)
        onClicked: {
            shareList.currentIndex = index
            shareList.forceActiveFocus()
        }

        action: Row {
            anchors.verticalCenter: parent.verticalCenter

            Icon {
                objectName: "lockIcon"
                visible: !shareRow.isPublic
                name: "action/lock"
                size: Units.dp(24)
                color: shareRow.leadingColor
            }
            Icon {
                objectName: "categoryIcon"
                name: shareRow.category === -1 ? "file/folder" : Utility.categoryToIcon(shareRow.category)
                size: Units.dp(24)
                color: shareRow.leadingColor
            }
        }

        content: Item {
            anchors.fill: parent

            Column {
                anchors {
                    left: parent.left
                    right: buttons.left
                    rightMargin: Units.dp(Const.tinySpace)
                    verticalCenter: parent.verticalCenter
                }
                spacing: Units.dp(2)

                Label {
                    objectName: "fileNameLabel"
                    width: parent.width
                    style: "subheading"
                    elide: Text.ElideRight
                    color: shareRow.textColor
                    text: shareRow.text
                }

                // A long link gives way (elided in the middle) to the password.
                Item {
                    width: parent.width
                    height: linkTitle.height

                    Label {
                        id: linkTitle
                        color: Theme.light.subTextColor
                        text: qsTr("Link") + ": "
                    }
                    Label {
                        id: linkLabel
                        objectName: "linkLabel"
                        anchors.left: linkTitle.right
                        anchors.leftMargin: Units.dp(Const.tinySpace)
                        width: Math.min(implicitWidth, parent.width - x
                                        - (passwordRow.visible ? passwordRow.width + Units.dp(Const.tinySpace) : 0))
                        elide: Text.ElideMiddle
                        color: Theme.primaryColor
                        text: shareRow.link
                    }
                    Row {
                        id: passwordRow
                        anchors.left: linkLabel.right
                        anchors.leftMargin: Units.dp(Const.tinySpace)
                        spacing: Units.dp(Const.tinySpace)
                        visible: !shareRow.isPublic

                        Label {
                            objectName: "passwordTitle"
                            color: Theme.light.subTextColor
                            text: qsTr("Password") + ": "
                        }
                        Label {
                            objectName: "passwordLabel"
                            text: shareRow.password
                        }
                    }
                }
            }

            Row {
                id: buttons
                anchors {
                    right: parent.right
                    rightMargin: Units.dp(Const.largeSpace)
                    verticalCenter: parent.verticalCenter
                }
                spacing: Units.dp(Const.tinySpace)

                Button {
                    objectName: "copyButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Copy to clipboard")
                    textColor: Theme.accentColor
                    onClicked: {
                        AppUtility.copyToClipboard(shareRow.clipboardText())
                        AppActions.snackbarInfo(qsTr("Copyed!!"))
                    }
                }
                IconButton {
                    objectName: "cancelShareButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "navigation/cancel"
                    onClicked: AppActions.askToCancelShare(shareRow.shareId)
                }
            }
        }
    }

    ListStatus {
        // Over the list, not inside its moving content.
        parent: shareList
        empty: ShareStore.answered && !ShareStore.refreshing
               && (!ShareStore.shareRecordList || ShareStore.shareRecordList.length === 0)
        emptyText: qsTr("No shares yet")
    }
}
