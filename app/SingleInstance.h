#pragma once

#include <QLockFile>
#include <QObject>
#include <QScopedPointer>
#include <QString>

class QLocalServer;

namespace Ombrel {

// One running copy per set of files: two copies that share a task database,
// a completed list and a cookie file would each write what they hold and lose
// the other's downloads. A copy claims a lock in the user's runtime folder
// (keyed by the configuration and data locations it would use) and listens on
// a local socket beside it; a later start that finds the lock taken asks the
// running copy to come to the front and exits before it reads or writes any
// of those files.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum Claim {
        First,          // this process runs the program
        Raised,         // another copy runs and brought its window to the front
        AlreadyRunning, // another copy runs but did not answer
    };
    Q_ENUM(Claim)

    // The organisation and application names must be set: they name the
    // locations the key is made from.
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // Where the lock and the socket live (for messages and tests).
    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

Q_SIGNALS:
    // A later start asked for the window.
    void activationRequested();

private:
    Claim askRunningCopy() const;
    void listen();

    QString m_base;
    QScopedPointer<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// Shows, raises and activates every visible top-level window of the program.
void bringWindowsToFront();

// Says `text` where a user who started the program from the menu sees it: a
// desktop notification (freedesktop, over the session bus), waited for
// briefly; false when there is no notification service.
bool notifyDesktop(const QString &text);

} // namespace Ombrel
