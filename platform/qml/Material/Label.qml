import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// Text in one of the Material type styles: "display1", "headline", "title",
// "subheading", "body2", "body1" (default), "caption", "button".
Controls.Label {
    id: label

    property string style: "body1"

    // Looked up, not held as a table in every label: a file list makes labels
    // by the dozen each time a folder opens, and a table each cost three times
    // the label itself.
    readonly property int __size: {
        switch (style) {
        case "display3": return 56
        case "display2": return 45
        case "display1": return 34
        case "headline": return 24
        case "title": return 20
        case "subheading": return 16
        case "caption": return 12
        default: return 14
        }
    }

    font.family: "Roboto"
    font.pixelSize: Units.dp(__size)
    font.weight: style === "title" || style === "body2" || style === "button" ? Font.Medium : Font.Normal
    font.capitalization: style === "button" ? Font.AllUppercase : Font.MixedCase
    color: style === "caption" ? Theme.light.subTextColor : Theme.light.textColor
}
