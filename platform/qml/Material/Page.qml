import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A page of a window's page stack, with its own action bar. `actions` appear as
// icons in the bar; `backAction` defaults to going back in the stack, shown only
// when there is a page to go back to.
Controls.Page {
    id: page

    property list<Action> actions
    property Action backAction: __defaultBack
    property alias actionBar: bar
    readonly property bool canGoBack: Controls.StackView.view !== null && Controls.StackView.index > 0
    readonly property var theme: Theme

    function dp(value) { return Units.dp(value) }
    function pop() {
        if (Controls.StackView.view)
            Controls.StackView.view.pop()
    }

    property Action __defaultBack: Action {
        name: qsTr("Back")
        iconName: "navigation/arrow_back"
        visible: page.canGoBack
        onTriggered: page.pop()
    }

    header: ActionBar {
        id: bar
        title: page.title
        backAction: page.backAction
        actions: page.actions
    }
}
