pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import "../Actions"

// What the main page's overlay shows: the share link card or the image preview.
AppListener {
    id: store

    property string overlayViewUri: ""
    property int itemIndex: -1

    Filter {
        type: ActionTypes.askToOpenOverlayView
        onDispatched: {
            if (message.view === "shareView") {
                store.overlayViewUri = "qrc:/UI/ShareLinkView.qml"
            } else if (message.view === "imagePreview") {
                store.overlayViewUri = "qrc:/UI/ImagePreviewView.qml"
                store.itemIndex = message.index
            }
        }
    }
}
