#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcDownloader)

namespace DURovevizadu {

// An address as it may appear in a log line: without its query part, which can
// carry tokens or the user's remote paths.
QString logUrl(const QString &url);

// A header value as it may appear in a log line: session headers are reduced
// to their length.
QString logHeaderValue(const QByteArray &name, const QByteArray &value);

} // namespace DURovevizadu
