import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A top-level window in the Material style with a stack of pages.
//   theme.primaryColor / accentColor / tabHighlightColor / backgroundColor:
//     colour text or a swatch name of Palette ("blue"); shared through Theme.
//   iconHelper.useQtResource / alternativePath: where icon names resolve (IconHelper).
//   initialPage: the first Page of `pageStack`.
Controls.ApplicationWindow {
    id: window

    property alias theme: __theme
    property alias iconHelper: __iconHelper
    property Item initialPage
    property alias pageStack: __stack

    function dp(value) { return Units.dp(value) }

    Material.theme: Material.Light
    Material.primary: Theme.primaryColor
    Material.accent: Theme.accentColor
    color: Theme.backgroundColor
    font.family: "Roboto"

    QtObject {
        id: __theme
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

    QtObject {
        id: __iconHelper
        property bool useQtResource: true
        property string alternativePath: "/"
        onUseQtResourceChanged: IconHelper.useQtResource = useQtResource
        onAlternativePathChanged: IconHelper.alternativePath = alternativePath
        Component.onCompleted: {
            IconHelper.useQtResource = useQtResource
            IconHelper.alternativePath = alternativePath
        }
    }

    Controls.StackView {
        id: __stack
        anchors.fill: parent
        visible: depth > 0
        initialItem: window.initialPage
    }
}
