import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// Text in one of the Material type styles: "display1", "headline", "title",
// "subheading", "body2", "body1" (default), "caption", "button".
Controls.Label {
    id: label

    property string style: "body1"

    readonly property var __styles: ({
        "display3": { size: 56, weight: Font.Normal },
        "display2": { size: 45, weight: Font.Normal },
        "display1": { size: 34, weight: Font.Normal },
        "headline": { size: 24, weight: Font.Normal },
        "title": { size: 20, weight: Font.Medium },
        "subheading": { size: 16, weight: Font.Normal },
        "body2": { size: 14, weight: Font.Medium },
        "body1": { size: 14, weight: Font.Normal },
        "caption": { size: 12, weight: Font.Normal },
        "button": { size: 14, weight: Font.Medium }
    })
    readonly property var __style: __styles[style] !== undefined ? __styles[style] : __styles["body1"]

    font.family: "Roboto"
    font.pixelSize: Units.dp(__style.size)
    font.weight: __style.weight
    font.capitalization: style === "button" ? Font.AllUppercase : Font.MixedCase
    color: style === "caption" ? Theme.light.subTextColor : Theme.light.textColor
}
