import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A single-line text entry with a Material underline, an optional floating label
// (the placeholder moves above the text) and helper text below.
//   color: underline and label colour while focused (the accent colour)
//   textColor: colour of the typed text
//   characterLimit: shows "n / limit"; `hasError` when exceeded
// The Controls 2 field itself is `input`.
FocusScope {
    id: field

    property alias text: __input.text
    property alias placeholderText: __input.placeholderText
    property alias echoMode: __input.echoMode
    property alias readOnly: __input.readOnly
    property alias inputMethodHints: __input.inputMethodHints
    property alias validator: __input.validator
    property alias horizontalAlignment: __input.horizontalAlignment
    property alias font: __input.font
    property alias acceptableInput: __input.acceptableInput
    property alias length: __input.length
    property alias input: __input

    property color color: Theme.accentColor
    property color textColor: Theme.light.textColor
    property color errorColor: Palette.colors["red"]["500"]
    property bool floatingLabel: false
    property string helperText
    property int characterLimit: 0
    property bool showBorder: true
    property bool hasError: characterLimit > 0 && __input.length > characterLimit

    signal accepted()
    signal editingFinished()

    function selectAll() { __input.selectAll() }
    function clear() { __input.clear() }

    implicitWidth: Units.dp(200)
    implicitHeight: __input.implicitHeight + (floatingLabel ? Units.dp(16) : 0)
                    + (helperText !== "" || characterLimit > 0 ? Units.dp(16) : 0)
    activeFocusOnTab: true

    Label {
        id: __floating
        visible: field.floatingLabel && (__input.text !== "" || __input.activeFocus)
        text: __input.placeholderText
        style: "caption"
        color: field.hasError ? field.errorColor : __input.activeFocus ? field.color : Theme.light.hintColor
        y: 0
    }

    Controls.TextField {
        id: __input
        y: field.floatingLabel ? Units.dp(16) : 0
        width: parent.width
        focus: true
        font.family: "Roboto"
        font.pixelSize: Units.dp(16)
        color: field.textColor
        selectedTextColor: "white"
        selectionColor: field.color
        placeholderTextColor: field.floatingLabel && __floating.visible ? "transparent" : Theme.light.hintColor
        Material.accent: field.hasError ? field.errorColor : field.color
        Accessible.name: placeholderText
        background.visible: field.showBorder
        onAccepted: field.accepted()
        onEditingFinished: field.editingFinished()
    }

    Label {
        anchors.top: __input.bottom
        anchors.topMargin: -Units.dp(4)
        anchors.left: parent.left
        visible: field.helperText !== ""
        text: field.helperText
        style: "caption"
        color: field.hasError ? field.errorColor : Theme.light.hintColor
    }

    Label {
        anchors.top: __input.bottom
        anchors.topMargin: -Units.dp(4)
        anchors.right: parent.right
        visible: field.characterLimit > 0
        text: __input.length + " / " + field.characterLimit
        style: "caption"
        color: field.hasError ? field.errorColor : Theme.light.hintColor
    }
}
