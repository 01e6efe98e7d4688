import QtQuick 2.12

// Base of the main window's workers: the adapter feeds every action into
// `dispatched`, and the worker's Filter children pick theirs.
QtObject {
    signal dispatched(string type, var message)

    default property list<QtObject> children
}
