import QtQuick 2.12

// Shaped like the program's store workers: a plain object with a `dispatched`
// signal that someone else feeds, holding Filter children.
QtObject {
    signal dispatched(string type, var message)
    default property list<QtObject> children
}
