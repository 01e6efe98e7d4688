// Before a resume trusts the bytes it holds: a few small pieces of them are
// compared with the server's. Validators (ETag, Last-Modified) miss a file
// replaced within the same second at the same size; the bytes do not.

#include "downloader/DLTask.h"

#include <memory>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

namespace {

struct SpotCheck {
    int pending = 0;
    bool differs = false;
    int verified = 0;
    QString etag;
    QString lastModified;
};

bool parseFirstByte(const QByteArray &contentRange, quint64 *first)
{
    const QByteArray text = contentRange.trimmed();
    if (!text.toLower().startsWith("bytes "))
        return false;
    const int dash = text.indexOf('-');
    if (dash <= 6)
        return false;
    bool ok = false;
    *first = text.mid(6, dash - 6).trimmed().toULongLong(&ok);
    return ok;
}

} // namespace

void DLTask::startSpotCheck()
{
    const QList<QPair<quint64, quint64>> ranges = m_spotRanges;
    m_spotRanges.clear();
    const quint64 generation = ++m_generation;
    const QString partialPath = m_info.filePath() + PEER_TAG;
    auto check = std::make_shared<SpotCheck>();
    check->pending = ranges.size();
    const QUrl url(m_request.downloadUrl());
    for (const auto &range : ranges) {
        QNetworkRequest request(url);
        DLTaskHeaderReader::applyRawHeaders(request, url, m_request);
        request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(range.first).arg(range.second).toUtf8());
        // A server that keeps silent proves nothing and must not hold the
        // download up for longer than a silent connection would.
        request.setTransferTimeout(DLTimings::stallTimeoutMs());
        const QString etag = m_info.etag();
        if (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
            request.setRawHeader("If-Range", etag.toUtf8());
        else if (!m_info.lastModified().isEmpty())
            request.setRawHeader("If-Range", m_info.lastModified().toUtf8());
        QNetworkReply *reply = m_managers.first()->get(request);
        const quint64 length = range.second - range.first + 1;
        reply->setReadBufferSize(static_cast<qint64>(length) + 1);
        // Anything but the piece asked for is not read any further.
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply]() {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206)
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, range, length, generation, check, partialPath]() {
            reply->deleteLater();
            if (generation != m_generation || m_status != TASK_DOWNLOADING)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            quint64 first = 0;
            if (status == 206 && parseFirstByte(reply->rawHeader("Content-Range"), &first) && first == range.first) {
                const QByteArray theirs = reply->read(static_cast<qint64>(length));
                QFile file(partialPath);
                QByteArray ours;
                if (file.open(QIODevice::ReadOnly) && file.seek(static_cast<qint64>(range.first)))
                    ours = file.read(static_cast<qint64>(length));
                if (theirs.size() == static_cast<int>(length)) {
                    ++check->verified;
                    if (ours != theirs)
                        check->differs = true;
                }
            } else if (status == 200 && reply->request().hasRawHeader("If-Range")) {
                // The server says the stored bytes are of another version.
                check->differs = true;
            }
            if (check->differs && check->etag.isEmpty() && check->lastModified.isEmpty()) {
                check->etag = QString::fromLatin1(reply->rawHeader("ETag").trimmed());
                check->lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
            }
            if (--check->pending > 0)
                return;
            if (check->differs) {
                qCWarning(lcDownloader) << Q_FUNC_INFO << "The stored bytes differ from the server's, starting over"
                                        << m_uuid;
                discardStoredBytes(check->etag.isEmpty() ? m_info.etag() : check->etag,
                                   check->lastModified.isEmpty() ? m_info.lastModified() : check->lastModified);
            } else if (check->verified == 0) {
                // Nothing could be compared (the server does not serve these
                // ranges now): the validators of every request still guard.
                qCInfo(lcDownloader) << Q_FUNC_INFO << "Could not compare the stored bytes with the server's" << m_uuid;
            }
            download();
        });
    }
}

// The stored bytes are not the server's file: the download begins again, in
// the same partial file, from nothing.
void DLTask::discardStoredBytes(const QString &etag, const QString &lastModified)
{
    const QString partial = m_info.filePath() + PEER_TAG;
    QFile::resize(partial, 0);
    m_info.setPeerList(splitSegments(m_bytesFileSize, m_request.preferThreadCount(), partial));
    m_info.setEtag(etag);
    m_info.setLastModified(lastModified);
    m_info.setReadySize(0);
    m_bytesDownloaded = 0;
    m_bytesStartOffest = 0;
    if (m_db) {
        m_db->appendTaskInfo(m_info);
        m_db->flush();
    }
}

} // namespace DURovevizadu
