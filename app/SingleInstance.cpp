#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include "app/AppLogging.h"

namespace Ombrel {

namespace {

const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");
const QByteArray ActivateReply = QByteArrayLiteral("raised\n");
// How long a later start waits for the running copy: long enough for a busy
// machine, short enough that a hung copy still gets a prompt answer.
constexpr int AnswerTimeoutMs = 5000;

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    // The files at stake are those of the two locations; a copy with other
    // locations (a test or the demo with its own home) does not conflict.
    const QByteArray key = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toUtf8() + '\n'
        + QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    m_base = runtimeFolder() + QStringLiteral("/ombrel-") + hash;
    m_lock.reset(new QLockFile(lockPath()));
    // Only a lock whose process is gone is stale: a copy that has run for hours
    // still holds it.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_lock->tryLock(0)) {
        listen();
        return First;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock can be taken at all (an unwritable runtime folder): running
        // without the guard beats not running.
        qCWarning(lcApp) << "Can't take the lock" << lockPath() << "- starting without the one-copy guard";
        return First;
    }
    return askRunningCopy();
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock makes any socket file left at this path a dead copy's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qCWarning(lcApp) << "Can't listen on" << socketPath() << m_server->errorString()
                         << "- a later start will only say that Ombrel already runs";
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == ActivateRequest) {
                    qCInfo(lcApp) << "A later start asked for the window; bringing it to the front";
                    Q_EMIT activationRequested();
                    socket->write(ActivateReply);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    qCDebug(lcApp) << "Listening for later starts on" << socketPath();
}

SingleInstance::Claim SingleInstance::askRunningCopy() const
{
    // The running copy may have taken the lock a moment ago and not be
    // listening yet: a refused connection is tried again until the time is up.
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(AnswerTimeoutMs))
            break;
        if (clock.elapsed() >= AnswerTimeoutMs)
            return AlreadyRunning;
        QThread::msleep(50);
    }
    socket.write(ActivateRequest);
    if (!socket.waitForBytesWritten(AnswerTimeoutMs))
        return AlreadyRunning;
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        const qint64 left = AnswerTimeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left)))
            return AlreadyRunning;
        reply += socket.readAll();
    }
    return reply == ActivateReply ? Raised : AlreadyRunning;
}

void bringWindowsToFront()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (!window->isVisible())
            continue;
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
    }
}

bool notifyDesktop(const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ombrel"));
    message << QStringLiteral("Ombrel") << 0u << QStringLiteral("ombrel") << text << QString() << QStringList()
            << hints << -1;
    // The process exits right after: the call is waited for, not long.
    const QDBusMessage reply = bus.call(message, QDBus::Block, AnswerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace Ombrel
