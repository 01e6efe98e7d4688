import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12

// The coloured bar at the top of a Page: back action, title, the page's actions
// and, below them, an optional `extendedContent` item as wide as the bar.
Controls.ToolBar {
    id: bar

    property string title
    property Action backAction
    property var actions: []
    property Item extendedContent
    property color backgroundColor: Theme.primaryColor
    readonly property color foregroundColor: Theme.lightDark(backgroundColor, Theme.light.textColor, Theme.dark.textColor)
    readonly property color iconColor: Theme.lightDark(backgroundColor, Theme.light.iconColor, Theme.dark.iconColor)

    Material.primary: backgroundColor
    // The style's shadow is a shader effect drawn again with every frame of
    // the window; with a software OpenGL (llvmpipe) it took more than half of
    // a frame's drawing time, paid once a second on a page whose progress
    // moves. The shadow below is a plain gradient, of about the same look.
    Material.elevation: 0
    padding: 0
    implicitHeight: Units.dp(56) + extension.height

    onExtendedContentChanged: {
        if (extendedContent)
            extendedContent.parent = extension
    }

    Item {
        width: parent.width
        height: parent.height

        RowLayout {
            id: row
            x: Units.dp(4)
            width: parent.width - Units.dp(12)
            height: Units.dp(56)
            spacing: Units.dp(4)

            IconButton {
                id: backButton
                objectName: "actionBarBackButton"
                action: bar.backAction
                visible: bar.backAction !== null && bar.backAction.visible
                color: bar.iconColor
                Layout.alignment: Qt.AlignVCenter
            }

            Label {
                objectName: "actionBarTitle"
                text: bar.title
                style: "title"
                color: bar.foregroundColor
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: backButton.visible ? Units.dp(16) : Units.dp(12)
                Layout.alignment: Qt.AlignVCenter
            }

            Repeater {
                model: bar.actions
                delegate: IconButton {
                    objectName: "actionBarAction_" + modelData.name
                    action: modelData
                    visible: modelData.visible
                    color: bar.iconColor
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        Item {
            id: extension
            anchors.top: row.bottom
            width: parent.width
            height: bar.extendedContent ? bar.extendedContent.height : 0
            clip: true
        }
    }

    Rectangle {
        objectName: "actionBarShadow"
        y: bar.height
        width: bar.width
        height: Units.dp(6)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.24) }
            GradientStop { position: 0.35; color: Qt.rgba(0, 0, 0, 0.08) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
        }
    }
}
