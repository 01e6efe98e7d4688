import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12
import QtQuick.Controls.impl 2.12 as ControlsImpl

// The floating action button: a raised round button in the accent colour with a
// white icon. `text` names it (tooltip, accessibility); it is not drawn.
Controls.RoundButton {
    id: button

    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property color backgroundColor: Theme.accentColor
    property color iconColor: Theme.lightDark(backgroundColor, Theme.light.iconColor, "white")
    property bool isMiniSize: false

    readonly property url __shownSource: action ? action.icon.source : iconSource

    width: isMiniSize ? Units.dp(40) : Units.dp(56)
    height: width
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    highlighted: true
    hoverEnabled: true
    Material.accent: backgroundColor
    Material.elevation: pressed ? 12 : 6
    display: Controls.AbstractButton.IconOnly

    contentItem: Item {
        ControlsImpl.ColorImage {
            anchors.centerIn: parent
            width: Units.dp(24)
            height: Units.dp(24)
            source: button.__shownSource
            color: button.iconColor
            sourceSize.width: width
            sourceSize.height: height
        }
    }

    // Its own tooltip rather than the attached one: a popup is placed through
    // its parent's transform, so for a rotated button the offset is turned back
    // to keep the tip above the button.
    Controls.ToolTip {
        id: __tip
        objectName: "actionButtonToolTip"
        parent: button
        visible: button.hovered && button.text !== ""
        delay: 600
        // A hover tip never takes Escape: a popup closing on Escape grabs the
        // key, and the window's own Escape (leave the search, close the
        // preview) would then fire for nobody.
        closePolicy: Controls.Popup.CloseOnPressOutsideParent | Controls.Popup.CloseOnReleaseOutsideParent
        text: button.text

        readonly property real __angle: -button.rotation * Math.PI / 180
        readonly property real __dx: -implicitWidth / 2
        readonly property real __dy: -(button.height / 2 + Units.dp(8) + implicitHeight)
        x: button.width / 2 + __dx * Math.cos(__angle) - __dy * Math.sin(__angle)
        y: button.height / 2 + __dx * Math.sin(__angle) + __dy * Math.cos(__angle)
    }

    // Where the keyboard is: a ring inside the button while the focus came
    // from the keyboard, in the icon's colour.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: Units.dp(4)
        radius: width / 2
        color: "transparent"
        border.width: Units.dp(2)
        border.color: button.iconColor
        visible: button.visualFocus
    }
}
