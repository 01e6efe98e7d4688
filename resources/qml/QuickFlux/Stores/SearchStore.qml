pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"

// The results of the last search of the disk.
AppListener {
    id: store

    property alias searchModel: delegate.resultList
    property bool refreshing: false
    property string __key: ""

    VaskSearchDelegate {
        id: delegate
        onStartRequest: store.refreshing = true
        onFinishRequest: store.refreshing = false
        onRequestFailure: {
            // No finish follows a failure.
            store.refreshing = false
            AppActions.infomToNeedRelogin("Search error")
        }
    }

    Filter {
        type: ActionTypes.search
        onDispatched: {
            store.__key = message.key
            console.debug("------------ search for " + store.__key)
            delegate.search(store.__key)
        }
    }

    Filter {
        type: ActionTypes.refreshCurrentSearch
        onDispatched: delegate.search(store.__key)
    }

    Filter {
        type: ActionTypes.clearCurrentSearch
        onDispatched: delegate.clear()
    }
}
