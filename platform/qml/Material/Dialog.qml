import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A modal question with an optional title, a text, optional content (its
// children, below the text) and two buttons. `accepted` or `rejected` is emitted
// exactly once per showing: a dialog dismissed by Escape or a press outside
// counts as rejected.
Controls.Dialog {
    id: dialog

    property string text
    property string positiveButtonText: qsTr("Ok")
    property string negativeButtonText: qsTr("Cancel")
    property bool positiveButtonEnabled: true
    property bool hasActions: true
    property bool dismissOnTap: true
    property bool __answered: false

    function dp(value) { return Units.dp(value) }
    function show() { open() }

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.max(Units.dp(300), Math.min(implicitWidth, parent ? parent.width - Units.dp(48) : implicitWidth))
    closePolicy: dismissOnTap ? Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                              : Controls.Popup.NoAutoClose

    // Enter answers with the main button, as Escape (above) answers with the other.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && dialog.hasActions && dialog.positiveButtonEnabled
        onActivated: dialog.accept()
    }

    onAboutToShow: __answered = false
    onAccepted: __answered = true
    onRejected: __answered = true
    onClosed: {
        if (!__answered)
            reject()
    }

    contentItem: Column {
        spacing: Units.dp(16)
        Label {
            width: parent.width
            visible: dialog.text !== ""
            text: dialog.text
            style: "subheading"
            color: Theme.light.subTextColor
            wrapMode: Text.Wrap
        }
    }

    footer: Controls.DialogButtonBox {
        visible: dialog.hasActions
        alignment: Qt.AlignRight
        Button {
            objectName: "dialogNegativeButton"
            text: dialog.negativeButtonText
            textColor: Theme.accentColor
            visible: dialog.negativeButtonText !== ""
            Controls.DialogButtonBox.buttonRole: Controls.DialogButtonBox.RejectRole
        }
        Button {
            objectName: "dialogPositiveButton"
            text: dialog.positiveButtonText
            textColor: Theme.accentColor
            enabled: dialog.positiveButtonEnabled
            Controls.DialogButtonBox.buttonRole: Controls.DialogButtonBox.AcceptRole
        }
    }
}
