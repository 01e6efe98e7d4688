pragma Singleton
import QtQuick 2.12

// Colours shared by every window. A window's `theme` group writes here, taking
// swatch names ("blue") as the swatch's main shade.
QtObject {
    id: theme

    property color primaryColor: "#2196F3"
    property color primaryDarkColor: "#1976D2"
    property color accentColor: "#FF5252"
    property color tabHighlightColor: "white"
    property color backgroundColor: "#FAFAFA"

    readonly property ThemePalette light: ThemePalette { light: true }
    readonly property ThemePalette dark: ThemePalette { light: false }

    // A name of Palette.colors gives that swatch at `shade`; any other colour text stays.
    function resolveColor(value, shade) {
        var name = String(value)
        var swatch = Palette.colors[name]
        if (swatch !== undefined)
            return swatch[shade] !== undefined ? swatch[shade] : swatch["500"]
        return value
    }

    // Dark backgrounds want light text and icons.
    function isDarkColor(color) {
        var c = Qt.darker(color, 1.0)
        if (c.a === 0)
            return false
        var lightness = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b
        return 1 - lightness > 0.3
    }

    function lightDark(background, lightColor, darkColor) {
        return isDarkColor(background) ? darkColor : lightColor
    }

    function alpha(color, a) {
        var c = Qt.darker(color, 1.0)
        return Qt.rgba(c.r, c.g, c.b, a)
    }
}
