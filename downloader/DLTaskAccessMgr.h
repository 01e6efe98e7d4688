#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include "downloader/DLRequest.h"
#include "downloader/DLTaskInfo.h"

namespace DURovevizadu {

class DLTask;
class DLTransmissionDatabase;

// The engine's entry point: makes tasks for new requests and for stored
// records, and lists the stored records that can be resumed. All managers of
// the process share one task database.
class DLTaskAccessMgr : public QObject
{
    Q_OBJECT
public:
    explicit DLTaskAccessMgr(QObject *parent = nullptr);
    ~DLTaskAccessMgr() override;

    static DLTransmissionDatabase *getTransDB();

    DLTaskInfoList resumables() const;
    QHash<QByteArray, QByteArray> rawHeaders() const;
    void setRawHeader(const QByteArray &name, const QByteArray &value);
    // Hosts besides a download's own that may receive its "Cookie" header,
    // for the tasks this manager makes (DLRequest::setCookieHosts).
    QStringList cookieHosts() const;
    void setCookieHosts(const QStringList &hosts);

    // New tasks, not started, without parent: the caller owns them.
    DLTask *get(const DLRequest &request, bool useMgrHeaders);
    // A task that continues the stored record with this identifier, or null.
    DLTask *get(const QString &hash);

Q_SIGNALS:
    void resumablesChanged(const DLTaskInfoList &list);

private:
    void onListChanged();

    DLTaskInfoList m_resumables;
    QHash<QByteArray, QByteArray> m_rawHeaders;
    QStringList m_cookieHosts;
};

} // namespace DURovevizadu
