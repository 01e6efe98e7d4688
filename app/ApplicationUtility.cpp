/*
 * The number formatters give zero or negative input its own text where they need one and then test
 * ascending limits, so the order of the tests decides the unit. The two path methods share one
 * splitter that ignores a single leading "/", and a rate is simply a size text with a suffix.
 * Nothing is kept between calls, so they can come in any order.
 */
#include "app/ApplicationUtility.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QStringList>
#include <QTimeZone>

namespace {
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = KiB * 1024;
constexpr qint64 GiB = MiB * 1024;

QString twoDecimals(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 2);
}

// Strips one leading "/" and splits the rest; callers handle the empty path.
QStringList remoteParts(const QString &path, bool *hasSlash)
{
    QString p = path;
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    *hasSlash = p.contains(QLatin1Char('/'));
    // "/docs/a.txt" gives {"docs", "a.txt"}, while "/a.txt" gives just {"a.txt"} with hasSlash
    // false.
    return *hasSlash ? p.split(QLatin1Char('/')) : QStringList{p};
}
} // namespace

ApplicationUtility::ApplicationUtility(QObject *parent)
    : QObject(parent)
{
}

QString ApplicationUtility::fileObjectPathToPath(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    bool hasSlash = false;
    QStringList parts = remoteParts(path, &hasSlash);
    if (!hasSlash)
        return QStringLiteral("/");
    // Only the last part goes and the leading "/" is not put back: "/docs/old/a.txt" becomes
    // "docs/old", while a top-level "/a.txt" has already returned "/".
    parts.removeLast();
    return parts.join(QLatin1Char('/'));
}

QString ApplicationUtility::fileObjectPathToFileName(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    bool hasSlash = false;
    // The list holds at least one part, so constLast() is valid even for "/", which gives an empty
    // name.
    return remoteParts(path, &hasSlash).constLast();
}

QString ApplicationUtility::sizeToStr(qint64 size) const
{
    if (size < KiB)
        return QStringLiteral("%1 B").arg(size);
    // 1536 becomes "1.50 KB"; anything below 1024, negative values included, has already been
    // shown in whole bytes.
    if (size < MiB)
        return QStringLiteral("%1 KB").arg(twoDecimals(double(size) / KiB));
    if (size < GiB)
        return QStringLiteral("%1 MB").arg(twoDecimals(double(size) / MiB));
    return QStringLiteral("%1 GB").arg(twoDecimals(double(size) / GiB));
}

QString ApplicationUtility::formatDate(qint64 date) const
{
    // The service sends unsigned 32-bit seconds; render in UTC so every user sees
    // the same text whatever the local zone.
    const quint32 seconds = quint32(date);
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    if (!dt.isValid())
        return QString::number(date);
    return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString ApplicationUtility::bytesPerSecond(qint64 value) const
{
    if (value < 1)
        return QStringLiteral("0 KB/s");
    return sizeToStr(value) + QStringLiteral("/s");
}

QString ApplicationUtility::downloadPercent(qint64 ready, qint64 total) const
{
    if (ready < 1 || total < 1)
        return QStringLiteral("0%");
    // 1 of 3 gives "33.33%"; a ready count past the total falls through to "100%".
    if (ready < total)
        return QStringLiteral("%1%").arg(twoDecimals(double(ready) / double(total) * 100.0));
    return QStringLiteral("100%");
}

QString ApplicationUtility::milliSecsToStr(qlonglong ms) const
{
    if (ms < 1)
        return QStringLiteral("0s");
    if (ms < 1000)
        return QStringLiteral("%1s").arg(twoDecimals(double(ms) / 1000.0));
    // Integer division drops the rest: 59999 ms shows as "59s", and 3725000 ms is 3725 s, shown as
    // "1h2m5s".
    const qlonglong secs = ms / 1000;
    if (ms < 60000)
        return QStringLiteral("%1s").arg(secs);
    if (ms < 3600000)
        return QStringLiteral("%1m%2s").arg(secs / 60).arg(secs % 60);
    return QStringLiteral("%1h%2m%3s").arg(secs / 3600).arg((secs % 3600) / 60).arg(secs % 60);
}

void ApplicationUtility::copyToClipboard(const QString &text) const
{
    if (text.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
