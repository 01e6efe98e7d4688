import QtQuick 2.4
import QtQuick.Window 2.2

Window {
    objectName: "mainWindow"
    width: 100; height: 100
    visible: true
}
