import QtQuick 2.12
import Material 0.3
import ".."
import "../QuickFlux/Actions"
import "../QuickFlux/Stores"

// The card shown in the page's overlay after "share public" or "share private".
// The share worker empties link, password and error before each request, so
// until the service answers the card shows only its title.
Item {
    id: shareLinkView
    objectName: "shareLinkView"

    readonly property string link: ShareStore.sharelink
    readonly property string password: ShareStore.password

    function clipboardText() {
        return password !== "" ? link + " " + qsTr("password") + ": " + password : link
    }

    implicitWidth: Units.dp(Const.screenWidth) * 0.8
    implicitHeight: column.height
    width: parent ? parent.width : implicitWidth
    height: column.height

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * Units.dp(Const.middleSpace)
        spacing: 2 * Units.dp(Const.middleSpace)

        Item {
            width: 1
            height: Units.dp(Const.middleSpace)
        }

        Label {
            objectName: "shareTitle"
            style: "title"
            text: qsTr("share link")
        }

        Label {
            objectName: "shareErrorLabel"
            visible: ShareStore.showErrorLabel
            color: Theme.accentColor
            text: qsTr("Share error")
        }

        Item {
            objectName: "linkRow"
            width: parent.width
            height: Units.dp(Const.itemHeight)
            visible: shareLinkView.link !== ""

            // A long link gives way (elided in the middle) to the password.
            Item {
                anchors {
                    left: parent.left
                    right: copyButton.left
                    rightMargin: Units.dp(Const.tinySpace)
                    verticalCenter: parent.verticalCenter
                }
                height: linkTitle.height

                Label {
                    id: linkTitle
                    style: "subheading"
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
                    style: "subheading"
                    color: Theme.primaryColor
                    text: shareLinkView.link
                }
                Row {
                    id: passwordRow
                    anchors.left: linkLabel.right
                    anchors.leftMargin: Units.dp(Const.tinySpace)
                    spacing: Units.dp(Const.tinySpace)
                    visible: shareLinkView.password !== ""

                    Label {
                        objectName: "passwordTitle"
                        style: "subheading"
                        text: qsTr("Password") + ": "
                    }
                    Label {
                        objectName: "passwordLabel"
                        style: "subheading"
                        text: shareLinkView.password
                    }
                }
            }

            Button {
                id: copyButton
                objectName: "copyButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Copy to clipboard")
                textColor: Theme.accentColor
                onClicked: {
                    AppUtility.copyToClipboard(shareLinkView.clipboardText())
                    AppActions.snackbarInfo(qsTr("Copyed!!"))
                }
            }
        }

        Item {
            width: 1
            height: Units.dp(Const.middleSpace)
        }
    }
}
