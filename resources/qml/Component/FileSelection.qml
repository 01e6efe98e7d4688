import QtQuick 2.12
import com.umberlith.ombrel.qmlplugin 1.0
import "../Script/Utility.js" as Utility

// The rows of a listing the user picked (Ctrl+click, Shift+click, Ctrl+A,
// Shift+arrows). Kept by path, not by index, so a listing fetched again keeps
// what is still there and drops what is gone (a deleted file, another folder).
QtObject {
    id: selection

    // The records the rows show, in their order.
    property var model: []
    readonly property int count: __count
    // Changes with every change of the selection: bindings that ask
    // `contains` read it so they are evaluated again.
    readonly property int revision: __revision
    // Where a Shift+click or Shift+arrow range starts: the row picked last.
    property int anchorIndex: -1

    property var __paths: Object.create(null)
    property int __count: 0
    property int __revision: 0

    function __length() {
        return model ? model.length : 0
    }

    function pathAt(index) {
        if (index < 0 || index >= __length())
            return ""
        var record = Utility.recordAt(model, index)
        var path = record ? record[FileObjectKey.keyPath] : undefined
        return path !== undefined && path !== null ? String(path) : ""
    }

    function contains(path) {
        return path !== "" && __paths[path] === true
    }

    function __changed() {
        ++__revision
    }

    function clear() {
        if (__count === 0 && anchorIndex === -1)
            return
        __paths = Object.create(null)
        __count = 0
        anchorIndex = -1
        __changed()
    }

    // Ctrl+click: the row goes in or out; it becomes the start of the next range.
    function toggle(index) {
        var path = pathAt(index)
        if (path === "")
            return
        if (__paths[path] === true) {
            delete __paths[path]
            --__count
        } else {
            __paths[path] = true
            ++__count
        }
        anchorIndex = index
        __changed()
    }

    // Shift+click and Shift+arrows: the rows from the anchor to `index` (the
    // anchor itself when none is set yet); with `add` (Ctrl held too) they join
    // the rows already picked, otherwise they replace them.
    function extendTo(index, add) {
        if (index < 0 || index >= __length())
            return
        var from = anchorIndex >= 0 && anchorIndex < __length() ? anchorIndex : index
        var paths = add ? __paths : Object.create(null)
        var count = add ? __count : 0
        var low = Math.min(from, index)
        var high = Math.max(from, index)
        for (var i = low; i <= high; ++i) {
            var path = pathAt(i)
            if (path !== "" && paths[path] !== true) {
                paths[path] = true
                ++count
            }
        }
        __paths = paths
        __count = count
        anchorIndex = from
        __changed()
    }

    function selectAll() {
        var paths = Object.create(null)
        var count = 0
        for (var i = 0; i < __length(); ++i) {
            var path = pathAt(i)
            if (path !== "" && paths[path] !== true) {
                paths[path] = true
                ++count
            }
        }
        __paths = paths
        __count = count
        __changed()
    }

    // The picked records, in the order the rows show them.
    function records() {
        var out = []
        if (__count === 0)
            return out
        for (var i = 0; i < __length(); ++i) {
            if (__paths[pathAt(i)] === true)
                out.push(Utility.recordAt(model, i))
        }
        return out
    }

    // Keeps only the picked paths the rows still show.
    function __prune() {
        if (__count === 0)
            return
        // A listing model fills its rows a slice at a time: pruning before it
        // is whole would drop picks that are only not shown yet.
        if (model && model.total !== undefined && model.count !== model.total)
            return
        var paths = Object.create(null)
        var count = 0
        for (var i = 0; i < __length(); ++i) {
            var path = pathAt(i)
            if (__paths[path] === true && paths[path] !== true) {
                paths[path] = true
                ++count
            }
        }
        __paths = paths
        __count = count
        __changed()
    }

    onModelChanged: {
        anchorIndex = -1
        __prune()
    }

    // The listing model stays the same object while its rows are replaced.
    property Connections __rowsWatch: Connections {
        target: selection.model && selection.model.total !== undefined ? selection.model : null
        ignoreUnknownSignals: true
        function onModelReset() {
            selection.anchorIndex = -1
            selection.__prune()
        }
        function onCountChanged() {
            selection.__prune()
        }
    }
}
