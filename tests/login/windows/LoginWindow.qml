import QtQuick 2.4
import QtQuick.Window 2.2

// Stands in for the login window: records the state it had when it completed.
Window {
    objectName: "loginWindow"
    property string st: "ShowProgressView"
    property string stAtCompletion: ""
    width: 100; height: 100
    visible: true
    Component.onCompleted: stAtCompletion = st
}
