// The program as a user starts it, in real processes with the test's private
// home: one copy per user, and the translation for the system's language.
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestHome.h"

namespace {

// Every file of the configuration and data locations with its size, time and
// content, so that a process that wrote, rewrote or created any of them shows.
QMap<QString, QString> snapshotFiles()
{
    QMap<QString, QString> files;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        QDirIterator it(qEnvironmentVariable(var), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QFileInfo info(path);
            files.insert(path, QStringLiteral("%1 %2 %3")
                                   .arg(info.size())
                                   .arg(info.lastModified().toMSecsSinceEpoch())
                                   .arg(QString::fromLatin1(
                                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex())));
        }
    }
    return files;
}

// The desktop's notification service, as far as a later start uses it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(body)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        summaries.append(summary);
        return uint(summaries.size());
    }
};

// A started copy of the program with what it printed so far.
class Copy
{
public:
    explicit Copy(const QString &language = QStringLiteral("C"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ombrel.app.debug=true"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANGUAGE"), language);
        env.insert(QStringLiteral("LANG"), language == QLatin1String("C") ? QStringLiteral("C.UTF-8")
                                                                         : language + QStringLiteral(".UTF-8"));
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
    }
    ~Copy()
    {
        if (stopped)
            ::kill(pid_t(process.processId()), SIGCONT);
        ChildProcess::stop(process);
    }
    void start() { process.start(qEnvironmentVariable("OMBREL_APP"), QStringList()); }
    // The running copy is the first once it listens for later starts.
    bool waitListening()
    {
        return QTest::qWaitFor([this] { return err.contains("Listening for later starts"); }, 60000);
    }
    bool waitFinished()
    {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, 60000);
    }

    QProcess process;
    QByteArray out;
    QByteArray err;
    bool stopped = false;
};

} // namespace

class TstAppInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("OMBREL_APP")).isExecutable(), "OMBREL_APP names no program");
        // A session bus of the test's own, passed on to the programs it starts,
        // where the test plays the desktop's notification service.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!daemon.isEmpty(), "dbus-daemon is not installed (Debian package dbus-daemon)");
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("service"));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        ChildProcess::stop(m_bus);
    }
    void init()
    {
        TestHome::reset();
        m_notifications.summaries.clear();
        // A settings file as a user's earlier run left it: the later start must
        // neither rewrite nor re-create it.
        QSettings settings(QStringLiteral("Umberlith"), QStringLiteral("Ombrel"));
        settings.setValue(QStringLiteral("Downloads/lastFolder"), QDir::tempPath());
        settings.sync();
    }

    // A second start finds the first, which brings its window to the front;
    // the second exits at once and leaves every file as it was.
    void secondStartRaisesTheFirst()
    {
        Copy first;
        first.start();
        QVERIFY2(first.waitListening(), first.err.constData());
        const auto before = snapshotFiles();

        Copy second;
        second.start();
        QVERIFY2(second.waitFinished(), second.err.constData());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(second.out.contains("Ombrel already runs"), second.out + second.err);
        // The raised window says enough: no notification besides.
        QCOMPARE(m_notifications.summaries, QStringList());
        QVERIFY2(!second.err.contains("Listening for later starts"), second.err);
        QTRY_VERIFY2_WITH_TIMEOUT(first.err.contains("bringing it to the front"), first.err, 30000);

        QCOMPARE(snapshotFiles(), before);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A running copy that does not answer (stopped, hung): the later start
    // says that Ombrel already runs, exits with a failure and still touches
    // nothing.
    void unansweredStartSaysItRuns()
    {
        Copy first;
        first.start();
        QVERIFY2(first.waitListening(), first.err.constData());
        const auto before = snapshotFiles();
        QCOMPARE(::kill(pid_t(first.process.processId()), SIGSTOP), 0);
        first.stopped = true;

        Copy second;
        second.start();
        QVERIFY2(second.waitFinished(), second.err.constData());
        QCOMPARE(second.process.exitCode(), 1);
        QVERIFY2(second.err.contains("Ombrel already runs."), second.err);
        // Also where a user who started it from the menu sees it.
        QCOMPARE(m_notifications.summaries, QStringList{QStringLiteral("Ombrel already runs.")});
        QVERIFY2(!second.err.contains("Listening for later starts"), second.err);
        QCOMPARE(snapshotFiles(), before);
    }

    // A copy that died without cleaning up (killed, crashed) leaves its lock
    // and socket files behind; the next start takes over and is the one copy.
    void startAfterACrashRuns()
    {
        {
            Copy crashed;
            crashed.start();
            QVERIFY2(crashed.waitListening(), crashed.err.constData());
            crashed.process.kill();
            QVERIFY2(crashed.waitFinished(), crashed.err.constData());
        }
        Copy next;
        next.start();
        QVERIFY2(next.waitListening(), next.err.constData());

        Copy later;
        later.start();
        QVERIFY2(later.waitFinished(), later.err.constData());
        QCOMPARE(later.process.exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(next.err.contains("bringing it to the front"), next.err, 30000);
    }

    // A translation installed for the system's language is used: one for a
    // language nobody else uses here (Esperanto) is put where the program looks,
    // beside it as when installed, and the later start speaks it.
    void translationForTheSystemLanguage()
    {
        const QString folder = QFileInfo(qEnvironmentVariable("OMBREL_APP")).absolutePath()
            + QStringLiteral("/../share/ombrel/translations");
        QVERIFY(QDir().mkpath(folder));
        const QString qm = folder + QStringLiteral("/ombrel_eo.qm");
        const QString ts = TestHome::scratch(QStringLiteral("translation")) + QStringLiteral("/ombrel_eo.ts");
        QFile tsFile(ts);
        QVERIFY(tsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tsFile.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                     "<TS version=\"2.1\" language=\"eo\"><context><name>main</name><message>"
                     "<source>Ombrel already runs; its window was brought to the front.</source>"
                     "<translation>Ombrel jam funkcias.</translation></message></context></TS>\n");
        tsFile.close();
        QProcess lrelease;
        lrelease.start(QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease"),
                       {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm});
        QVERIFY2(lrelease.waitForFinished(60000) && lrelease.exitCode() == 0, lrelease.readAllStandardError());
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } removeAfter{qm};

        Copy first;
        first.start();
        QVERIFY2(first.waitListening(), first.err.constData());
        Copy second(QStringLiteral("eo"));
        second.start();
        QVERIFY2(second.waitFinished(), second.err.constData());
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(second.out.contains("Ombrel jam funkcias."), second.out + second.err);
    }

private:
    QProcess m_bus;
    FakeNotifications m_notifications;
};

QTEST_GUILESS_MAIN(TstAppInstance)
#include "tst_app_instance.moc"
