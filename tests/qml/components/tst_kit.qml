import QtQuick 2.12
import QtTest 1.2
import QtQuick.Controls 2.12 as Controls
import Material 0.3
import Material.ListItems 0.1 as ListItem

TestCase {
    id: testCase
    name: "MaterialKit"
    when: windowShown
    visible: true
    width: 600
    height: 500

    function create(qml) {
        return createTemporaryQmlObject("import QtQuick 2.12; import Material 0.3; "
                                        + "import Material.ListItems 0.1 as ListItem; " + qml, testCase)
    }

    // Kit documents fail only when loaded: load each one with the members the
    // windows use.
    function test_typesLoad_data() {
        return [
            { tag: "View", qml: "View { elevation: 4; radius: 2 }" },
            { tag: "Card", qml: "Card { width: 100; height: 100 }" },
            { tag: "Ink", qml: "Ink { width: 40; height: 40 }" },
            { tag: "Label", qml: "Label { text: 'x'; style: 'title' }" },
            { tag: "Icon", qml: "Icon { name: 'action/lock' }" },
            { tag: "IconButton", qml: "IconButton { iconName: 'action/search'; color: 'red'; size: 24; hoverAnimation: true }" },
            { tag: "IconButton with action", qml: "IconButton { action: Action { name: 'Search'; iconName: 'action/search' } }" },
            { tag: "ActionButton", qml: "ActionButton { iconName: 'navigation/arrow_forward'; text: 'Login' }" },
            { tag: "Button", qml: "Button { text: 'Copy'; textColor: Theme.accentColor; elevation: 1 }" },
            { tag: "TextField", qml: "TextField { placeholderText: 'name'; echoMode: TextInput.Password; floatingLabel: true; helperText: 'h' }" },
            { tag: "Dropdown", qml: "Dropdown { width: 100; height: 100; anchor: Item.TopRight }" },
            { tag: "OverlayView", qml: "OverlayView { width: 100; height: 100 }" },
            { tag: "Snackbar", qml: "Snackbar { }" },
            { tag: "Dialog", qml: "Dialog { title: 'T'; text: 'Q?'; positiveButtonText: 'Yes' }" },
            { tag: "Scrollbar", qml: "Item { ListView { id: l; model: 3 } Scrollbar { flickableItem: l } }" },
            { tag: "ProgressCircle", qml: "ProgressCircle { dashThickness: 8; color: 'red' }" },
            { tag: "ProgressBar", qml: "ProgressBar { minimumValue: 0; maximumValue: 100; value: 50; color: Theme.accentColor }" },
            { tag: "Sidebar", qml: "Sidebar { expanded: true; ListItem.Standard { text: 'a' } }" },
            { tag: "Page", qml: "Page { actionBar.title: 'T'; actionBar.extendedContent: Item { height: 48 } }" },
            { tag: "Standard", qml: "ListItem.Standard { text: 't'; iconName: 'file/folder'; valueText: 'v'; secondaryItem: Item { width: 10 } }" },
            { tag: "Subtitled", qml: "ListItem.Subtitled { text: 't'; subText: 's'; iconName: 'file/folder'; showDivider: true }" },
            { tag: "Subheader", qml: "ListItem.Subheader { text: 'Cloud Storage' }" },
            { tag: "Divider", qml: "ListItem.Divider { }" },
            { tag: "BaseListItem", qml: "ListItem.BaseListItem { showDivider: true; Label { text: 'x' } }" },
            { tag: "Units.dp", qml: "Item { width: Units.dp(48) }" }
        ]
    }

    function test_typesLoad(data) {
        var object = create(data.qml)
        verify(object !== null, data.tag)
    }

    function test_windowThemeIsShared() {
        var window = createTemporaryQmlObject("import Material 0.3; ApplicationWindow { "
                                              + "theme.primaryColor: 'indigo'; theme.accentColor: 'amber' }", testCase)
        // The window writes the shared Theme that every document reads.
        compare(String(Theme.primaryColor), "#3f51b5")
        compare(String(Theme.accentColor), "#ffd740")
        window.theme.primaryColor = "#123456"
        compare(String(Theme.primaryColor), "#123456")
        window.theme.primaryColor = "blue"
        window.theme.accentColor = "red"
        compare(String(Theme.primaryColor), "#2196f3")
        compare(String(Theme.accentColor), "#ff5252")
    }

    function test_isDarkColor_data() {
        return [
            { tag: "primary blue", color: "#2196F3", dark: true },
            { tag: "indigo", color: "#3F51B5", dark: true },
            { tag: "white", color: "white", dark: false },
            { tag: "amber", color: "#FFC107", dark: false },
            { tag: "transparent", color: "transparent", dark: false }
        ]
    }

    function test_isDarkColor(data) {
        compare(Theme.isDarkColor(data.color), data.dark)
        compare(Theme.lightDark(data.color, "light", "dark"), data.dark ? "dark" : "light")
    }

    function test_iconSource_data() {
        return [
            { tag: "resource", qrc: true, path: "/", name: "action/lock", expected: "qrc:/action/lock.svg" },
            { tag: "resource without slash", qrc: true, path: "", name: "navigation/menu", expected: "qrc:/navigation/menu.svg" },
            { tag: "resource folder", qrc: true, path: "/icons", name: "av/movie", expected: "qrc:/icons/av/movie.svg" },
            { tag: "disk folder", qrc: false, path: "/usr/share/icons", name: "av/movie", expected: "file:///usr/share/icons/av/movie.svg" },
            { tag: "empty name", qrc: true, path: "/", name: "", expected: "" }
        ]
    }

    function test_iconSource(data) {
        var useQtResource = IconHelper.useQtResource
        var alternativePath = IconHelper.alternativePath
        IconHelper.useQtResource = data.qrc
        IconHelper.alternativePath = data.path
        var result = IconHelper.iconSource(data.name)
        IconHelper.useQtResource = useQtResource
        IconHelper.alternativePath = alternativePath
        compare(String(result), data.expected)
    }

    Component {
        id: pageStack
        Controls.StackView {
            width: 400
            height: 300
            property int searched: 0
            initialItem: Page {
                title: "First"
                actions: [
                    Action { name: "Search"; iconName: "action/search"; onTriggered: searched++ },
                    Action { name: "Hidden"; iconName: "action/settings"; visible: false }
                ]
            }
        }
    }

    Component {
        id: secondPage
        Page { title: "Second" }
    }

    function test_pageActionsAndBack() {
        var stack = createTemporaryObject(pageStack, testCase)
        var first = stack.currentItem
        waitForRendering(stack)
        var search = findChild(first.actionBar, "actionBarAction_Search")
        var hidden = findChild(first.actionBar, "actionBarAction_Hidden")
        verify(search && hidden)
        verify(search.visible)
        verify(!hidden.visible)
        compare(findChild(first.actionBar, "actionBarTitle").text, "First")
        verify(!findChild(first.actionBar, "actionBarBackButton").visible)

        mouseClick(search)
        compare(stack.searched, 1)

        stack.push(secondPage, {}, Controls.StackView.Immediate)
        var second = stack.currentItem
        var back = findChild(second.actionBar, "actionBarBackButton")
        tryVerify(function() { return back.visible })
        mouseClick(back)
        tryCompare(stack, "depth", 1)
    }

    Component {
        id: dialogComponent
        Dialog {
            property int acceptedCount: 0
            property int rejectedCount: 0
            text: "Logout now?"
            onAccepted: acceptedCount++
            onRejected: rejectedCount++
        }
    }

    function test_dialogAnswersOnce_data() {
        return [
            { tag: "positive button", button: "dialogPositiveButton", accepted: 1, rejected: 0 },
            { tag: "negative button", button: "dialogNegativeButton", accepted: 0, rejected: 1 },
            { tag: "dismissed", button: "", accepted: 0, rejected: 1 }
        ]
    }

    function test_dialogAnswersOnce(data) {
        var dialog = createTemporaryObject(dialogComponent, testCase)
        dialog.show()
        tryCompare(dialog, "opened", true)
        if (data.button !== "") {
            var button = findChild(dialog.footer, data.button)
            verify(button)
            mouseClick(button)
        } else {
            dialog.close()
        }
        tryCompare(dialog, "visible", false)
        compare(dialog.acceptedCount, data.accepted)
        compare(dialog.rejectedCount, data.rejected)
    }

    function test_dropdownOpensAtCaller_data() {
        return [
            { tag: "top left", anchor: Item.TopLeft, x: 0 },
            { tag: "top right", anchor: Item.TopRight, x: 200 - 120 }
        ]
    }

    function test_dropdownOpensAtCaller(data) {
        var caller = create("Item { x: 50; y: 60; width: 200; height: 40 }")
        var menu = create("Dropdown { width: 120; height: 80 }")
        menu.anchor = data.anchor
        menu.open(caller, 0, 0)
        tryCompare(menu, "opened", true)
        compare(menu.parent, caller)
        compare(menu.x, data.x)
        compare(menu.y, 0)
        menu.close()
        tryCompare(menu, "visible", false)
    }

    function test_snackbarShowsThenHides() {
        var snackbar = create("Snackbar { duration: 150 }")
        snackbar.open("Copyed!!")
        verify(snackbar.opened)
        compare(findChild(snackbar, "snackbarText").text, "Copyed!!")
        tryCompare(snackbar, "opened", false, 2000)
    }

    function test_overlayOpens() {
        var source = create("Item { width: 10; height: 10 }")
        var overlay = create("OverlayView { width: 200; height: 100 }")
        overlay.open(source)
        tryCompare(overlay, "opened", true)
        compare(overlay.sourceView, source)
        overlay.close()
        tryCompare(overlay, "visible", false)
    }

    function test_sidebarCollapses() {
        var sidebar = create("Sidebar { width: 200; height: 300 }")
        compare(sidebar.width, 200)
        sidebar.expanded = false
        tryCompare(sidebar, "width", 0)
        sidebar.expanded = true
        tryCompare(sidebar, "width", 200)
    }

    function test_scrollbarAttaches() {
        var holder = create("Item { width: 100; height: 100; property alias list: l; property alias bar: b; "
                            + "ListView { id: l; anchors.fill: parent; model: 50; delegate: Item { width: 10; height: 20 } } "
                            + "Scrollbar { id: b; flickableItem: l } }")
        compare(holder.list.Controls.ScrollBar.vertical, holder.bar)
        verify(holder.bar.size < 1)
    }

    function test_actionButtonTooltipAbove_data() {
        return [
            { tag: "upright", rotation: 0 },
            { tag: "turned", rotation: 180 }
        ]
    }

    function test_actionButtonTooltipAbove(data) {
        var button = create("ActionButton { x: 250; y: 250; text: 'Back'; iconName: 'navigation/arrow_forward' }")
        button.rotation = data.rotation
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(function() { return button.hovered })
        var tip = findChild(button, "actionButtonToolTip")
        verify(tip)
        tryCompare(tip, "opened", true)
        var tipPos = tip.contentItem.mapToItem(null, 0, 0)
        var buttonTop = button.mapToItem(null, button.width / 2, button.height / 2).y - button.height / 2
        verify(tipPos.y + tip.contentItem.height <= buttonTop, "tooltip overlaps the button")
        var tipCenter = tipPos.x + tip.contentItem.width / 2
        var buttonCenter = button.mapToItem(null, button.width / 2, 0).x
        verify(Math.abs(tipCenter - buttonCenter) < 2, "tooltip not centred on the button")
        mouseMove(testCase, 1, 1)
    }

    // A page taken off the stack slides its tool bar out of the window; the
    // tip of the button the pointer rested on followed it into the window's
    // corner and faded there for half a second, over the next page's Back
    // button, taking the click meant for that button.
    function test_iconButtonTipLeavesNoClickTrap() {
        var leaving = create("IconButton { x: 4; y: 4; action: Action { name: 'Menu'; iconName: 'navigation/menu' } }")
        var tip = leaving.Controls.ToolTip.toolTip
        mouseMove(leaving, leaving.width / 2, leaving.height / 2)
        tryVerify(function() { return leaving.hovered })
        tryCompare(tip, "opened", true)
        compare(tip.text, "Menu")
        // The next page's Back button comes where the pointer is.
        var back = create("IconButton { x: 4; y: 4; action: Action { name: 'Back'; iconName: 'navigation/arrow_back' } }")
        var clicks = 0
        back.clicked.connect(function() { ++clicks })
        // Out of the window, then hidden, as the page stack leaves a page
        // at the end of its move (pushed under or popped).
        leaving.x = -500
        leaving.visible = false
        mouseClick(back, back.width / 2, back.height / 2)
        compare(clicks, 1)
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
        tryCompare(tip, "visible", false)
    }
}
