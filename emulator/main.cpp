// ombrel-emulator: a local Nimbrel service on 127.0.0.1 for the tests and the demo.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "emulator/DiskStore.h"
#include "emulator/EmulatorServer.h"
#include "emulator/Passport.h"
#include "emulator/SampleDisk.h"
#include "emulator/ShareRegistry.h"
#include "emulator/TlsCertificate.h"

namespace {

// Its result is the process exit status: main() returns it directly for bad options and failed
// start-up steps. The text goes to stderr so that stdout carries nothing but the KEY=value lines
// printed once the server is up.
int fail(const QString &message)
{
    std::fprintf(stderr, "ombrel-emulator: %s\n", qPrintable(message));
    return 2;
}

// `pattern` must end in six X characters. mkdtemp() overwrites them in place with a unique suffix,
// hence the writable byte array, and creates the directory for the owner alone. An empty result
// means failure; main() tests for that before using either path.
QString makeTempDir(const char *pattern)
{
    QByteArray templ = QFile::encodeName(QDir::tempPath()) + '/' + pattern;
    if (!::mkdtemp(templ.data()))
        return QString();
    return QFile::decodeName(templ);
}

// An option that is not given yields 0, which asks for a free port. Text that is not a number
// clears `ok`, while 65536 parses but fails the range test. `*port` is written in both cases, so
// use it only when the result is true.
bool portOption(const QCommandLineParser &parser, const QString &name, int *port)
{
    bool ok = true;
    *port = parser.isSet(name) ? parser.value(name).toInt(&ok) : 0;
    return ok && *port >= 0 && *port < 65536;
}

QString writeClientSettings(const QString &stateDir, int httpPort, int httpsPort, const QString &caFile)
{
    const QString path = stateDir + QStringLiteral("/client-settings.ini");
    // QSettings merges into a file that already exists. In a state directory kept between runs,
    // keys left from an earlier start would otherwise survive beside the new ones.
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Endpoints"));
    for (const char *key : {"diskHost", "pcsHost", "passportHost", "portalHost", "captchaHost"})
        settings.setValue(QLatin1String(key), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("httpPort"), httpPort);
    settings.setValue(QStringLiteral("httpsPort"), httpsPort);
    settings.setValue(QStringLiteral("caFile"), caFile);
    settings.endGroup();
    // setValue() only changes memory. Writing here makes status() report a failed write while the
    // caller can still be told; left to the destructor, the error would go unnoticed.
    settings.sync();
    return settings.status() == QSettings::NoError ? path : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    // Termination signals are taken by sigwait() below, not by whichever server
    // thread happens to run; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Threads inherit the mask of the thread that starts them. With a signal unblocked in one of
    // them, its default action would end the process before the temporary directories are removed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Nimbrel service for Ombrel's tests and demo (127.0.0.1 only)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("http-port"), QStringLiteral("HTTP port (0 = a free one)."), QStringLiteral("N")},
        {QStringLiteral("https-port"), QStringLiteral("HTTPS port (0 = a free one)."), QStringLiteral("N")},
        {QStringLiteral("disk"), QStringLiteral("Directory served as the disk (default: a new temporary one)."), QStringLiteral("DIR")},
        {QStringLiteral("sample"), QStringLiteral("Fill the disk with the sample content.")},
        {QStringLiteral("sample-big-size"), QStringLiteral("Size of the sample's large file (default 256 MiB)."), QStringLiteral("BYTES")},
        {QStringLiteral("accounts"), QStringLiteral("JSON file of extra accounts."), QStringLiteral("FILE")},
        {QStringLiteral("state-dir"), QStringLiteral("Where certificate, client settings, recycle bin and shares live."), QStringLiteral("DIR")},
        {QStringLiteral("cert"), QStringLiteral("PEM certificate for HTTPS (with --key)."), QStringLiteral("FILE")},
        {QStringLiteral("key"), QStringLiteral("PEM private key for HTTPS (with --cert)."), QStringLiteral("FILE")},
        {QStringLiteral("verbose"), QStringLiteral("One line per request on stderr (no queries, no bodies).")},
        {QStringLiteral("session-lifetime"), QStringLiteral("Seconds a sign-in stays valid, across restarts with the same state dir (default 7 days)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("no-preference-cookie"),
         QStringLiteral("Set no cookie beside the session on API answers and disk page redirects.")},
        {QStringLiteral("exit-with-parent"), QStringLiteral("Stop when the process that started us ends.")},
    });
    // Ends the process itself for --help and for unknown options, so the code below sees only
    // options that parsed.
    parser.process(app);

    if (parser.isSet(QStringLiteral("exit-with-parent"))) {
        // The parent is noted before the death signal is armed and compared afterwards. If it
        // ended in between, no signal would come, but the changed parent id shows it. A SIGTERM
        // sent later stays pending, being blocked, until sigwait() takes it.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 0;
    }

    int httpPort = 0;
    int httpsPort = 0;
    if (!portOption(parser, QStringLiteral("http-port"), &httpPort) || !portOption(parser, QStringLiteral("https-port"), &httpsPort))
        return fail(QStringLiteral("ports are numbers from 0 to 65535"));
    qint64 bigSize = SampleDisk::kDefaultBigSize;
    if (parser.isSet(QStringLiteral("sample-big-size"))) {
        bool ok = false;
        bigSize = parser.value(QStringLiteral("sample-big-size")).toLongLong(&ok);
        // Zero is accepted here, unlike for the session lifetime below, where 0 is refused along
        // with negative numbers.
        if (!ok || bigSize < 0)
            return fail(QStringLiteral("--sample-big-size takes a number of bytes"));
    }
    qint64 sessionSeconds = Passport::kDefaultSessionSeconds;
    if (parser.isSet(QStringLiteral("session-lifetime"))) {
        bool ok = false;
        sessionSeconds = parser.value(QStringLiteral("session-lifetime")).toLongLong(&ok);
        if (!ok || sessionSeconds <= 0)
            return fail(QStringLiteral("--session-lifetime takes a positive number of seconds"));
    }
    // Both or neither: further down only the certificate option is tested to decide whether a new
    // pair is generated.
    if (parser.isSet(QStringLiteral("cert")) != parser.isSet(QStringLiteral("key")))
        return fail(QStringLiteral("--cert and --key go together"));

    // Temporary folders we made are removed when we stop; given ones are kept.
    QStringList ownDirs;
    QString stateDir = parser.value(QStringLiteral("state-dir"));
    if (stateDir.isEmpty()) {
        stateDir = makeTempDir("ombrel-emulator-state-XXXXXX");
        ownDirs.append(stateDir);
    }
    QString diskDir = parser.value(QStringLiteral("disk"));
    if (diskDir.isEmpty()) {
        diskDir = makeTempDir("ombrel-emulator-disk-XXXXXX");
        ownDirs.append(diskDir);
    }
    // mkpath() also succeeds for a directory that already exists and creates missing parents, so
    // given paths need not exist yet.
    if (stateDir.isEmpty() || diskDir.isEmpty() || !QDir().mkpath(stateDir) || !QDir().mkpath(diskDir))
        return fail(QStringLiteral("cannot create the state or disk directory"));
    // The state holds the TLS key and share passwords.
    QFile::setPermissions(stateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Must follow mkpath(): canonicalPath() returns an empty text for a path that does not exist.
    // From here on both paths are absolute and free of symbolic links.
    stateDir = QDir(stateDir).canonicalPath();
    diskDir = QDir(diskDir).canonicalPath();

    Passport passport(stateDir, sessionSeconds);
    if (parser.isSet(QStringLiteral("accounts"))) {
        const QString error = passport.loadAccounts(parser.value(QStringLiteral("accounts")));
        if (!error.isEmpty())
            return fail(error);
    }
    DiskStore disk(diskDir, stateDir);
    if (parser.isSet(QStringLiteral("sample"))) {
        const QString error = SampleDisk::populate(diskDir, bigSize, disk);
        if (!error.isEmpty())
            return fail(error);
    }
    ShareRegistry shares(stateDir);

    EmulatorServer::Config config;
    config.certFile = parser.value(QStringLiteral("cert"));
    config.keyFile = parser.value(QStringLiteral("key"));
    // Without a given pair, the files in the state directory are written anew at each start, even
    // when that directory is reused.
    if (config.certFile.isEmpty()) {
        config.certFile = stateDir + QStringLiteral("/ca.pem");
        config.keyFile = stateDir + QStringLiteral("/key.pem");
        const QString error = TlsCertificate::generateSelfSigned(config.certFile, config.keyFile);
        if (!error.isEmpty())
            return fail(error);
    }
    config.httpPort = httpPort;
    config.httpsPort = httpsPort;
    config.verbose = parser.isSet(QStringLiteral("verbose"));
    config.preferenceCookie = !parser.isSet(QStringLiteral("no-preference-cookie"));

    EmulatorServer server(passport, disk, shares);
    QString error;
    if (!server.start(config, &error))
        return fail(error);
    // A path given with --cert may be relative to our working directory, which the client reading
    // the settings need not share.
    const QString caFile = QFileInfo(config.certFile).absoluteFilePath();
    // Has to wait for start(): with port 0 requested, the real numbers are known only from the
    // server.
    const QString settingsFile = writeClientSettings(stateDir, server.httpPort(), server.httpsPort(), caFile);
    if (settingsFile.isEmpty())
        return fail(QStringLiteral("cannot write the client settings into %1").arg(stateDir));

    std::printf("HTTP_PORT=%d\nHTTPS_PORT=%d\nCA_FILE=%s\nSETTINGS=%s\nDISK=%s\nREADY\n", server.httpPort(), server.httpsPort(),
                qPrintable(caFile), qPrintable(settingsFile), qPrintable(diskDir));
    // Into a pipe, stdout is buffered in full. Without the flush a waiting parent would not see
    // READY while we sit in sigwait().
    std::fflush(stdout);

    int signal = 0;
    // Also returns at once for a signal that arrived during start-up, since blocking kept it
    // pending.
    sigwait(&stopSignals, &signal);

    // Stop at once: a silent or throttled answer in flight must not hold us up.
    server.faults().shutdown();
    for (const QString &dir : qAsConst(ownDirs))
        QDir(dir).removeRecursively();
    std::fflush(stderr);
    // Skips the destructors of the server and the other locals as well as exit handlers, so
    // nothing waits for running threads. It need not flush stdio either, hence the explicit flush
    // before it.
    std::_Exit(0);
}
