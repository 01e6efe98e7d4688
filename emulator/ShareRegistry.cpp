/*
 * Holds the share links in a list, newest first, and mirrors it to a JSON file. The constructor
 * reads the file in stored order; create and cancel change the list and rewrite the whole file
 * under the same lock. Lookups return copies or JSON, so callers never hold references into the
 * list.
 */
#include "emulator/ShareRegistry.h"

#include <QDateTime>
#include <algorithm>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>

#include "emulator/HttpUtil.h"
#include "emulator/StateFile.h"

ShareRegistry::ShareRegistry(const QString &stateDir)
    : m_file(stateDir + QStringLiteral("/shares.json"))
{
    const QJsonArray list = StateFile::read(m_file);
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        Share s;
        s.shareId = qint64(o.value(QStringLiteral("shareId")).toDouble());
        for (const QJsonValue &id : o.value(QStringLiteral("fileIds")).toArray())
            s.fsIds.append(qint64(id.toDouble()));
        s.code = o.value(QStringLiteral("code")).toString();
        s.password = o.value(QStringLiteral("password")).toString();
        s.typicalPath = o.value(QStringLiteral("typicalPath")).toString();
        // A missing category becomes -1, the value for a folder.
        s.typicalCategory = o.value(QStringLiteral("typicalCategory")).toInt(-1);
        s.ctime = qint64(o.value(QStringLiteral("ctime")).toDouble());
        // Entries without a positive id or a code are skipped, and vanish from the file at the
        // next save.
        if (s.shareId > 0 && !s.code.isEmpty())
            m_shares.append(s);
    }
}

void ShareRegistry::setLinkOrigin(const QString &origin)
{
    m_origin = origin;
}

// Built from the current origin on each call. Only the code is stored, so a new origin applies to
// old shares as well.
QString ShareRegistry::linkOf(const Share &share) const
{
    return QStringLiteral("%1/s/%2").arg(m_origin, share.code);
}

ShareRegistry::Share ShareRegistry::create(const QList<qint64> &fsIds, const QString &typicalPath, int typicalCategory,
                                           const QString &password)
{
    Share s;
    s.fsIds = fsIds;
    s.typicalPath = typicalPath;
    s.typicalCategory = typicalCategory;
    s.password = password;
    s.code = QLatin1Char('1') + HttpUtil::randomToken(22);
    s.ctime = QDateTime::currentSecsSinceEpoch();
    QMutexLocker locker(&m_mutex);
    // Draws ids from 1000000000 to 9999999999 until one is unused. The lock spans both the check
    // and the insertion, so two threads cannot take the same id. Ten digits also fit exactly into
    // the double that JSON numbers are read back through.
    do {
        s.shareId = qint64(QRandomGenerator::global()->generate64() % 9000000000ULL + 1000000000ULL);
    } while (std::any_of(m_shares.cbegin(), m_shares.cend(), [&s](const Share &o) { return o.shareId == s.shareId; }));
    m_shares.prepend(s);
    save();
    return s;
}

QJsonObject ShareRegistry::toJson(const Share &s) const
{
    const bool isPublic = s.password.isEmpty();
    return QJsonObject{
        {QStringLiteral("shareId"), s.shareId},
        {QStringLiteral("shortlink"), linkOf(s)},
        {QStringLiteral("passwd"), s.password},
        {QStringLiteral("public"), isPublic ? 1 : 0},
        {QStringLiteral("typicalPath"), s.typicalPath},
        {QStringLiteral("typicalCategory"), s.typicalCategory},
        {QStringLiteral("ctime"), s.ctime},
    };
}

// Pages count from 1: page 2 with 20 per page covers indexes 20 to 39. The product is computed in
// 64 bits so a large page number cannot overflow, and a page past the end is empty.
QJsonArray ShareRegistry::page(int page, int num, int *total) const
{
    QMutexLocker locker(&m_mutex);
    *total = m_shares.size();
    QJsonArray out;
    const qint64 first = qint64(page - 1) * num;
    for (qint64 i = first; i < m_shares.size() && i < first + num; ++i)
        out.append(toJson(m_shares.at(int(i))));
    return out;
}

bool ShareRegistry::cancel(const QList<qint64> &shareIds)
{
    QMutexLocker locker(&m_mutex);
    // Checks all ids before removing any, which makes the call all or nothing. Repeated ids do no
    // harm, and an empty list succeeds.
    for (qint64 id : shareIds) {
        if (std::none_of(m_shares.cbegin(), m_shares.cend(), [id](const Share &s) { return s.shareId == id; }))
            return false;
    }
    m_shares.erase(std::remove_if(m_shares.begin(), m_shares.end(),
                                  [&shareIds](const Share &s) { return shareIds.contains(s.shareId); }),
                   m_shares.end());
    save();
    return true;
}

std::optional<ShareRegistry::Share> ShareRegistry::byCode(const QString &code) const
{
    QMutexLocker locker(&m_mutex);
    for (const Share &s : m_shares) {
        if (s.code == code)
            return s;
    }
    return std::nullopt;
}

// Called with the mutex held. The keys must match those the constructor reads; they differ from
// the ones toJson gives out, such as "passwd".
void ShareRegistry::save() const
{
    QJsonArray list;
    for (const Share &s : m_shares) {
        QJsonArray ids;
        for (qint64 id : s.fsIds)
            ids.append(id);
        list.append(QJsonObject{{QStringLiteral("shareId"), s.shareId},
                                {QStringLiteral("fileIds"), ids},
                                {QStringLiteral("code"), s.code},
                                {QStringLiteral("password"), s.password},
                                {QStringLiteral("typicalPath"), s.typicalPath},
                                {QStringLiteral("typicalCategory"), s.typicalCategory},
                                {QStringLiteral("ctime"), s.ctime}});
    }
    StateFile::write(m_file, list);
}
