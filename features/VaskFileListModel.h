#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

class QTimer;

// The file entries a view shows, as rows whose one role, `modelData`, is the
// entry's map (keyed by the VASK_FILE_KEY_... names). A view builds the map of
// a row only while the row is on screen: handing QML a list of 50,000 maps
// instead converts all of them at once, and again at every read.
//
// A new listing shows its first rows at once and adds the rest a slice per
// event-loop turn, so a huge folder never holds the window for long.
class VaskFileListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VaskFileListModel)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The same as count, for views and scripts written against arrays.
    Q_PROPERTY(int length READ count NOTIFY countChanged)
    // Every entry held, the rows still being added included.
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
public:
    enum Roles { RecordRole = Qt::UserRole + 1 };

    explicit VaskFileListModel(QObject *parent = nullptr);
    ~VaskFileListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    int total() const;

    // The entry of one row shown, or an empty map.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Every entry held, in row order (rows not shown yet included).
    QVariantList entries() const;

    // Replaces the entries; gives back the previous list, so that the caller
    // decides when (and how gradually) its memory goes.
    QVariantList replace(QVariantList entries);
    // Adds entries after the last one (a further page of a listing).
    void append(const QVariantList &entries);

    // Rows shown at once, and per later turn of the event loop.
    static constexpr int kFirstRows = 200;
    static constexpr int kSliceRows = 2000;

Q_SIGNALS:
    void countChanged();
    void totalChanged();

private:
    void showMore();

    QVariantList m_entries;
    int m_shown = 0;
    QTimer *m_fillTimer = nullptr;
};
