import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A text button: flat (elevation 0, the default) or raised. `textColor` and
// `backgroundColor` are optional; unset they follow the Material style.
Controls.Button {
    id: button

    property int elevation: 0
    property var textColor
    property var backgroundColor
    property string context: "default"

    flat: elevation === 0 && backgroundColor === undefined
    font.family: "Roboto"
    font.weight: Font.Medium
    font.capitalization: Font.AllUppercase
    Material.foreground: textColor !== undefined ? textColor : undefined
    Material.background: backgroundColor !== undefined ? backgroundColor : undefined
    Material.elevation: flat ? (down || hovered ? 2 : 0) : (down ? elevation + 6 : elevation)
}
