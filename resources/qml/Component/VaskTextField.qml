import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import Material 0.3

// A text field drawn in the Material manner with two optional side items:
// `action` at the left (e.g. a close button) and `secondaryItem` at the right,
// both vertically centred. The hint text sits between them and hides once there
// is text; an underline marks focus (`color`) and errors (`errorColor`).
FocusScope {
    id: field

    property alias text: __input.text
    property alias placeholderText: __placeholder.text
    property alias echoMode: __input.echoMode
    property alias readOnly: __input.readOnly
    property alias inputMethodHints: __input.inputMethodHints
    property alias validator: __input.validator
    property alias font: __input.font
    property alias input: __input

    property color color: Theme.accentColor
    property color textColor: Theme.light.textColor
    property color errorColor: Palette.colors["red"]["500"]
    property int characterLimit: 0
    property bool hasError: characterLimit > 0 && __input.length > characterLimit
    property bool showBorder: true
    property Item action
    property Item secondaryItem
    property string helperText
    property bool floatingLabel: false

    signal accepted()
    signal editingFinished()

    implicitWidth: Units.dp(240)
    implicitHeight: Units.dp(40)

    onActionChanged: {
        if (action) {
            action.parent = __leftHolder
            action.anchors.verticalCenter = __leftHolder.verticalCenter
        }
    }
    onSecondaryItemChanged: {
        if (secondaryItem) {
            secondaryItem.parent = __rightHolder
            secondaryItem.anchors.verticalCenter = __rightHolder.verticalCenter
            secondaryItem.anchors.right = __rightHolder.right
        }
    }

    // Above the text input, which takes every press over its area: the side
    // items must stay clickable.
    Item {
        id: __leftHolder
        z: 1
        anchors.left: parent.left
        height: parent.height
        width: field.action ? field.action.width : 0
    }

    Item {
        id: __rightHolder
        z: 1
        anchors.right: parent.right
        height: parent.height
        width: field.secondaryItem ? field.secondaryItem.width : 0
    }

    T.TextField {
        id: __input
        anchors.fill: parent
        focus: true
        leftPadding: field.action ? field.action.width + Units.dp(8) : 0
        rightPadding: field.secondaryItem ? field.secondaryItem.width + Units.dp(8) : 0
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        font.family: echoMode === TextInput.Password ? "Default" : "Roboto"
        font.pixelSize: Units.dp(16)
        color: field.textColor
        selectedTextColor: "white"
        selectionColor: field.color
        placeholderTextColor: "transparent"
        // The hint drawn beside names the field for screen readers.
        Accessible.name: __placeholder.text
        selectByMouse: true
        onAccepted: field.accepted()
        onEditingFinished: field.editingFinished()
    }

    Label {
        id: __placeholder
        anchors.left: __leftHolder.right
        anchors.leftMargin: field.action ? Units.dp(8) : 0
        anchors.right: __rightHolder.left
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: Units.dp(16)
        color: Theme.light.hintColor
        elide: Text.ElideRight
        visible: __input.length === 0
    }

    Rectangle {
        id: __underline
        anchors.bottom: parent.bottom
        width: parent.width
        visible: field.showBorder
        height: __input.activeFocus ? 2 : 1
        color: field.hasError ? field.errorColor
                              : __input.activeFocus ? field.color : Theme.light.hintColor

        Behavior on height { NumberAnimation { duration: 200 } }
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Label {
        anchors.top: parent.bottom
        anchors.topMargin: Units.dp(4)
        visible: field.helperText !== ""
        text: field.helperText
        style: "caption"
        color: field.hasError ? field.errorColor : Theme.light.hintColor
    }
}
