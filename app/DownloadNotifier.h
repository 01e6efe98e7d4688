#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "features/VaskEvent.h"

class QDBusPendingCallWatcher;

// Tells the desktop when a download ends: a freedesktop notification naming
// the file when it finished, or when the engine gave up on it. Where no
// notification service runs (no session bus, nobody owning the name) it stays
// silent after the first attempt.
//
// It also keeps which tasks failed since they last ran (`failedTasks`), so the
// transfers page can show a failed task as such whenever it is opened.
// QML singleton "DownloadNotifier"; the download store hands it its download
// delegate with `watch(delegate)`.
class DownloadNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList failedTasks READ failedTasks NOTIFY failedTasksChanged)
public:
    explicit DownloadNotifier(QObject *parent = nullptr);
    ~DownloadNotifier() override;

    // Follows the delegate's `tasks` and `completedTasks` (any object with
    // those properties and change signals). Downloads already finished are
    // history and are not announced.
    Q_INVOKABLE void watch(QObject *downloadDelegate);

    QStringList failedTasks() const;

    // False once the desktop turned out to have no notification service.
    bool serviceAvailable() const;

    static QObject *qmlSingleton(class QQmlEngine *engine, class QJSEngine *scriptEngine);

Q_SIGNALS:
    void failedTasksChanged();

private Q_SLOTS:
    void onTasksChanged(const QVariantList &tasks);
    void onCompletedTasksChanged(const QVariantList &completedTasks);
    void onTaskStatusChanged(const QString &hash, VaskEvent::TaskStatus status);

private:
    void notify(const QString &summary, const QString &fileName);
    void send(const QString &summary, const QString &fileName);
    void onCapabilities(QDBusPendingCallWatcher *watcher);
    void onNotifyReply(QDBusPendingCallWatcher *watcher);
    void setFailed(const QString &hash, bool failed);

    enum class Service { Unknown, Asking, Present, Missing };

    QPointer<QObject> m_delegate;
    QSet<QString> m_knownCompleted;
    QHash<QString, QString> m_taskFiles;
    QStringList m_failedTasks;
    Service m_service = Service::Unknown;
    bool m_bodyMarkup = false;
    // Notifications raised while the service's capabilities are being asked.
    QList<QPair<QString, QString>> m_pending;
};
