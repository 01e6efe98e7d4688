.pragma library

// The icon shown for a file of the service's category number. List entries
// reach the views with numbers as text ("1"), so both forms are accepted.
function categoryToIcon(category) {
    switch (Number(category)) {
    case 1:
        return "av/movie"
    case 2:
        // Music is category 2 everywhere else (the sidebar's "Audio", the
        // category listing); 8 is no category of the service.
        return "image/music_note"
    case 3:
        return "image/image"
    case 4:
        return "image/texture"
    case 5:
        return "navigation/apps"
    case 7:
        return "file/attachment"
    default:
        return "file/attachment"
    }
}

// Entry `index` of a listing, whether the views got it as a model (with get())
// or as a plain array (tests and small fixed lists).
function recordAt(records, index) {
    if (!records || index < 0)
        return undefined
    if (typeof records.get === "function")
        return index < records.count ? records.get(index) : undefined
    return index < records.length ? records[index] : undefined
}
