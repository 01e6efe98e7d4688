#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

// The rows of the transfers page, in the order the user sees them: every
// unfinished download (queued, running, paused or failed) in the order it was
// added (or moved to the top), and a folder's downloads gathered under one row
// that sums them and opens to show them.
//
// Rows change one at a time (inserted, removed, moved, or their values
// changed), never by replacing the whole list, so a view keeps its scroll
// position and its row objects while downloads start, progress and end.
// The download delegate owns the entries and tells the model every change.
class VaskTransferModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY totalsChanged)
    Q_PROPERTY(int queuedCount READ queuedCount NOTIFY totalsChanged)
    Q_PROPERTY(int pausedCount READ pausedCount NOTIFY totalsChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY totalsChanged)
    Q_PROPERTY(int taskCount READ taskCount NOTIFY totalsChanged)
    // Sums over every download whose size is known, and the speed of all.
    Q_PROPERTY(double totalSize READ totalSize NOTIFY totalsChanged)
    Q_PROPERTY(double readySize READ readySize NOTIFY totalsChanged)
    Q_PROPERTY(double speed READ speed NOTIFY totalsChanged)
public:
    enum State {
        STATE_QUEUED = 0,
        STATE_RUNNING = 1,
        STATE_PAUSED = 2,
        STATE_FAILED = 3
    };
    Q_ENUM(State)

    enum Roles {
        IdentifierRole = Qt::UserRole + 1,
        FilePathRole,
        FileNameRole,
        FolderRole,
        TotalSizeRole,
        ReadySizeRole,
        StateRole,
        ErrorRole,
        SpeedRole,
        ElapsedRole,
        GroupRole,
        AddedAtRole,
        IsGroupRole,
        ExpandedRole,
        FileCountRole,
        WaitingForServerRole
    };

    // One download as the page shows it.
    struct Entry {
        QString id;
        QString group;       // local path of the downloaded folder's top, or empty
        QString filePath;    // destination
        qint64 addedAt = 0;  // milliseconds since the epoch
        State state = STATE_QUEUED;
        QString error;       // why it failed, in words
        qint64 totalSize = -1;
        qint64 readySize = 0;
        qint64 speed = 0;    // bytes per second over the last second
        qint64 elapsed = 0;  // running time in milliseconds
        // Running, but every connection holds off because the server asked it to.
        bool waitingForServer = false;
    };

    // Identifiers of group rows carry this prefix before the group's path.
    static const QString GroupPrefix;

    explicit VaskTransferModel(QObject *parent = nullptr);
    ~VaskTransferModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    int runningCount() const;
    int queuedCount() const;
    int pausedCount() const;
    int failedCount() const;
    int taskCount() const;
    double totalSize() const;
    double readySize() const;
    double speed() const;

    // The entries, in order (a group's entries together).
    const QVector<Entry> &entries() const;
    int indexOf(const QString &id) const;
    const Entry &at(int index) const;
    // Identifiers of a group's entries, in order.
    QStringList groupMembers(const QString &group) const;

    // Adds at the end, or after the last entry of its group.
    void add(const Entry &entry);
    void remove(const QString &id);
    // Replaces the entry with the same `id` (or `oldId` when it changes).
    void update(const Entry &entry, const QString &oldId = QString());
    // Progress only: no totals but the speed and sizes.
    void setProgress(const QString &id, qint64 readySize, qint64 speed, qint64 elapsed);
    // The entry, or the whole group when `id` names one, goes first.
    void moveToTop(const QString &id);
    // A group row opens (its entries shown below it) or closes.
    Q_INVOKABLE void setExpanded(const QString &groupId, bool expanded);
    // Sums the totals again and announces them when they changed.
    void refreshTotals();

Q_SIGNALS:
    void countChanged();
    void totalsChanged();

private:
    // A row is an entry (index >= 0) or a group header (-1 - group number).
    // A row's key: an entry's id, or GroupPrefix + the group for a header.
    QStringList buildRows() const;
    // Moves the rows to `rows` by removals and insertions of blocks, so the
    // rows that stay keep their delegates.
    void applyRows(const QStringList &rows);
    void rebuildIndex();
    QVariant entryData(const Entry &entry, int role) const;
    QVariant groupData(const QString &group, int role) const;
    void rowChanged(const QString &key, const QVector<int> &roles = QVector<int>());
    int groupEnd(const QString &group) const;

    QVector<Entry> m_entries;
    QStringList m_rows;
    QHash<QString, int> m_rowIndex;
    QHash<QString, int> m_entryIndex;
    QHash<QString, bool> m_expanded;

    int m_running = 0;
    int m_queued = 0;
    int m_paused = 0;
    int m_failed = 0;
    double m_totalSize = 0;
    double m_readySize = 0;
    double m_speed = 0;
};
