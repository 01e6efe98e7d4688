/*
 * Presents transfers as a flat list in which the files of a folder sit under a folder row that
 * opens and closes. The entries are the source of truth; the visible rows are only keys derived
 * from them, an entry id or a prefixed folder name, which data() resolves when a view asks. A
 * change of order or membership edits the entries, rebuilds the id index, then lets applyRows()
 * turn the difference into row signals. Changes in place announce just the row and its folder.
 * Files of one folder must stay adjacent, or it would get several rows.
 */
#include "features/VaskTransferModel.h"

// Marks a row key as a folder: "group:/a/b" is the row of folder "/a/b". An entry id must not
// start with this text, since data() would look for a folder instead.
const QString VaskTransferModel::GroupPrefix = QStringLiteral("group:");

namespace {
// "/a/b.txt" gives "b.txt"; a path without a slash is returned whole.
QString fileNameOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// "/a/b.txt" gives "/a". Both "/b.txt" (slash at 0) and "b.txt" (no slash, -1) give "/".
QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}
} // namespace

VaskTransferModel::VaskTransferModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

VaskTransferModel::~VaskTransferModel() = default;

int VaskTransferModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> VaskTransferModel::roleNames() const
{
    return {
        {IdentifierRole, "identifier"},
        {FilePathRole, "filePath"},
        {FileNameRole, "fileName"},
        {FolderRole, "folder"},
        {TotalSizeRole, "totalSize"},
        {ReadySizeRole, "readySize"},
        {StateRole, "state"},
        {ErrorRole, "error"},
        {SpeedRole, "speed"},
        {ElapsedRole, "elapsed"},
        {GroupRole, "group"},
        {AddedAtRole, "addedAt"},
        {IsGroupRole, "isGroup"},
        {ExpandedRole, "expanded"},
        {FileCountRole, "fileCount"},
        {WaitingForServerRole, "waitingForServer"},
    };
}

QVariant VaskTransferModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const QString &key = m_rows.at(index.row());
    if (key.startsWith(GroupPrefix))
        return groupData(key.mid(GroupPrefix.size()), role);
    // While rows are being removed, m_rows can still hold the key of an entry that is already
    // gone; a view asking then gets an empty value.
    const int entry = m_entryIndex.value(key, -1);
    if (entry < 0)
        return QVariant();
    return entryData(m_entries.at(entry), role);
}

// Sizes, speed and times leave as double, which holds whole numbers exactly up to 2^53. The
// folder-only roles get fixed values, so a view can read the same roles from both kinds of row.
QVariant VaskTransferModel::entryData(const Entry &entry, int role) const
{
    switch (role) {
    case IdentifierRole:
        return entry.id;
    case FilePathRole:
        return entry.filePath;
    case FileNameRole:
        return fileNameOf(entry.filePath);
    case FolderRole:
        return folderOf(entry.filePath);
    case TotalSizeRole:
        return double(entry.totalSize);
    case ReadySizeRole:
        return double(entry.readySize);
    case StateRole:
        return int(entry.state);
    case ErrorRole:
        return entry.error;
    case SpeedRole:
        // The stored speed counts only while the entry runs; a value left over from before a pause
        // or failure reads as 0.
        return double(entry.state == STATE_RUNNING ? entry.speed : 0);
    case ElapsedRole:
        return double(entry.elapsed);
    case GroupRole:
        return entry.group;
    case AddedAtRole:
        return double(entry.addedAt);
    case IsGroupRole:
        return false;
    case ExpandedRole:
        return false;
    case FileCountRole:
        return 1;
    case WaitingForServerRole:
        return entry.state == STATE_RUNNING && entry.waitingForServer;
    default:
        return QVariant();
    }
}

// A folder's row: its size is known once every file's is; it runs while any
// of its files runs, waits while any waits, and has failed only when nothing
// else is left to do.
QVariant VaskTransferModel::groupData(const QString &group, int role) const
{
    // Roles that need no sums are answered first. Each role after this switch walks all entries
    // again, for every read.
    switch (role) {
    case IdentifierRole:
        return QString(GroupPrefix + group);
    case FilePathRole:
    case GroupRole:
        return group;
    case FileNameRole:
        return fileNameOf(group);
    case FolderRole:
        return folderOf(group);
    case IsGroupRole:
        return true;
    case ExpandedRole:
        return m_expanded.value(group, false);
    default:
        break;
    }
    qint64 total = 0;
    qint64 ready = 0;
    qint64 speed = 0;
    qint64 elapsed = 0;
    qint64 addedAt = 0;
    bool sizeKnown = true;
    int files = 0;
    int running = 0, queued = 0, failed = 0, waiting = 0;
    QString error;
    for (const Entry &entry : m_entries) {
        if (entry.group != group)
            continue;
        ++files;
        // A negative size means unknown. One such file makes the whole total unknown: sizes 100,
        // -1 and 50 report -1, not 150.
        if (entry.totalSize < 0)
            sizeKnown = false;
        else
            total += entry.totalSize;
        ready += entry.readySize;
        // The folder takes its earliest time, with 0 standing for none found yet: 300, 100, 200
        // gives 100.
        if (addedAt == 0 || entry.addedAt < addedAt)
            addedAt = entry.addedAt;
        switch (entry.state) {
        case STATE_RUNNING:
            ++running;
            if (entry.waitingForServer)
                ++waiting;
            speed += entry.speed;
            // Files running at once overlap in time, so the longest time is taken, not the sum.
            elapsed = qMax(elapsed, entry.elapsed);
            break;
        case STATE_QUEUED:
            ++queued;
            break;
        case STATE_FAILED:
            ++failed;
            // The first non-empty error in entry order speaks for the folder.
            if (error.isEmpty())
                error = entry.error;
            break;
        default:
            break;
        }
    }
    switch (role) {
    case TotalSizeRole:
        return double(sizeKnown ? total : -1);
    case ReadySizeRole:
        return double(ready);
    case StateRole:
        // Two paused files and a failed one give STATE_FAILED; add a queued one and it is
        // STATE_QUEUED. STATE_PAUSED is what remains when all three counters are 0.
        return int(running > 0 ? STATE_RUNNING : queued > 0 ? STATE_QUEUED : failed > 0 ? STATE_FAILED : STATE_PAUSED);
    case ErrorRole:
        // Three failures whose first error is "Timeout" read "Timeout (3 files failed)". The text
        // is given even while other files of the folder still run.
        return failed > 1 ? QStringLiteral("%1 (%2 files failed)").arg(error).arg(failed) : error;
    case SpeedRole:
        return double(speed);
    case ElapsedRole:
        return double(elapsed);
    case AddedAtRole:
        return double(addedAt);
    case FileCountRole:
        return files;
    case WaitingForServerRole:
        // Only when nothing of the folder moves: one file receiving is progress.
        return running > 0 && waiting == running;
    default:
        return QVariant();
    }
}

// Counts visible rows, folder rows included: a closed folder of 5 files adds 1 here but 5 to
// taskCount().
int VaskTransferModel::count() const { return m_rows.size(); }
int VaskTransferModel::runningCount() const { return m_running; }
int VaskTransferModel::queuedCount() const { return m_queued; }
int VaskTransferModel::pausedCount() const { return m_paused; }
int VaskTransferModel::failedCount() const { return m_failed; }
int VaskTransferModel::taskCount() const { return m_entries.size(); }
double VaskTransferModel::totalSize() const { return m_totalSize; }
double VaskTransferModel::readySize() const { return m_readySize; }
double VaskTransferModel::speed() const { return m_speed; }

const QVector<VaskTransferModel::Entry> &VaskTransferModel::entries() const
{
    return m_entries;
}

int VaskTransferModel::indexOf(const QString &id) const
{
    return m_entryIndex.value(id, -1);
}

// The index must be a valid one, so check indexOf() for -1 first. The reference points into
// m_entries and must not be kept across a change to the model.
const VaskTransferModel::Entry &VaskTransferModel::at(int index) const
{
    return m_entries.at(index);
}

// An empty name means "in no folder", so it matches nothing instead of every loose file.
QStringList VaskTransferModel::groupMembers(const QString &group) const
{
    QStringList ids;
    for (const Entry &entry : m_entries) {
        if (!group.isEmpty() && entry.group == group)
            ids.append(entry.id);
    }
    return ids;
}

// With a loose file x and a folder A holding a1 and a2, the rows are x, group:A while A is closed
// and x, group:A, a1, a2 once it is open. A folder never opened counts as closed.
QStringList VaskTransferModel::buildRows() const
{
    QStringList rows;
    rows.reserve(m_entries.size());
    QString open;
    for (const Entry &entry : m_entries) {
        if (entry.group.isEmpty()) {
            // Forgetting the folder here means that only neighbouring entries share a folder row.
            open.clear();
            rows.append(entry.id);
            continue;
        }
        if (entry.group != open) {
            open = entry.group;
            rows.append(GroupPrefix + open);
        }
        if (m_expanded.value(open, false))
            rows.append(entry.id);
    }
    return rows;
}

// Keeps the common start and end of the old and new rows and replaces just the middle, so views
// keep their state for the rest. From a, b, c, d to a, c, d the prefix is 1 and the suffix 2,
// which leaves one row to remove and none to insert.
void VaskTransferModel::applyRows(const QStringList &rows)
{
    const int oldCount = m_rows.size();
    int prefix = 0;
    while (prefix < m_rows.size() && prefix < rows.size() && m_rows.at(prefix) == rows.at(prefix))
        ++prefix;
    int suffix = 0;
    // The suffix may use only what the prefix left over; otherwise a row could be counted twice
    // and the counts below go negative.
    while (suffix < m_rows.size() - prefix && suffix < rows.size() - prefix
           && m_rows.at(m_rows.size() - 1 - suffix) == rows.at(rows.size() - 1 - suffix))
        ++suffix;
    const int removed = m_rows.size() - prefix - suffix;
    const int inserted = rows.size() - prefix - suffix;
    if (removed > 0) {
        // Qt needs m_rows to change between the begin and end calls, and takes the last row
        // inclusively, hence the -1.
        beginRemoveRows(QModelIndex(), prefix, prefix + removed - 1);
        m_rows.erase(m_rows.begin() + prefix, m_rows.begin() + prefix + removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows(QModelIndex(), prefix, prefix + inserted - 1);
        for (int i = 0; i < inserted; ++i)
            m_rows.insert(prefix + i, rows.at(prefix + i));
        endInsertRows();
    }
    m_rowIndex.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowIndex.insert(m_rows.at(i), i);
    // A move swaps rows without changing their number, so it emits no countChanged.
    if (m_rows.size() != oldCount)
        Q_EMIT countChanged();
}

// Positions shift after an insertion, removal or move. This has to run before applyRows(), because
// the row signals make views call data(), which finds entries through this index.
void VaskTransferModel::rebuildIndex()
{
    m_entryIndex.clear();
    m_entryIndex.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        m_entryIndex.insert(m_entries.at(i).id, i);
}

void VaskTransferModel::rowChanged(const QString &key, const QVector<int> &roles)
{
    // A file in a closed folder has no row, so there is nothing to announce for it.
    const int row = m_rowIndex.value(key, -1);
    if (row < 0)
        return;
    const QModelIndex index = createIndex(row, 0);
    Q_EMIT dataChanged(index, index, roles);
}

// Position just past the folder's last file, or -1 if it has none: files at 2 and 3 give 4.
int VaskTransferModel::groupEnd(const QString &group) const
{
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).group == group)
            return i + 1;
    }
    return -1;
}

void VaskTransferModel::add(const Entry &entry)
{
    // A known id is updated where it stands, so adding twice neither duplicates nor moves it.
    if (m_entryIndex.contains(entry.id)) {
        update(entry);
        return;
    }
    // A new file goes right behind the others of its folder, which keeps them adjacent. Loose
    // files and the first file of a folder go to the end.
    const int end = entry.group.isEmpty() ? -1 : groupEnd(entry.group);
    if (end < 0)
        m_entries.append(entry);
    else
        m_entries.insert(end, entry);
    rebuildIndex();
    applyRows(buildRows());
    // The folder's sums and file count changed. If it is closed no row was inserted, and this is
    // the only sign a view gets.
    if (!entry.group.isEmpty())
        rowChanged(GroupPrefix + entry.group);
    refreshTotals();
}

void VaskTransferModel::remove(const QString &id)
{
    const int index = m_entryIndex.value(id, -1);
    if (index < 0)
        return;
    // Copied before the removal, as the entry it comes from is about to go.
    const QString group = m_entries.at(index).group;
    m_entries.remove(index);
    rebuildIndex();
    applyRows(buildRows());
    // If that was the folder's last file, its row is gone too and this does nothing.
    if (!group.isEmpty())
        rowChanged(GroupPrefix + group);
    refreshTotals();
}

// Replaces an entry in place; oldId names it when its id changes as well. The rows are not
// rebuilt, so the new entry must belong to the same folder as the old one.
void VaskTransferModel::update(const Entry &entry, const QString &oldId)
{
    const QString key = oldId.isEmpty() ? entry.id : oldId;
    const int index = m_entryIndex.value(key, -1);
    if (index < 0)
        return;
    m_entries[index] = entry;
    if (key != entry.id) {
        // Same row, new name: the view keeps its delegate.
        m_entryIndex.remove(key);
        m_entryIndex.insert(entry.id, index);
        const int row = m_rowIndex.value(key, -1);
        if (row >= 0) {
            m_rows[row] = entry.id;
            m_rowIndex.remove(key);
            m_rowIndex.insert(entry.id, row);
        }
    }
    // Looked up by the new id, so both indexes must have been switched over by now.
    rowChanged(entry.id);
    if (!entry.group.isEmpty())
        rowChanged(GroupPrefix + entry.group);
    refreshTotals();
}

// Announces only the row and its folder. The overall totals are not recomputed here and keep their
// values until refreshTotals() runs.
void VaskTransferModel::setProgress(const QString &id, qint64 readySize, qint64 speed, qint64 elapsed)
{
    const int index = m_entryIndex.value(id, -1);
    if (index < 0)
        return;
    Entry &entry = m_entries[index];
    if (entry.readySize == readySize && entry.speed == speed && entry.elapsed == elapsed)
        return;
    entry.readySize = readySize;
    entry.speed = speed;
    entry.elapsed = elapsed;
    // Naming the three roles spares views from reading all the others again at each progress step.
    static const QVector<int> roles{ReadySizeRole, SpeedRole, ElapsedRole};
    rowChanged(id, roles);
    if (!entry.group.isEmpty())
        rowChanged(GroupPrefix + entry.group, roles);
}

// Takes an entry id or a prefixed folder key; an unknown one changes nothing.
void VaskTransferModel::moveToTop(const QString &id)
{
    QVector<Entry> moved;
    QVector<Entry> rest;
    const bool group = id.startsWith(GroupPrefix);
    const QString groupName = group ? id.mid(GroupPrefix.size()) : QString();
    for (const Entry &entry : qAsConst(m_entries)) {
        if ((group && entry.group == groupName) || (!group && entry.id == id))
            moved.append(entry);
        else
            rest.append(entry);
    }
    if (moved.isEmpty())
        return;
    // A file of a folder moves within its folder: the folder stays one row.
    if (!group && !moved.first().group.isEmpty()) {
        const QString folder = moved.first().group;
        m_entries.remove(m_entryIndex.value(id));
        int first = 0;
        while (first < m_entries.size() && m_entries.at(first).group != folder)
            ++first;
        m_entries.insert(first, moved.first());
    } else {
        // Both parts keep their inner order, so a folder moves as a block: a, f1, f2, b becomes
        // f1, f2, a, b.
        m_entries = moved + rest;
    }
    // The totals do not depend on order, so they need no refresh.
    rebuildIndex();
    applyRows(buildRows());
}

// Accepts the folder name with or without the prefix. Only the rows change: the entries, their
// index and the totals stay as they are.
void VaskTransferModel::setExpanded(const QString &groupId, bool expanded)
{
    const QString group = groupId.startsWith(GroupPrefix) ? groupId.mid(GroupPrefix.size()) : groupId;
    if (m_expanded.value(group, false) == expanded)
        return;
    // The flag is kept by name and remove() does not clear it, so a folder that empties and later
    // returns is shown as it was left.
    m_expanded.insert(group, expanded);
    rowChanged(GroupPrefix + group, {ExpandedRole});
    applyRows(buildRows());
}

void VaskTransferModel::refreshTotals()
{
    int running = 0, queued = 0, paused = 0, failed = 0;
    double total = 0, ready = 0, speed = 0;
    for (const Entry &entry : qAsConst(m_entries)) {
        switch (entry.state) {
        case STATE_RUNNING:
            ++running;
            speed += entry.speed;
            break;
        case STATE_QUEUED:
            ++queued;
            break;
        case STATE_PAUSED:
            ++paused;
            break;
        case STATE_FAILED:
            ++failed;
            break;
        }
        // An unknown, negative size must not lower the sum, so the total covers only files of
        // known size, while ready bytes are added for all.
        if (entry.totalSize > 0)
            total += entry.totalSize;
        ready += entry.readySize;
    }
    // Several methods call this after changes that may leave the sums alone; the signal is emitted
    // only when a value differs.
    if (running == m_running && queued == m_queued && paused == m_paused && failed == m_failed && total == m_totalSize
        && ready == m_readySize && speed == m_speed)
        return;
    m_running = running;
    m_queued = queued;
    m_paused = paused;
    m_failed = failed;
    m_totalSize = total;
    m_readySize = ready;
    m_speed = speed;
    // Emitted after all the fields are stored, so a slot reads one consistent set.
    Q_EMIT totalsChanged();
}
