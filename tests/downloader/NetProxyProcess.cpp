/*
 * Runs the proxy script as a child process and learns its port from the first line it prints.
 * start() blocks until that line has come or failed, after which url() leads through the proxy to
 * the target port. stop() asks the script to end by closing its input, and report() reads the file
 * it was told to write.
 */
#include "tests/downloader/NetProxyProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

NetProxyProcess::NetProxyProcess() = default;

NetProxyProcess::~NetProxyProcess()
{
    stop();
}

QString NetProxyProcess::script()
{
    return qEnvironmentVariable("OMBREL_NETPROXY");
}

bool NetProxyProcess::start(quint16 targetPort, const QStringList &options, const QString &reportPath)
{
    m_reportPath = reportPath;
    // Entries of an earlier run must not show up in report().
    QFile::remove(reportPath);
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     QStringList{script(), QStringLiteral("--target"), QString::number(targetPort),
                                 QStringLiteral("--report"), reportPath}
                         + options);
    if (!m_process->waitForStarted()) {
        m_error = m_process->errorString();
        return false;
    }
    // The first line says where it listens.
    while (!m_process->canReadLine()) {
        // This also fails when the script exits early, so its error output is reported without
        // waiting out the 30 seconds.
        if (!m_process->waitForReadyRead(30000)) {
            m_error = QStringLiteral("the proxy did not start: ") + QString::fromLocal8Bit(m_process->readAllStandardError());
            return false;
        }
    }
    const QByteArray line = m_process->readLine().trimmed();
    if (!line.startsWith("LISTEN ")) {
        m_error = QString::fromLocal8Bit(line);
        return false;
    }
    // "LISTEN " is seven characters long; text that is no number gives 0, which counts as failure.
    m_port = static_cast<quint16>(line.mid(7).toUInt());
    return m_port != 0;
}

void NetProxyProcess::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(30000)) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

QString NetProxyProcess::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QList<QJsonObject> NetProxyProcess::report() const
{
    QList<QJsonObject> entries;
    QFile file(m_reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        // A line that is not a complete JSON object is skipped, and the others still count.
        const QJsonDocument doc = QJsonDocument::fromJson(file.readLine());
        if (doc.isObject())
            entries.append(doc.object());
    }
    return entries;
}
