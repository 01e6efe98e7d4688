#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

// The recent requests the service received, for tests to inspect what a client
// sent (method, path, decoded query, headers and the raw body).
class RequestLog
{
public:
    void append(const QJsonObject &request);
    // Oldest first; only requests whose path starts with `prefix`.
    QJsonArray matching(const QString &prefix) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<QJsonObject> m_requests;
};
