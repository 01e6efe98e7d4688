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
    // A search was answered since the last clear: an empty list then means
    // nothing was found, not that nothing was asked.
    property bool searched: false

    VaskSearchDelegate {
        id: delegate
        onStartRequest: store.refreshing = true
        onFinishRequest: {
            store.refreshing = false
            store.searched = true
        }
        onRequestFailure: {
            // No finish follows a failure.
            store.refreshing = false
            AppActions.infomToNeedRelogin(qsTr("Search error"))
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
        onDispatched: {
            store.searched = false
            delegate.clear()
        }
    }
}
