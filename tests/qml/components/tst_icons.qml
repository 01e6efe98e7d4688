import QtQuick 2.12
import QtTest 1.2
import Material 0.3

// Every icon the windows name must be in the program's icon bundle.
TestCase {
    id: testCase
    name: "IconSet"
    when: windowShown
    visible: true

    Component {
        id: iconComponent
        Icon { }
    }

    function test_iconResolves_data() {
        var names = [
            "av/pause_circle_filled", "av/play_circle_filled", "av/movie",
            "file/cloud_download", "file/folder", "file/attachment", "file/file_download",
            "image/audiotrack", "image/image", "image/texture", "image/music_note",
            "action/info", "action/lock", "action/search", "action/settings", "action/delete",
            "action/account_box", "social/share", "content/undo",
            "navigation/arrow_forward", "navigation/more_vert", "navigation/arrow_back",
            "navigation/arrow_upward", "navigation/close", "navigation/apps", "navigation/cancel",
            "navigation/menu", "navigation/refresh", "navigation/chevron_right"
        ]
        return names.map(function(n) { return { tag: n, name: n } })
    }

    function test_iconResolves(data) {
        var icon = createTemporaryObject(iconComponent, testCase, { name: data.name })
        compare(String(icon.source), "qrc:/" + data.name + ".svg")
        tryCompare(icon, "valid", true)
    }

    function test_unknownIconIsNotValid() {
        var icon = createTemporaryObject(iconComponent, testCase, { name: "action/no_such_icon" })
        // The image has given up on the file (an error, not still loading).
        var image = icon.children[0]
        tryCompare(image, "status", Image.Error)
        verify(!icon.valid)
    }
}
