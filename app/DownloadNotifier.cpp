/*
 * Joins two sources: the watched delegate's lists, which give file names and finished downloads,
 * and the event hub, which reports failures and restarts by task hash. Both end in notify(), a
 * small state machine over m_service. The first text makes it ask the service for its
 * capabilities; texts raised meanwhile wait in m_pending until onCapabilities() sends or drops
 * them. Calls to the service are asynchronous and their replies arrive in slots. Once m_service is
 * Missing, it stays so for the life of the object.
 */
#include "app/DownloadNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

#include "app/AppLogging.h"
#include "downloader/DLTransmissionDatabaseKeys.h"
#include "core/SingletonPointer.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Answers from a notification service are quick; a hung bus must not keep
// notifications queued for the default 25 s.
constexpr int kCallTimeoutMs = 5000;

QString recordIdentifier(const QVariant &record)
{
    return record.toMap().value(DURovevizadu::TASK_INFO_IDENTIFIER).toString();
}

QString recordFileName(const QVariant &record)
{
    return QFileInfo(record.toMap().value(DURovevizadu::TASK_INFO_FILE_PATH).toString()).fileName();
}
} // namespace

DownloadNotifier::DownloadNotifier(QObject *parent)
    : QObject(parent)
{
    // The hub is joined at construction, so failures are tracked even before watch(); their text
    // then has no file name, as m_taskFiles is still empty.
    connect(SingletonPointer<VaskEvent>::instance(), &VaskEvent::taskStatusChanged, this,
            &DownloadNotifier::onTaskStatusChanged);
}

DownloadNotifier::~DownloadNotifier() = default;

void DownloadNotifier::watch(QObject *downloadDelegate)
{
    if (!downloadDelegate) {
        qCWarning(lcApp) << Q_FUNC_INFO << "No download delegate to watch";
        return;
    }
    // Without this, a replaced delegate would go on feeding its lists in, and watching the same
    // one twice would deliver each change twice.
    if (m_delegate)
        disconnect(m_delegate, nullptr, this, nullptr);
    m_delegate = downloadDelegate;

    // Filled before the signals are connected, because onCompletedTasksChanged() announces every
    // entry that is not in this set.
    m_knownCompleted.clear();
    const QVariantList history = downloadDelegate->property("completedTasks").toList();
    for (const QVariant &record : history)
        m_knownCompleted.insert(recordIdentifier(record));
    // Tasks already in the list are taken now rather than at the next change signal, so that a
    // failure before it can be named.
    onTasksChanged(downloadDelegate->property("tasks").toList());

    // The delegate is known only as a QObject, so the connection goes by signature text and is
    // checked at run time; connect() returns false when the signal is missing.
    const bool tasksConnected = connect(downloadDelegate, SIGNAL(tasksChanged(QVariantList)), this,
                                        SLOT(onTasksChanged(QVariantList)));
    const bool completedConnected = connect(downloadDelegate, SIGNAL(completedTasksChanged(QVariantList)), this,
                                            SLOT(onCompletedTasksChanged(QVariantList)));
    if (!tasksConnected || !completedConnected)
        qCWarning(lcApp) << Q_FUNC_INFO << "The watched object has no task list signals";
}

QStringList DownloadNotifier::failedTasks() const
{
    return m_failedTasks;
}

bool DownloadNotifier::serviceAvailable() const
{
    // Unknown and Asking also count as available, so this stays true until an attempt has failed.
    return m_service != Service::Missing;
}

QObject *DownloadNotifier::qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new DownloadNotifier(nullptr);
}

void DownloadNotifier::onTasksChanged(const QVariantList &tasks)
{
    // The map is rebuilt from the given list, so tasks that left it lose their entry, which the
    // failed check below relies on.
    m_taskFiles.clear();
    for (const QVariant &record : tasks)
        m_taskFiles.insert(recordIdentifier(record), recordFileName(record));
    // A failed task that left the list (finished after a resume) is no longer failed.
    const QStringList failed = m_failedTasks;
    // A copy is walked because setFailed() removes from m_failedTasks.
    for (const QString &hash : failed) {
        if (!m_taskFiles.contains(hash))
            setFailed(hash, false);
    }
}

void DownloadNotifier::onCompletedTasksChanged(const QVariantList &completedTasks)
{
    for (const QVariant &record : completedTasks) {
        const QString identifier = recordIdentifier(record);
        if (m_knownCompleted.contains(identifier))
            continue;
        m_knownCompleted.insert(identifier);
        notify(QStringLiteral("Download finished"), recordFileName(record));
    }
}

void DownloadNotifier::onTaskStatusChanged(const QString &hash, VaskEvent::TaskStatus status)
{
    switch (status) {
    case VaskEvent::STATUS_FAILED:
        // A repeated failure report is announced once; the mark must first be cleared by a run or
        // by the task leaving the list.
        if (!m_failedTasks.contains(hash)) {
            setFailed(hash, true);
            notify(QStringLiteral("Download failed"), m_taskFiles.value(hash));
        }
        break;
    case VaskEvent::STATUS_RUNNING:
        setFailed(hash, false);
        break;
    default:
        break;
    }
}

void DownloadNotifier::setFailed(const QString &hash, bool failed)
{
    // Leaves when the mark is already as asked, so failedTasksChanged means a real change and the
    // list holds no duplicates.
    if (failed == m_failedTasks.contains(hash))
        return;
    if (failed)
        m_failedTasks.append(hash);
    else
        m_failedTasks.removeAll(hash);
    Q_EMIT failedTasksChanged();
}

void DownloadNotifier::notify(const QString &summary, const QString &fileName)
{
    switch (m_service) {
    case Service::Missing:
        return;
    case Service::Present:
        send(summary, fileName);
        return;
    case Service::Asking:
        m_pending.append(qMakePair(summary, fileName));
        return;
    case Service::Unknown:
        break;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << Q_FUNC_INFO << "No session bus, desktop notifications are off";
        m_service = Service::Missing;
        return;
    }
    // The capabilities say whether the body is markup, which decides how a
    // file name holding "<" or "&" must be written.
    m_service = Service::Asking;
    // The text that triggers the question waits too, since the form of its body depends on the
    // answer.
    m_pending.append(qMakePair(summary, fileName));
    const QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DownloadNotifier::onCapabilities);
}

void DownloadNotifier::onCapabilities(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    QDBusPendingReply<QStringList> reply = *watcher;
    const auto pending = m_pending;
    m_pending.clear();
    if (reply.isError()) {
        qCDebug(lcApp) << Q_FUNC_INFO << "No notification service, desktop notifications are off:"
                       << reply.error().name();
        m_service = Service::Missing;
        return;
    }
    m_service = Service::Present;
    m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    for (const auto &entry : pending)
        send(entry.first, entry.second);
}

void DownloadNotifier::send(const QString &summary, const QString &fileName)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ombrel"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // D-Bus matches argument types exactly, hence the explicit uint and qint32. The 0 replaces no
    // earlier notification, and -1 leaves the display time to the service. With markup on,
    // "a<b.txt" is sent as "a&lt;b.txt".
    message << QStringLiteral("Ombrel") << uint(0) << QStringLiteral("ombrel") << summary
            << (m_bodyMarkup ? fileName.toHtmlEscaped() : fileName) << QStringList() << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DownloadNotifier::onNotifyReply);
}

void DownloadNotifier::onNotifyReply(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    if (!watcher->isError())
        return;
    // Other errors, such as a timeout, leave m_service as it is, so the next notification is still
    // tried.
    const QDBusError error = watcher->error();
    qCDebug(lcApp) << Q_FUNC_INFO << "Notification not shown:" << error.name();
    // The service went away; don't keep knocking.
    if (error.type() == QDBusError::ServiceUnknown)
        m_service = Service::Missing;
}
