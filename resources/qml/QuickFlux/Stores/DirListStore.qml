pragma Singleton
import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"

// The listing the file browser shows: a directory, one page of a category, or
// one page of the recycle bin.
AppListener {
    id: store

    property alias dirlistModel: delegate.dirList
    property alias currentPath: delegate.currentPath
    property alias currentPathList: delegate.currentPathList
    property bool showGridView: false
    readonly property bool viewShowAllState: __viewType === "all"
    property bool refreshing: false
    // A listing of another folder, category, page or of the recycle bin is
    // under way: the rows in `dirlistModel` belong to what was shown before
    // and the views show that they load instead of them.
    property bool loading: false
    // The last listing failed; the views say so instead of showing rows.
    property bool listingFailed: false
    // ...because the service did not answer in time (not because of the session).
    property bool listingTimedOut: false
    // The category shown has further pages, listed as the user scrolls to the end.
    readonly property bool hasMorePages: delegate.hasMorePages
    // A further page is on its way.
    readonly property bool loadingMore: delegate.loadingMore
    readonly property string viewType: __viewType

    // What the newest listing request is for, and what the rows show.
    property string __target: ""
    property string __shown: ""

    function __request(target) {
        __target = target
    }

    // "all", "video", "image", "doc", "bt", "music", "other" or "recycle"
    property string __viewType: "all"
    property int __page: 1

    function __pageOf(message) {
        var page = parseInt(message.page, 10)
        return isNaN(page) ? 1 : page
    }

    DirListDelegate {
        id: delegate
        onStartRequest: {
            console.debug("====== DirListDelegate onStarted")
            // A further page is shown at the end of the list, not as a refresh.
            if (delegate.loadingMore)
                return
            store.refreshing = true
            store.listingFailed = false
            store.listingTimedOut = false
            store.loading = store.__target !== store.__shown
        }
        onFinishRequest: {
            console.debug("====== DirListDelegate onFinished")
            store.refreshing = false
            store.loading = false
            store.__shown = store.__target
        }
        onRequestFailure: {
            // The delegate reports no finish after a failure; the indicator
            // must not spin on.
            store.refreshing = false
            store.loading = false
            store.listingFailed = true
            store.listingTimedOut = delegate.failure === DirListDelegate.TimedOut
            store.__shown = store.__target
            // Only an answer that says the session is gone is worth a new
            // sign-in; slowness or a broken answer is said in the list, with Retry.
            if (delegate.failure === DirListDelegate.SessionInvalid)
                AppActions.infomToNeedRelogin(qsTr("get dirlist error"))
        }
        onRecycleRestoreSuccess: AppActions.showRecycleList(store.__page)
    }

    Filter {
        type: ActionTypes.showRootDir
        onDispatched: {
            store.__viewType = "all"
            // Whatever the last window showed, a fresh start is the root as a list.
            store.showGridView = false
            store.__request("all:/")
            delegate.showRoot()
        }
    }

    Filter {
        type: ActionTypes.showDir
        onDispatched: {
            store.__viewType = "all"
            store.__request("all:" + message.dir)
            delegate.showDir(message.dir)
        }
    }

    Filter {
        type: ActionTypes.refreshCurrentView
        onDispatched: {
            switch (store.__viewType) {
            case "all": delegate.refresh(); break
            case "bt": delegate.showBT(store.__page); break
            case "doc": delegate.showDoc(store.__page); break
            case "image": delegate.showImage(store.__page); break
            case "music": delegate.showMusic(store.__page); break
            case "other": delegate.showOther(store.__page); break
            case "video": delegate.showVideo(store.__page); break
            case "recycle": delegate.showRecycleList(store.__page); break
            }
        }
    }

    Filter {
        type: ActionTypes.showCategory
        onDispatched: {
            var category = message.category
            if (category !== "all")
                store.__page = store.__pageOf(message)
            store.showGridView = category === "image" || category === "video"
            store.__request(category === "all" ? "all:" + delegate.currentPath : category + ":" + store.__page)
            switch (category) {
            case "video":
                store.__viewType = category
                delegate.showVideo(store.__page)
                break
            case "image":
                store.__viewType = category
                delegate.showImage(store.__page)
                break
            case "doc":
                store.__viewType = category
                delegate.showDoc(store.__page)
                break
            case "bt":
                store.__viewType = category
                delegate.showBT(store.__page)
                break
            case "music":
                store.__viewType = category
                delegate.showMusic(store.__page)
                break
            case "other":
                store.__viewType = category
                delegate.showOther(store.__page)
                break
            case "all":
                // Back from a category: the folder that was open, not the root.
                store.__viewType = "all"
                delegate.refresh()
                break
            }
        }
    }

    Filter {
        type: ActionTypes.showRecycleList
        onDispatched: {
            store.__viewType = "recycle"
            store.__page = store.__pageOf(message)
            store.showGridView = false
            store.__request("recycle:" + store.__page)
            delegate.showRecycleList(store.__page)
        }
    }

    Filter {
        type: ActionTypes.showNextPage
        onDispatched: delegate.showNextPage()
    }

    Filter {
        type: ActionTypes.setGridView
        onDispatched: store.showGridView = !!message.grid
    }

    Filter {
        type: ActionTypes.recycleRestore
        onDispatched: delegate.recycleRestore(message.fsId)
    }

    Filter {
        type: ActionTypes.recycleRestoreSeveral
        onDispatched: delegate.recycleRestoreList(message.fsIds)
    }
}
