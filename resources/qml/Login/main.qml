import QtQuick 2.4
import QtQuick.Window 2.2

Window {
    id: loginWindow
    property string st: "ShowProgressView"
    width: 400
    height: 560
    visible: true
    title: "Ombrel"
    Text {
        anchors.centerIn: parent
        text: "Ombrel"
        font.pixelSize: 32
    }
}
