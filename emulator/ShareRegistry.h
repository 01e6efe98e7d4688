#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// The user's share links. Kept in "shares.json" of the state directory so a
// demo keeps its shares across restarts.
class ShareRegistry
{
public:
    struct Share {
        qint64 shareId = 0;
        QList<qint64> fsIds;
        QString code;          // the last part of the short link
        QString password;      // empty for a public share
        QString typicalPath;
        int typicalCategory = -1; // -1 for a folder
        qint64 ctime = 0;
    };

    explicit ShareRegistry(const QString &stateDir);

    // The short links point at "<origin>/s/<code>".
    void setLinkOrigin(const QString &origin);
    QString linkOf(const Share &share) const;

    Share create(const QList<qint64> &fsIds, const QString &typicalPath, int typicalCategory, const QString &password);
    // One page, newest first; `total` gets the number of all shares.
    QJsonArray page(int page, int num, int *total) const;
    // Removes every listed share; false (and nothing removed) when one is unknown.
    bool cancel(const QList<qint64> &shareIds);
    std::optional<Share> byCode(const QString &code) const;

private:
    QJsonObject toJson(const Share &share) const;
    void save() const;

    QString m_file;
    QString m_origin;
    mutable QMutex m_mutex;
    QList<Share> m_shares; // newest first
};
