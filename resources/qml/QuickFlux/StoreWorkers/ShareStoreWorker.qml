import QtQuick 2.12
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "../Actions"
import "../Stores"

// Creates, lists and cancels shares; the results go into ShareStore.
StoreWorker {
    id: worker

    property alias delegate: shares

    // The share view must never show the link of an earlier share.
    function clear() {
        ShareStore.sharelink = ""
        ShareStore.password = ""
        ShareStore.showErrorLabel = false
    }

    property VaskShareDelegate __shares: VaskShareDelegate {
        id: shares
        onRequestFailure: {
            // No finish follows a failure.
            ShareStore.refreshing = false
            ShareStore.showErrorLabel = true
        }
        onPubShareLink: ShareStore.sharelink = url
        onPrivShareLink: {
            ShareStore.sharelink = url
            ShareStore.password = passwd
        }
        onShareRecordsChanged: ShareStore.shareRecordList = shareRecords
        onCancelShareSuccess: AppActions.showShareRecord(1)
        onStartRequest: ShareStore.refreshing = true
        onFinishRequest: {
            ShareStore.refreshing = false
            ShareStore.answered = true
        }
    }

    Filter {
        type: ActionTypes.privShare
        onDispatched: {
            worker.clear()
            shares.privShare(message.fsid)
        }
    }

    Filter {
        type: ActionTypes.pubShare
        onDispatched: {
            worker.clear()
            shares.pubShare(message.fsid)
        }
    }

    Filter {
        type: ActionTypes.pubShareSeveral
        onDispatched: {
            worker.clear()
            shares.pubShareList(message.fsids)
        }
    }

    Filter {
        type: ActionTypes.privShareSeveral
        onDispatched: {
            worker.clear()
            shares.privShareList(message.fsids)
        }
    }

    Filter {
        type: ActionTypes.showShareRecord
        onDispatched: {
            var page = parseInt(message.page, 10)
            shares.showShareRecord(isNaN(page) ? 1 : page)
        }
    }

    Filter {
        type: ActionTypes.cancelShare
        onDispatched: shares.cancelShare(message.shareId)
    }
}
