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
    // The last search failed; the results say so instead of "No results".
    property bool failed: false
    // ...because the service did not answer in time (not because of the session).
    property bool timedOut: false

    VaskSearchDelegate {
        id: delegate
        onStartRequest: {
            store.refreshing = true
            store.failed = false
            store.timedOut = false
        }
        onFinishRequest: {
            store.refreshing = false
            store.searched = true
        }
        onRequestFailure: {
            // No finish follows a failure.
            store.refreshing = false
            store.failed = true
            store.timedOut = delegate.failure === DirListDelegate.TimedOut
            // As for a listing: only an answer that says the session is gone
            // is worth a new sign-in; anything else is said in the results.
            if (delegate.failure === DirListDelegate.SessionInvalid)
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
            store.failed = false
            store.timedOut = false
            delegate.clear()
        }
    }
}
