// Shared by the main window tests (not a test file itself).

// The query maps of the requests the emulator received under `path`.
function queries(path) {
    var list = Emulator.requests(path)
    var out = []
    for (var i = 0; i < list.length; ++i)
        out.push(list[i].query)
    return out
}

// The request whose path is exactly `path` (the log matches by prefix).
function exactly(path) {
    var list = Emulator.requests(path)
    var out = []
    for (var i = 0; i < list.length; ++i) {
        if (list[i].path === path)
            out.push(list[i])
    }
    return out
}

// Entry `i` of a listing: a model (the store's) or a plain array.
function at(records, i) {
    return typeof records.get === "function" ? records.get(i) : records[i]
}

function paths(records) {
    var out = []
    for (var i = 0; i < (records ? records.length : 0); ++i)
        out.push(at(records, i)[FileObjectKey.keyPath])
    return out
}

function recordOf(records, path) {
    for (var i = 0; i < (records ? records.length : 0); ++i) {
        if (at(records, i)[FileObjectKey.keyPath] === path)
            return at(records, i)
    }
    return null
}

// Form fields of an url-encoded body.
function form(body) {
    var out = {}
    var parts = String(body).split("&")
    for (var i = 0; i < parts.length; ++i) {
        var eq = parts[i].indexOf("=")
        if (eq < 0)
            continue
        out[decodeURIComponent(parts[i].substring(0, eq).replace(/\+/g, " "))]
                = decodeURIComponent(parts[i].substring(eq + 1).replace(/\+/g, " "))
    }
    return out
}

// The first object named `name` under `item`, depth first (visual children and
// the items of popups, which live in the window's overlay).
function find(item, name) {
    if (!item)
        return null
    if (item.objectName === name)
        return item
    var kids = item.children || []
    for (var i = 0; i < kids.length; ++i) {
        var hit = find(kids[i], name)
        if (hit)
            return hit
    }
    var listed = false
    for (var k = 0; k < kids.length; ++k)
        listed = listed || kids[k] === item.contentItem
    if (item.contentItem && item.contentItem !== item && !listed) {
        var inContent = find(item.contentItem, name)
        if (inContent)
            return inContent
    }
    return null
}

function findAll(item, prefix, out) {
    out = out || []
    if (!item)
        return out
    if (String(item.objectName).indexOf(prefix) === 0)
        out.push(item)
    var kids = item.children || []
    for (var i = 0; i < kids.length; ++i)
        findAll(kids[i], prefix, out)
    return out
}
