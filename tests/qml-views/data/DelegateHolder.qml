import QtQuick 2.12
import com.umberlith.ombrel.qmlplugin 1.0

// A download manager of its own, as one run of the program has it, with the
// last status the event hub reported per task (not a test file itself).
Item {
    property alias delegate: manager
    property var statusOf: ({})
    // Called when this holder, and so its manager, is gone.
    property var onGone: null

    VaskDownloadDelegate {
        id: manager
    }

    Connections {
        target: DiskEvent
        function onTaskStatusChanged(hash, status) {
            var map = statusOf
            map[hash] = status
            statusOf = map
        }
    }

    Component.onDestruction: {
        if (onGone)
            onGone()
    }
}
