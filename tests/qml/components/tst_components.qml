import QtQuick 2.12
import QtTest 1.2
import Material 0.3
import "qrc:/"
import "qrc:/Component"
import "qrc:/Script/Utility.js" as Utility

TestCase {
    id: testCase
    name: "SharedComponents"
    when: windowShown
    visible: true
    width: 400
    height: 300

    function test_categoryToIcon_data() {
        return [
            { tag: "video", category: 1, icon: "av/movie" },
            { tag: "video as text", category: "1", icon: "av/movie" },
            { tag: "image", category: 3, icon: "image/image" },
            { tag: "document", category: "4", icon: "image/texture" },
            { tag: "executable", category: 5, icon: "navigation/apps" },
            { tag: "torrent", category: 7, icon: "file/attachment" },
            // Music is the service's category 2 (the Audio entry of the sidebar).
            { tag: "music", category: 2, icon: "image/music_note" },
            { tag: "music as text", category: "2", icon: "image/music_note" },
            { tag: "no such category", category: "8", icon: "file/attachment" },
            { tag: "other number", category: 6, icon: "file/attachment" },
            { tag: "missing", category: undefined, icon: "file/attachment" }
        ]
    }

    function test_categoryToIcon(data) {
        compare(Utility.categoryToIcon(data.category), data.icon)
    }

    function test_constSingleton() {
        // The root qmldir declares it; a broken declaration breaks every view.
        compare(Const.itemHeight, 48)
        compare(Const.sidebarWidth, 200)
    }

    Component {
        id: fieldComponent
        VaskTextField {
            width: 300
            height: 40
        }
    }

    Component {
        id: sideItem
        Rectangle { width: 30; height: 20 }
    }

    function test_textFieldError_data() {
        return [
            { tag: "no limit", limit: 0, text: "a very long text", error: false },
            { tag: "within limit", limit: 5, text: "abcde", error: false },
            { tag: "over limit", limit: 5, text: "abcdef", error: true }
        ]
    }

    function test_textFieldError(data) {
        var field = createTemporaryObject(fieldComponent, testCase, { characterLimit: data.limit })
        field.text = data.text
        compare(field.hasError, data.error)
    }

    function test_textFieldSideItems_data() {
        return [
            { tag: "none", left: false, right: false, leftPadding: 0, rightPadding: 0 },
            { tag: "action", left: true, right: false, leftPadding: 38, rightPadding: 0 },
            { tag: "both", left: true, right: true, leftPadding: 38, rightPadding: 38 }
        ]
    }

    function test_textFieldSideItems(data) {
        var field = createTemporaryObject(fieldComponent, testCase)
        if (data.left)
            field.action = createTemporaryObject(sideItem, testCase)
        if (data.right)
            field.secondaryItem = createTemporaryObject(sideItem, testCase)
        compare(field.input.leftPadding, data.leftPadding)
        compare(field.input.rightPadding, data.rightPadding)
        if (data.left)
            compare(field.action.parent.x, 0)
        if (data.right)
            compare(field.secondaryItem.parent.x + field.secondaryItem.parent.width, field.width)
    }

    function test_textFieldTyping() {
        var field = createTemporaryObject(fieldComponent, testCase, { placeholderText: "Search" })
        var accepted = 0
        field.accepted.connect(function() { accepted++ })
        mouseClick(field)
        verify(field.input.activeFocus)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(field.text, "ab")
        keyClick(Qt.Key_Return)
        compare(accepted, 1)
    }

    Component {
        id: iconButtonComponent
        VaskIconButton {
            x: 100
            y: 100
            iconName: "navigation/arrow_back"
        }
    }

    function test_iconButtonHover() {
        var button = createTemporaryObject(iconButtonComponent, testCase)
        var clicks = 0
        button.clicked.connect(function() { clicks++ })
        mouseMove(testCase, 5, 5)
        compare(button.hover, false)
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "hover", true)
        mouseClick(button)
        compare(clicks, 1)
        mouseMove(testCase, 5, 5)
        tryCompare(button, "hover", false)
    }
}
