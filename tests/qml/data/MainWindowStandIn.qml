import QtQuick 2.12
import QtQuick.Window 2.12

// Takes the main window's place in the login window tests: it shows, and it
// closes on logout like the real one.
Window {
    objectName: "mainWindowStandIn"
    visible: true
    width: 320
    height: 200
    title: "Ombrel"

    Connections {
        target: LoginProvider
        function onLogouted() {
            close()
        }
    }
}
