/*
 * Keeps the latest requests in arrival order under a mutex and hands out copies filtered by path
 * prefix.
 */
#include "emulator/RequestLog.h"

#include <QMutexLocker>

namespace {
constexpr int kKeep = 4000;
}

void RequestLog::append(const QJsonObject &request)
{
    QMutexLocker locker(&m_mutex);
    m_requests.append(request);
    // Trims from the front, where the oldest are: at 4001 entries one goes. An empty prefix in
    // matching() selects everything kept.
    if (m_requests.size() > kKeep)
        m_requests.erase(m_requests.begin(), m_requests.begin() + (m_requests.size() - kKeep));
}

QJsonArray RequestLog::matching(const QString &prefix) const
{
    QMutexLocker locker(&m_mutex);
    QJsonArray out;
    for (const QJsonObject &r : m_requests) {
        if (r.value(QStringLiteral("path")).toString().startsWith(prefix))
            out.append(r);
    }
    return out;
}

void RequestLog::clear()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}
