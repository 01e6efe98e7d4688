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

    WindowTheme {
        id: __theme
    }

    WindowIconHelper {
        id: __iconHelper
    }

    Controls.StackView {
        id: __stack
        anchors.fill: parent
        visible: depth > 0
        initialItem: window.initialPage
    }
}
