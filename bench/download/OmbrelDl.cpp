// ombrel-dl URL DIR NAME [-n CONNECTIONS] [-H 'Name: value']... [--resume IDENTIFIER]
//           [--stall-timeout MS] [--limit RATE]
//
// Runs one download through DLTaskAccessMgr and DLTask exactly as the program
// does, with its own data location (XDG_DATA_HOME/Umberlith/ombrel-dl), so an
// interrupted download can be continued with --resume. Exit status: 0 when the
// file is complete under its final name, 1 when the download failed, 2 on a
// usage error, 3 when it was stopped (SIGINT/SIGTERM; resumable); --resume of
// a download that already finished says so (FINISHED ...) and exits with 0.
// A Cookie header given with -H goes to the URL's origin and the service's
// configured hosts only. The speed printed is that of the last second.
//
// Like the program, it tunes the C allocator for transfers at start-up
// (DLAllocatorTuning.h); --default-allocator leaves the library's defaults,
// which the benchmark uses to show the difference.

#include <csignal>
#include <cstdio>

#include <QAtomicInt>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include "downloader/DLAllocatorTuning.h"
#include "downloader/DLRateLimiter.h"
#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "downloader/DLTaskAccessMgr.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "service/VaskEndpoints.h"

using namespace DURovevizadu;

namespace {

// The only thing the signal handler shares with the rest of the program: set in onStopSignal(),
// read and cleared by the signalPoll timer in main().
QAtomicInt g_stopRequested;

// A signal can arrive in the middle of any call, even an allocation, so nothing of Qt's event loop
// or of the task is touched here. The handler leaves a mark and the timer does the work.
void onStopSignal(int)
{
    g_stopRequested.storeRelaxed(1);
}

// One buffered stream for the whole run. Text stays in its buffer until flush(), so callers flush
// after each message to let a script that reads the output through a pipe see it at once.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

QString humanBytes(double bytes)
{
    static const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', unit == 0 ? 0 : 1).arg(QLatin1String(units[unit]));
}

bool parseHeader(const QString &text, QByteArray *name, QByteArray *value)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    *name = text.left(colon).trimmed().toUtf8();
    *value = text.mid(colon + 1).trimmed().toUtf8();
    return !name->isEmpty();
}

// Finished downloads by identifier, one "IDENTIFIER PATH" line each, beside
// the task database: a --resume of one of them says it is done.
QString finishedListPath()
{
    return QFileInfo(DLTaskAccessMgr::getTransDB()->filePath()).absolutePath() + QStringLiteral("/finished.txt");
}

// Returns the stored path, or an empty string when the identifier is empty, the list can't be
// opened or no line matches; main() takes an empty string as "not finished".
QString finishedPath(const QString &identifier)
{
    QFile file(finishedListPath());
    if (identifier.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The identifier ends at the first space and all that follows is the path, so "id1 /tmp/my
        // file.bin" gives "/tmp/my file.bin". Reading goes on to the end, so the latest line wins
        // when an identifier is listed twice.
        if (line.section(QLatin1Char(' '), 0, 0) == identifier)
            found = line.section(QLatin1Char(' '), 1);
    }
    return found;
}

// Appends one line in the form finishedPath() reads. When the list can't be opened the download
// still counts as finished; only a later --resume can't report it.
void rememberFinished(const QString &identifier, const QString &path)
{
    QFile file(finishedListPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write((identifier + QLatin1Char(' ') + path + QLatin1Char('\n')).toUtf8());
}

} // namespace

// Checks all the options first, then gets a task from the manager, either new or stored, and
// connects its status to the output lines and the exit code. The event loop runs until a final
// status calls exit().
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // These names decide the data folder, so they are set before the first call that asks for the
    // task database or the finished list.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-dl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OMBREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Segmented, resumable HTTP download with the Ombrel engine."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("Address of the file."));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder to save into."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("File name to save as."));
    // Because of the default, value() gives "4" even without -n. Code that needs to know whether
    // the user gave the option asks isSet(), as the resume branch does.
    const QCommandLineOption connectionsOption(QStringList{QStringLiteral("n")},
                                               QStringLiteral("Parallel connections (default 4)."),
                                               QStringLiteral("CONNECTIONS"), QStringLiteral("4"));
    const QCommandLineOption headerOption(QStringList{QStringLiteral("H")},
                                          QStringLiteral("Extra request header 'Name: value' (repeatable)."),
                                          QStringLiteral("HEADER"));
    const QCommandLineOption resumeOption(QStringList{QStringLiteral("resume")},
                                          QStringLiteral("Continue the stored download with this identifier."),
                                          QStringLiteral("IDENTIFIER"));
    const QCommandLineOption quietOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("No progress lines."));
    const QCommandLineOption stallOption(QStringList{QStringLiteral("stall-timeout")},
                                         QStringLiteral("Drop and retry a connection that receives nothing for MS "
                                                        "milliseconds (default %1).")
                                             .arg(DLTimings::DefaultStallTimeoutMs),
                                         QStringLiteral("MS"));
    const QCommandLineOption limitOption(QStringList{QStringLiteral("limit")},
                                         QStringLiteral("Download at most RATE bytes per second (suffix K or M for "
                                                        "KiB or MiB; 0 for no limit)."),
                                         QStringLiteral("RATE"));
    parser.addOption(limitOption);
    parser.addOption(stallOption);
    parser.addOption(connectionsOption);
    parser.addOption(headerOption);
    parser.addOption(resumeOption);
    const QCommandLineOption defaultAllocatorOption(QStringList{QStringLiteral("default-allocator")},
                                                    QStringLiteral("Keep the C allocator's default settings."));
    parser.addOption(quietOption);
    parser.addOption(defaultAllocatorOption);
    // Ends the program itself for --help, --version and unknown options. The allocator is tuned
    // only after this, since that depends on a parsed option.
    parser.process(app);
    if (!parser.isSet(defaultAllocatorOption))
        tuneAllocatorForTransfers();

    const QStringList positional = parser.positionalArguments();
    const bool resuming = parser.isSet(resumeOption);
    // A new download needs all three arguments. With --resume they may be left out or given in
    // full; when given they are not read, as the stored download has its own.
    if ((!resuming && positional.size() != 3) || (resuming && !positional.isEmpty() && positional.size() != 3)) {
        err() << "usage: ombrel-dl URL DIR NAME [-n CONNECTIONS] [-H 'Name: value']... [--resume IDENTIFIER]\n";
        err().flush();
        return 2;
    }
    bool countOk = false;
    const int connections = parser.value(connectionsOption).toInt(&countOk);
    if (!countOk) {
        err() << "ombrel-dl: -n needs a number\n";
        err().flush();
        return 2;
    }
    if (parser.isSet(stallOption)) {
        bool stallOk = false;
        const int stallMs = parser.value(stallOption).toInt(&stallOk);
        if (!stallOk || stallMs < 1) {
            err() << "ombrel-dl: --stall-timeout needs a number of milliseconds\n";
            err().flush();
            return 2;
        }
        DLTimings::setStallTimeoutMs(stallMs);
    }
    if (parser.isSet(limitOption)) {
        QString text = parser.value(limitOption).trimmed();
        qint64 unit = 1;
        if (text.endsWith(QLatin1Char('K'), Qt::CaseInsensitive))
            unit = 1024;
        else if (text.endsWith(QLatin1Char('M'), Qt::CaseInsensitive))
            unit = 1024 * 1024;
        // The suffix must go before the number is parsed: "500K" becomes "500" with unit 1024, so
        // 512000 bytes per second. Fractions such as "1.5M" are refused, since toLongLong() takes
        // whole numbers only.
        if (unit > 1)
            text.chop(1);
        bool limitOk = false;
        const qint64 rate = text.toLongLong(&limitOk);
        if (!limitOk || rate < 0) {
            err() << "ombrel-dl: --limit needs a number of bytes per second\n";
            err().flush();
            return 2;
        }
        DLRateLimiter::instance()->setRate(rate * unit);
    }
    QHash<QByteArray, QByteArray> headers;
    for (const QString &text : parser.values(headerOption)) {
        QByteArray name;
        QByteArray value;
        if (!parseHeader(text, &name, &value)) {
            err() << "ombrel-dl: bad header (want 'Name: value'): " << text << "\n";
            err().flush();
            return 2;
        }
        // insert() replaces, so of two headers with the same spelling of the name the last one
        // given is kept.
        headers.insert(name, value);
    }

    VaskEndpoints::installCaCertificates();

    DLTaskAccessMgr manager;
    manager.setCookieHosts(VaskEndpoints::serviceOrigins());
    DLTask *task = nullptr;
    if (resuming) {
        // A resumed download has no new request to carry the -H headers, so they are handed to the
        // manager before it is asked for the task.
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
            manager.setRawHeader(it.key(), it.value());
        task = manager.get(parser.value(resumeOption));
        // The finished list is consulted only when the manager has no such task, so a download
        // that is still stored is continued whatever the list says.
        const QString finishedAs = task ? QString() : finishedPath(parser.value(resumeOption));
        if (!finishedAs.isEmpty()) {
            out() << "FINISHED " << finishedAs << " (finished before, nothing to fetch)\n";
            out().flush();
            return 0;
        }
        if (!task) {
            err() << "ombrel-dl: no stored download with identifier " << parser.value(resumeOption) << "\n";
            err().flush();
            return 2;
        }
        // Without an explicit -n the stored connection count stays; the default of 4 must not
        // overwrite it. The request is a copy, so it has to be set back on the task.
        if (parser.isSet(connectionsOption)) {
            DLRequest request = task->request();
            request.setPreferThreadCount(connections);
            task->setRequest(request);
        }
    } else {
        DLRequest request(positional.at(0), positional.at(1), positional.at(2));
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
            request.setRawHeader(it.key(), it.value());
        request.setCookieHosts(VaskEndpoints::serviceOrigins());
        request.setPreferThreadCount(connections);
        task = manager.get(request, false);
    }

    // Printed before the transfer starts, so that whoever runs the tool has the identifier for
    // --resume even if the run is cut short.
    out() << "IDENTIFIER " << task->uuid() << "\n";
    out() << "DATABASE " << DLTaskAccessMgr::getTransDB()->filePath() << "\n";
    out().flush();

    const bool quiet = parser.isSet(quietOption);
    QElapsedTimer clock;
    clock.start();
    int exitCode = 1;

    // The speed of the last interval: it falls to 0 while nothing arrives.
    qint64 lastReceived = 0;
    qint64 lastAt = 0;
    // Also called once from the finished status, outside the timer's rhythm, so the interval is
    // measured and not taken as one second.
    auto printProgress = [&]() {
        const qint64 done = task->bytesDownloaded();
        const qint64 total = task->bytesFileSize();
        const qint64 now = clock.elapsed();
        const qint64 received = task->bytesReceived();
        // bytesReceived starts again from 0 when the connections are set up anew.
        const qint64 delta = received >= lastReceived ? received - lastReceived : received;
        // Bytes over elapsed seconds: 3145728 bytes in 1500 ms give 2097152, shown as "2.0 MiB/s".
        // The minimum of 1 ms avoids a division by zero when two calls fall in the same
        // millisecond.
        const double rate = delta / (qMax<qint64>(1, now - lastAt) / 1000.0);
        lastReceived = received;
        lastAt = now;
        QString line = QStringLiteral("PROGRESS %1").arg(done);
        // With an unknown size only the byte count and the speed are printed, which also keeps the
        // percentage from dividing by zero.
        if (total > 0)
            line += QStringLiteral("/%1 %2%").arg(total).arg(100.0 * done / total, 0, 'f', 1);
        line += QStringLiteral(" %1/s").arg(humanBytes(rate));
        out() << line << "\n";
        out().flush();
    };

    QTimer progressTimer;
    progressTimer.setInterval(1000);
    QObject::connect(&progressTimer, &QTimer::timeout, &app, [&]() {
        if (!quiet && task->status() == DLTask::TASK_DOWNLOADING)
            printProgress();
    });

    QTimer signalPoll;
    signalPoll.setInterval(100);
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&]() {
        // The flag is cleared only when it is acted on, so a signal that comes before the task is
        // downloading waits until it is. Clearing it first makes one signal cause one abort().
        if (g_stopRequested.loadRelaxed() && task->status() == DLTask::TASK_DOWNLOADING) {
            g_stopRequested.storeRelaxed(0);
            task->abort();
        }
    });

    // Connected before start() is scheduled, so the first status change is not missed. Finished,
    // failed and stopped each set the exit code and leave the event loop.
    QObject::connect(task, &DLTask::statusChanged, &app, [&](const QString &, DLTask::TaskStatus status) {
        switch (status) {
        case DLTask::TASK_DOWNLOADING:
            out() << "STARTED " << task->request().filePath() << " size " << task->bytesFileSize() << " resumed-from "
                  << task->bytesStartOffest() << "\n";
            out().flush();
            break;
        case DLTask::TASK_FINISHED: {
            const QString finalPath = task->request().filePath();
            const QFileInfo info(finalPath);
            // The finished status alone is not enough: the file must exist under its final name,
            // have no companion with the PEER_TAG suffix and match the size when that is known.
            // With 1000 bytes expected and 900 on disk the result is INCOMPLETE and exit code 1.
            const bool complete = info.exists() && !QFile::exists(finalPath + PEER_TAG)
                && (task->bytesFileSize() < 1 || info.size() == task->bytesFileSize());
            if (!quiet)
                printProgress();
            out() << (complete ? "FINISHED " : "INCOMPLETE ") << finalPath << "\n";
            out().flush();
            // Only a complete file is listed, as a listed identifier makes a later --resume end
            // with success without fetching anything.
            if (complete)
                rememberFinished(task->uuid(), finalPath);
            exitCode = complete ? 0 : 1;
            QCoreApplication::exit(exitCode);
            break;
        }
        case DLTask::TASK_FAILED:
            out() << "FAILED " << task->uuid() << " " << task->errorString() << "\n";
            out().flush();
            exitCode = 1;
            QCoreApplication::exit(exitCode);
            break;
        case DLTask::TASK_STOPPED:
            out() << "STOPPED " << task->uuid() << " at " << task->bytesDownloaded() << "\n";
            out().flush();
            exitCode = 3;
            QCoreApplication::exit(exitCode);
            break;
        }
    });

    // Until here a signal ends the process in the default way; from here on it becomes a request
    // to stop, which the poll timer passes to the task.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    progressTimer.start();
    signalPoll.start();
    // Starts the task from inside the event loop. If it failed at once during a direct call,
    // exit() would run before exec() and have no effect, and the program would go on waiting.
    QTimer::singleShot(0, task, &DLTask::start);
    const int rc = app.exec();
    // The task is deleted while the manager, a local of main(), is still alive, and the database
    // is flushed after that.
    delete task;
    DLTaskAccessMgr::getTransDB()->flush();
    return rc;
}
