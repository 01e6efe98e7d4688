/*
 * Holds a whole listing but reports only its first m_shown entries as rows, letting that number
 * grow from a zero-interval timer. replace() and append() change the stored list, showMore() then
 * moves the boundary, and the timer runs just as long as entries remain hidden. Row access is
 * bounded by m_shown and not by the list's size, so views never see a row before it was announced.
 */
#include "features/VaskFileListModel.h"

#include <QTimer>

VaskFileListModel::VaskFileListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_fillTimer(new QTimer(this))
{
    m_fillTimer->setObjectName(QStringLiteral("fileListFill"));
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &VaskFileListModel::showMore);
}

VaskFileListModel::~VaskFileListModel() = default;

int VaskFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant VaskFileListModel::data(const QModelIndex &index, int role) const
{
    if (role != RecordRole || !index.isValid() || index.row() >= m_shown)
        return QVariant();
    return m_entries.at(index.row());
}

QHash<int, QByteArray> VaskFileListModel::roleNames() const
{
    return {{RecordRole, QByteArrayLiteral("modelData")}};
}

int VaskFileListModel::count() const
{
    return m_shown;
}

int VaskFileListModel::total() const
{
    return m_entries.size();
}

QVariantMap VaskFileListModel::get(int row) const
{
    if (row < 0 || row >= m_shown)
        return QVariantMap();
    return m_entries.at(row).toMap();
}

QVariantList VaskFileListModel::entries() const
{
    return m_entries;
}

QVariantList VaskFileListModel::replace(QVariantList entries)
{
    const int oldTotal = m_entries.size();
    const int oldShown = m_shown;
    // A reset, not a removal and an insertion: the views build their rows
    // anew instead of animating every row out and in.
    beginResetModel();
    // After the swap the by-value parameter holds the old list, which is what gets returned.
    m_entries.swap(entries);
    m_shown = qMin(m_entries.size(), kFirstRows);
    endResetModel();
    if (m_shown < m_entries.size())
        m_fillTimer->start();
    else
        m_fillTimer->stop();
    if (oldShown != m_shown)
        Q_EMIT countChanged();
    if (oldTotal != m_entries.size())
        Q_EMIT totalChanged();
    return entries;
}

void VaskFileListModel::append(const QVariantList &entries)
{
    if (entries.isEmpty())
        return;
    m_entries += entries;
    Q_EMIT totalChanged();
    // With the timer running, its next tick picks up the new entries anyway.
    if (!m_fillTimer->isActive())
        showMore();
}

void VaskFileListModel::showMore()
{
    // For 5000 entries the rows shown go 200, 2200, 4200, 5000; the last step is cut by qMin and
    // stops the timer.
    const int target = qMin(m_entries.size(), m_shown + (m_shown == 0 ? kFirstRows : kSliceRows));
    if (target > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, target - 1);
        m_shown = target;
        endInsertRows();
        Q_EMIT countChanged();
    }
    if (m_shown < m_entries.size())
        m_fillTimer->start();
    else
        m_fillTimer->stop();
}
