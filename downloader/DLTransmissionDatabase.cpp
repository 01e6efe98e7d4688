#include "DLTransmissionDatabase.h"

#include <cstdio>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "DLTimings.h"
#include "DLTransmissionDatabaseKeys.h"
#include "DownloaderLogging.h"

namespace DURovevizadu {

namespace {

QString numberText(qint64 value) { return QString::number(value); }
QString numberText(quint64 value) { return QString::number(value); }

// Sizes are written as signed text ("-1" for a failed probe); counts and
// offsets as unsigned text. Both forms are read back exactly.
qint64 readSigned(const QJsonValue &value)
{
    const QString text = value.toVariant().toString().trimmed();
    bool ok = false;
    const qint64 signedValue = text.toLongLong(&ok);
    if (ok)
        return signedValue;
    return static_cast<qint64>(text.toULongLong());
}

quint64 readUnsigned(const QJsonValue &value)
{
    return value.toVariant().toString().trimmed().toULongLong();
}

} // namespace

DLTransmissionDatabase::DLTransmissionDatabase(QObject *parent)
    : QObject(parent)
{
    initiate();
}

DLTransmissionDatabase::~DLTransmissionDatabase()
{
    saveToLocalStorage();
}

void DLTransmissionDatabase::initiate()
{
    m_filePath = cfgFile();
    m_keepAside = false;
    const QFileInfo info(m_filePath);
    QDir dir = info.absoluteDir();
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    loadFromLocalStorage();
    Q_EMIT listChanged();
}

QString DLTransmissionDatabase::cfgFile()
{
    return QStringLiteral("%1/data.json").arg(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

void DLTransmissionDatabase::onAppendTaskInfo(const DLTaskInfo &info)
{
    m_hash.insert(info.identifier(), info);
}

int DLTransmissionDatabase::onRemoveTaskInfo(const DLTaskInfo &info)
{
    return m_hash.remove(info.identifier());
}

void DLTransmissionDatabase::appendTaskInfo(const DLTaskInfo &info)
{
    onAppendTaskInfo(info);
    Q_EMIT listChanged();
}

void DLTransmissionDatabase::removeTaskInfo(const DLTaskInfo &info)
{
    if (onRemoveTaskInfo(info) < 1)
        qCWarning(lcDownloader).nospace() << Q_FUNC_INFO << " Remove info [" << info << "] error!!";
    Q_EMIT listChanged();
}

QList<DLTaskInfo> DLTransmissionDatabase::list() const
{
    return m_hash.values();
}

QHash<QString, DLTaskInfo> *DLTransmissionDatabase::dataHash()
{
    return &m_hash;
}

QString DLTransmissionDatabase::filePath() const
{
    return m_filePath;
}

void DLTransmissionDatabase::flush()
{
    // The full write covers a checkpoint still waiting for its turn.
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    saveToLocalStorage();
}

void DLTransmissionDatabase::loadFromLocalStorage()
{
    m_hash.clear();

    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcDownloader) << Q_FUNC_INFO << "Can't open exist data files";
        // A file that is there but cannot be read still holds someone's records.
        m_keepAside = file.exists();
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (content.trimmed().isEmpty())
        return;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcDownloader) << Q_FUNC_INFO << "Parse json error => " << error.errorString() << m_filePath;
        m_keepAside = true;
        return;
    }
    if (!doc.isArray()) {
        m_keepAside = true;
        return;
    }

    const QJsonArray array = doc.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            // Not a record of ours: keep the whole file rather than rewrite it without it.
            m_keepAside = true;
            continue;
        }
        const QJsonObject object = element.toObject();
        DLTaskInfo info;
        info.setDownloadUrl(object.value(TASK_INFO_DL_URL).toString());
        info.setFilePath(object.value(TASK_INFO_FILE_PATH).toString());
        info.setRequestUrl(object.value(TASK_INFO_REQ_URL).toString());
        info.setIdentifier(object.value(TASK_INFO_IDENTIFIER).toString());
        info.setReadySize(readSigned(object.value(TASK_INFO_READY_SIZE)));
        info.setTotalSize(readSigned(object.value(TASK_INFO_TOTAL_SIZE)));
        info.setStatus(static_cast<DLTaskInfo::TaskStatus>(
            object.value(TASK_INFO_STATUS).toVariant().toString().toInt()));
        QList<DLTaskPeerInfo> peers;
        const QJsonArray peerArray = object.value(TASK_INFO_PEER_LIST).toArray();
        for (const QJsonValue &peerValue : peerArray) {
            const QJsonObject peerObject = peerValue.toObject();
            DLTaskPeerInfo peer;
            peer.setStartIndex(readUnsigned(peerObject.value(TASK_PEER_START_IDX)));
            peer.setEndIndex(readUnsigned(peerObject.value(TASK_PEER_END_IDX)));
            peer.setCompletedCount(readUnsigned(peerObject.value(TASK_PEER_COMPLETED_CNT)));
            peer.setFilePath(peerObject.value(TASK_INFO_FILE_PATH).toString());
            peers.append(peer);
        }
        info.setPeerList(peers);
        // Records written before validators were kept have none: they read as empty.
        info.setEtag(object.value(TASK_INFO_ETAG).toString());
        info.setLastModified(object.value(TASK_INFO_LAST_MODIFIED).toString());
        info.setGroup(object.value(TASK_INFO_GROUP).toString());
        appendTaskInfo(info);
    }
}

bool DLTransmissionDatabase::moveUnreadableFileAside()
{
    if (!m_keepAside)
        return true;
    if (!QFile::exists(m_filePath)) {
        m_keepAside = false;
        return true;
    }
    const QString aside = QStringLiteral("%1.corrupt-%2").arg(m_filePath).arg(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(m_filePath, aside)) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't move unreadable file aside, not overwriting it" << m_filePath;
        return false;
    }
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Unreadable task file kept as" << aside;
    m_keepAside = false;
    return true;
}

void DLTransmissionDatabase::saveToLocalStorage()
{
    if (m_filePath.isEmpty())
        return;
    const QByteArray json = toJson();

    if (!moveUnreadableFileAside())
        return;

    // Written through a temporary file and renamed over the old one, so a crash
    // or a full disk leaves either the old or the new list, never none.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't open to write file" << m_filePath << file.errorString();
        return;
    }
    if (file.write(json) != json.size() || !file.commit())
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't write file" << m_filePath << file.errorString();
}

void DLTransmissionDatabase::updateTaskInfo(const DLTaskInfo &info)
{
    onAppendTaskInfo(info);
}

// A running task's counts, several times a second. Still atomic (a new file
// renamed over the old one), but without waiting for the disk: what must
// survive is a killed process, and the counts only ever claim bytes that are
// already in the partial file.
void DLTransmissionDatabase::checkpoint()
{
    const qint64 wait = m_sinceCheckpoint.isValid() ? DLTimings::checkpointIntervalMs() / 2 - m_sinceCheckpoint.elapsed() : 0;
    if (wait <= 0) {
        writeCheckpoint();
        return;
    }
    if (!m_checkpointTimer) {
        m_checkpointTimer = new QTimer(this);
        m_checkpointTimer->setSingleShot(true);
        connect(m_checkpointTimer, &QTimer::timeout, this, &DLTransmissionDatabase::writeCheckpoint);
    }
    if (!m_checkpointTimer->isActive())
        m_checkpointTimer->start(static_cast<int>(wait));
}

void DLTransmissionDatabase::writeCheckpoint()
{
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    m_sinceCheckpoint.restart();
    if (m_filePath.isEmpty() || !moveUnreadableFileAside())
        return;
    const QByteArray json = toJson();
    const QString temporary = m_filePath + QStringLiteral(".checkpoint");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't open to write file" << temporary << file.errorString();
        return;
    }
    const bool written = file.write(json) == json.size() && file.flush();
    file.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_filePath).constData()) != 0) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't write file" << m_filePath;
        QFile::remove(temporary);
    }
}

QByteArray DLTransmissionDatabase::toJson() const
{
    QJsonArray array;
    for (auto it = m_hash.constBegin(); it != m_hash.constEnd(); ++it) {
        const DLTaskInfo &info = it.value();
        QJsonArray peers;
        for (const DLTaskPeerInfo &peer : info.peerList()) {
            QJsonObject peerObject;
            peerObject.insert(TASK_PEER_COMPLETED_CNT, numberText(peer.dlCompleted()));
            peerObject.insert(TASK_PEER_END_IDX, numberText(peer.endIndex()));
            peerObject.insert(TASK_INFO_FILE_PATH, peer.filePath());
            peerObject.insert(TASK_PEER_START_IDX, numberText(peer.startIndex()));
            peers.append(peerObject);
        }
        QJsonObject object;
        object.insert(TASK_INFO_DL_URL, info.downloadUrl());
        if (!info.etag().isEmpty())
            object.insert(TASK_INFO_ETAG, info.etag());
        if (!info.lastModified().isEmpty())
            object.insert(TASK_INFO_LAST_MODIFIED, info.lastModified());
        object.insert(TASK_INFO_FILE_PATH, info.filePath());
        if (!info.group().isEmpty())
            object.insert(TASK_INFO_GROUP, info.group());
        object.insert(TASK_INFO_IDENTIFIER, info.identifier());
        object.insert(TASK_INFO_PEER_LIST, peers);
        object.insert(TASK_INFO_READY_SIZE, numberText(info.readySize()));
        object.insert(TASK_INFO_REQ_URL, info.requestUrl());
        object.insert(TASK_INFO_STATUS, QString::number(static_cast<int>(info.status())));
        object.insert(TASK_INFO_TOTAL_SIZE, numberText(info.totalSize()));
        array.append(object);
    }
    return QJsonDocument(array).toJson();
}

} // namespace DURovevizadu
