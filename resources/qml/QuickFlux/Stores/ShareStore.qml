pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0

// Share state, written by the main window's share worker: the link just
// created and the user's share records.
AppListener {
    property string sharelink: ""
    property string password: ""
    property bool showErrorLabel: false
    property var shareRecordList
    property bool refreshing: false
    // A share request was answered: an empty record list is then the user's,
    // not one that never arrived (an empty answer changes no list).
    property bool answered: false
}
