import QtQuick 2.12

// A window's `theme` group: what it sets is written to the shared Theme,
// swatch names ("blue") giving the swatch's main shade.
QtObject {
    property string primaryColor: "blue"
    property string primaryDarkColor: ""
    property string accentColor: "red"
    property string tabHighlightColor: ""
    property string backgroundColor: "#FAFAFA"

    function apply() {
        Theme.primaryColor = Theme.resolveColor(primaryColor, "500")
        Theme.primaryDarkColor = primaryDarkColor !== "" ? Theme.resolveColor(primaryDarkColor, "700")
                                                         : Theme.resolveColor(primaryColor, "700")
        Theme.accentColor = Theme.resolveColor(accentColor, "A200")
        Theme.tabHighlightColor = tabHighlightColor !== "" ? Theme.resolveColor(tabHighlightColor, "500")
                                                           : Theme.accentColor
        Theme.backgroundColor = Theme.resolveColor(backgroundColor, "50")
    }

    onPrimaryColorChanged: apply()
    onPrimaryDarkColorChanged: apply()
    onAccentColorChanged: apply()
    onTabHighlightColorChanged: apply()
    onBackgroundColorChanged: apply()
    Component.onCompleted: apply()
}
