/*
 * Runs the emulator binary as a child process, learns its ports and file paths from the KEY=VALUE
 * lines it prints, and points the client code of the test process at it. start() has to succeed
 * first, because the origins, applyClientSettings() and control() rest on those lines.
 * createSession() fetches a session through control(), and signIn() also puts it into the cookie
 * jar and the token provider.
 */
#include "tests/support/EmulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "service/VaskCookieJar.h"
#include "service/VaskEndpoints.h"
#include "service/VaskTokenProvider.h"
#include "tests/support/ChildProcess.h"

QByteArray EmulatorSession::cookieHeader() const
{
    return VaskCookieJar::cookieHeader(cookies);
}

EmulatorProcess::EmulatorProcess() = default;

// Defined here, where QProcess is complete: the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
EmulatorProcess::~EmulatorProcess()
{
    stop();
}

QString EmulatorProcess::httpOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort);
}

QString EmulatorProcess::httpsOrigin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort);
}

bool EmulatorProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Replaces an emulator this object already runs, then blocks until the child prints READY, exits,
// or timeoutMs passes. The 10 seconds allowed for the launch itself are not part of timeoutMs.
bool EmulatorProcess::start(const QStringList &extraArgs, int timeoutMs)
{
    stop();
    m_error.clear();
    const QString program = qEnvironmentVariable("OMBREL_EMULATOR");
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("OMBREL_EMULATOR does not name the emulator binary (\"%1\")").arg(program);
        return false;
    }
    QStringList args = extraArgs;
    if (!args.contains(QStringLiteral("--state-dir"))) {
        // A fresh state per start: no recycle bin or shares left from an earlier run.
        static int counter = 0;
        // The process id keeps tests that run side by side apart, the counter the starts within
        // one test: the second start of process 4242 uses emulator-4242-2.
        m_stateDir = TestHome::scratch(QStringLiteral("emulator-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter));
        QDir(m_stateDir).removeRecursively();
        QDir().mkpath(m_stateDir);
        args << QStringLiteral("--state-dir") << m_stateDir;
    } else {
        m_stateDir = args.value(args.indexOf(QStringLiteral("--state-dir")) + 1);
    }
    args << QStringLiteral("--exit-with-parent");

    m_process = std::make_unique<QProcess>();
    // Only standard output carries the lines parsed below; the emulator's error output goes
    // straight to that of the test.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString());
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        // A line that is already buffered is taken without waiting. The floor of 1 ms keeps a
        // negative time, which Qt reads as no limit, out of the call.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (m_process->state() != QProcess::Running)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            // Everything after the first '=' counts, so CA_FILE=/tmp/a=b.pem gives /tmp/a=b.pem.
            const QString value = line.section(QLatin1Char('='), 1);
            // Lines after READY are not read here, so the ports and paths have to be printed
            // before it.
            if (line == QLatin1String("READY"))
                return m_httpPort > 0 && m_httpsPort > 0;
            if (line.startsWith(QLatin1String("HTTP_PORT=")))
                m_httpPort = value.toInt();
            else if (line.startsWith(QLatin1String("HTTPS_PORT=")))
                m_httpsPort = value.toInt();
            else if (line.startsWith(QLatin1String("CA_FILE=")))
                m_caFile = value;
            else if (line.startsWith(QLatin1String("SETTINGS=")))
                m_settingsFile = value;
            else if (line.startsWith(QLatin1String("DISK=")))
                m_diskDir = value;
        }
    }
    // The message is built before stop(), which deletes the process object it asks for state and
    // exit code.
    m_error = m_process->state() == QProcess::Running ? QStringLiteral("the emulator did not get ready in time")
                                                      : QStringLiteral("the emulator exited (code %1)").arg(m_process->exitCode());
    stop();
    return false;
}

void EmulatorProcess::stop()
{
    if (!m_process)
        return;
    ChildProcess::stop(*m_process);
    m_process.reset();
}

// Copies only the keys directly inside the group; keys that the target has and the source lacks
// stay as they are.
void EmulatorProcess::applyClientSettings() const
{
    QSettings source(m_settingsFile, QSettings::IniFormat);
    QSettings target(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    source.beginGroup(QStringLiteral("Endpoints"));
    target.beginGroup(QLatin1String(VaskEndpoints::settingsGroup()));
    const QStringList keys = source.childKeys();
    for (const QString &key : keys)
        target.setValue(key, source.value(key));
    target.endGroup();
    target.sync();
    VaskEndpoints::installCaCertificates();
}

QByteArray EmulatorProcess::control(const QString &pathAndQuery, int *status) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(httpOrigin() + pathAndQuery));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply emit finished(), so a time-out leaves the loop the same way as an
    // answer. The status is 0 if no HTTP answer came.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(15000);
    // A reply that is already done will not emit finished() again, and the loop would then never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return body;
}

EmulatorSession EmulatorProcess::createSession(const QString &user) const
{
    EmulatorSession session;
    const QByteArray body = control(QStringLiteral("/_emulator/session?user=") + QString::fromLatin1(QUrl::toPercentEncoding(user)));
    // A body that is not JSON gives an empty object and so a session without cookies or token,
    // which isValid() rejects.
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    for (const QJsonValue &v : o.value(QStringLiteral("cookieList")).toArray()) {
        QNetworkCookie cookie(v.toObject().value(QStringLiteral("name")).toString().toUtf8(),
                              v.toObject().value(QStringLiteral("value")).toString().toUtf8());
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        session.cookies.append(cookie);
    }
    session.qzstoken = o.value(QStringLiteral("qzstoken")).toString();
    session.username = o.value(QStringLiteral("username")).toString();
    return session;
}

EmulatorSession EmulatorProcess::signIn(const QString &user) const
{
    const EmulatorSession session = createSession(user);
    // A failed session returns before the jar is cleared, so the stored cookies and token stay as
    // they were.
    if (!session.isValid())
        return session;
    VaskCookieJar jar;
    jar.clear();
    for (const QNetworkCookie &cookie : session.cookies)
        jar.insertCookie(cookie);
    jar.flush();
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setQzstoken(session.qzstoken);
    tokens->setUidStr(session.username);
    tokens->flush();
    return session;
}
