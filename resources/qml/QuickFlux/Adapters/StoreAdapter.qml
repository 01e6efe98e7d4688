import QtQuick 2.12
import QuickFlux 1.0
import "../StoreWorkers"

// Owned by a main window: hands every action to that window's workers. Disabled,
// it and its workers see nothing.
AppListener {
    id: adapter

    property alias fileOperationWorker: fileOperationWorker
    property alias shareWorker: shareWorker

    FileOperationStoreWorker {
        id: fileOperationWorker
    }

    ShareStoreWorker {
        id: shareWorker
    }

    onDispatched: {
        fileOperationWorker.dispatched(type, message)
        shareWorker.dispatched(type, message)
    }
}
