import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.impl 2.12 as ControlsImpl

// A flat round button showing only an icon, with a ripple 20 larger than the
// icon and the action's name as tooltip. Given an `action`, it takes the action's
// icon, name and enabled state and triggers it on click. Without a text of its
// own, the usual meaning of its icon names it, for the tool tip and for screen
// readers alike: a button nobody named still says what it does.
Controls.ToolButton {
    id: button

    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property color color: Theme.light.iconColor
    property real size: Units.dp(24)
    property bool hoverAnimation: false

    readonly property url __shownSource: action ? action.icon.source : iconSource
    // What the button does, as its tool tip and accessible name say it.
    readonly property string label: text !== "" ? text : __iconLabel(action && action.iconName ? action.iconName : iconName)

    function __iconLabel(name) {
        switch (name) {
        case "file/file_download": return qsTr("Download")
        case "social/share": return qsTr("Share")
        case "navigation/more_vert": return qsTr("More actions")
        case "content/undo": return qsTr("Restore")
        case "navigation/refresh": return qsTr("Refresh")
        case "navigation/close": return qsTr("Close")
        case "navigation/cancel": return qsTr("Cancel")
        case "action/delete": return qsTr("Delete")
        case "av/pause_circle_filled": return qsTr("Pause")
        case "av/play_circle_filled": return qsTr("Resume")
        case "navigation/arrow_back": return qsTr("Previous")
        case "navigation/arrow_forward": return qsTr("Next")
        case "navigation/menu": return qsTr("Show or hide the side bar")
        case "action/search": return qsTr("Search")
        case "action/settings": return qsTr("Settings")
        case "action/info": return qsTr("Details")
        case "file/folder": return qsTr("Show in folder")
        }
        return ""
    }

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

    Accessible.name: label
    Accessible.description: action && action.summary ? action.summary : ""

    // The tip is asked for when the pointer comes, not bound in every button:
    // binding it made each button's tip object with the button, and a file
    // list makes several buttons per row each time a folder opens.
    // The tip is one shared popup: like every hover tip it must not take
    // Escape from the window's own shortcuts. It goes at once when the pointer
    // leaves its button: while the style faded it out (half a second) it still
    // took the clicks where it lay, and the tip of a button sliding out with
    // its page followed it into the window's corner, over the next page's
    // Back button.
    onHoveredChanged: {
        if (hovered && label !== "") {
            var tip = Controls.ToolTip.toolTip
            tip.closePolicy = Controls.Popup.CloseOnPressOutsideParent | Controls.Popup.CloseOnReleaseOutsideParent
            tip.exit = null
            Controls.ToolTip.delay = 600
            Controls.ToolTip.show(label)
        } else {
            Controls.ToolTip.hide()
        }
    }

    // Where the keyboard is: a ring while the focus came from the keyboard,
    // drawn over whatever background the button has (some set their own), in
    // the icon's colour, which stands out from that background by design.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Units.dp(2)
        border.color: button.color
        visible: button.visualFocus
    }
}
