import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.impl 2.12 as ControlsImpl

// A flat round button showing only an icon, with a ripple 20 larger than the
// icon and the action's name as tooltip. Given an `action`, it takes the action's
// icon, name and enabled state and triggers it on click.
Controls.ToolButton {
    id: button

    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property color color: Theme.light.iconColor
    property real size: Units.dp(24)
    property bool hoverAnimation: false

    readonly property url __shownSource: action ? action.icon.source : iconSource

    visible: action && action.visible !== undefined ? action.visible : true
    display: Controls.AbstractButton.IconOnly
    padding: Units.dp(10)
    implicitWidth: size + Units.dp(20)
    implicitHeight: size + Units.dp(20)
    opacity: enabled ? 1 : 0.6
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    icon.source: __shownSource
    icon.width: size
    icon.height: size
    icon.color: color

    contentItem: Item {
        implicitWidth: button.size
        implicitHeight: button.size
        ControlsImpl.ColorImage {
            anchors.centerIn: parent
            width: button.size
            height: button.size
            source: button.__shownSource
            color: button.color
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            rotation: button.hoverAnimation && button.hovered ? 90 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
    }

    Controls.ToolTip.visible: hovered && text !== ""
    Controls.ToolTip.text: text
    Controls.ToolTip.delay: 600
}
