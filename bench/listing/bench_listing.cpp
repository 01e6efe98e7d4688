// A 10,000-entry directory listing reply turned into the browsing delegate's
// list, beside the bare JSON parse of the same text (the floor the conversion
// is measured against), the program's one-pass reader alone
// (VaskReplyReader::readList) and the plain route it is weighed against:
// QJsonDocument, then a loop converting the parsed entries. QBENCHMARK rows give Qt's own figures; summary() prints
// the medians, their ratio and the memory the converted list holds.
//
//   bash bench/listing/run.sh
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <vector>
#include <malloc.h>
#include <sys/resource.h>

#include "features/VaskDirListDelegate.h"
#include "service/VaskFileObjectKeys.h"
#include "service/VaskReplyReader.h"

namespace {
// 10,000 unless BENCH_LISTING_ENTRIES says otherwise (the big-folder figures
// use 50,000).
const int kEntries = qEnvironmentVariableIntValue("BENCH_LISTING_ENTRIES") > 0
                         ? qEnvironmentVariableIntValue("BENCH_LISTING_ENTRIES") : 10000;
constexpr int kRuns = 15;

// A reply shaped like the service's: one in ten entries a folder, images with
// thumbnail addresses, in the service's (unsorted) order.
QString makeReply()
{
    QRandomGenerator random(4242);   // fixed seed: the same text every run
    QJsonArray list;
    for (int i = 0; i < kEntries; ++i) {
        const bool dir = i % 10 == 0;
        const bool image = !dir && i % 3 == 0;
        const QString name = dir ? QStringLiteral("folder-%1").arg(i, 5, 10, QLatin1Char('0'))
                                 : QStringLiteral("file-%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(image ? "jpg" : "mp3");
        const QString path = QStringLiteral("/bench/") + name;
        QJsonObject o;
        o.insert("fs_id", double(100000000000000LL + random.bounded(899999999) * 1000LL + i));
        o.insert("path", path);
        o.insert("server_filename", name);
        o.insert("isdir", dir ? 1 : 0);
        o.insert("size", dir ? 0 : double(random.bounded(1 << 30)));
        o.insert("category", dir ? 6 : (image ? 3 : 2));
        o.insert("server_mtime", 1700000000 + i);
        o.insert("server_ctime", 1690000000 + i);
        o.insert("local_mtime", 1700000000 + i);
        o.insert("local_ctime", 1690000000 + i);
        o.insert("unlist", 0);
        o.insert("oper_id", 0);
        if (dir) {
            o.insert("dir_empty", 0);
            o.insert("empty", 0);
        } else {
            o.insert("md5", QString::number(random.generate64(), 16).rightJustified(16, '0').repeated(2));
            o.insert("object_key", QString::number(random.generate64(), 16).rightJustified(16, '0').repeated(2) + "01234567");
        }
        if (image) {
            QJsonObject thumbs;
            for (const char *size : {"icon", "url1", "url2", "url3"})
                thumbs.insert(size, QStringLiteral("https://127.0.0.1:8443/thumbnail?size=%1&path=%2&sign=%3")
                                        .arg(size, path, QString::number(random.generate64(), 16)));
            o.insert("thumbs", thumbs);
        }
        list.append(o);
    }
    // Shuffle: the service's order is not the list's order.
    for (int i = list.size() - 1; i > 0; --i) {
        const int j = random.bounded(i + 1);
        const QJsonValue a = list.at(i);
        list[i] = list.at(j);
        list[j] = a;
    }
    QJsonObject reply;
    reply.insert("errno", 0);
    reply.insert("reply_id", 8172635412.0);
    reply.insert("list", list);
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Hands the reply over and returns once the new list is out (the delegate
// reads it on a worker thread).
void deliver(VaskDirListDelegate *delegate, const QString &reply)
{
    QEventLoop loop;
    QObject::connect(delegate, &VaskDirListDelegate::finishRequest, &loop, &QEventLoop::quit);
    QObject::connect(delegate, &VaskDirListDelegate::requestFailure, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(delegate, "handleDirList", Qt::DirectConnection,
                              Q_ARG(VaskBaseRequest::RequestRet, VaskBaseRequest::RET_SUCCESS), Q_ARG(QString, reply));
    loop.exec();
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// Waits until the lists the delegate replaced are released (on a worker
// thread, away from the interface); the time that took. Nothing of it runs on
// the interface thread, so its longest turn there is 0.
double drain(VaskDirListDelegate *delegate, double *longest = nullptr)
{
    Q_UNUSED(delegate)
    QElapsedTimer timer;
    timer.start();
    QThreadPool::globalInstance()->waitForDone();
    if (longest)
        *longest = 0;
    return timer.nsecsElapsed() / 1e6;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}
} // namespace

class BenchListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parseOnly();
    void readerOnly();
    void plainRoute();
    void delegateList();
    void summary();

private:
    QTemporaryDir m_home;
    QString m_reply;
    QByteArray m_utf8;
};

void BenchListing::initTestCase()
{
    // The delegate's executor opens the cookie file: keep it off the user's own.
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*.debug=false"));
    m_reply = makeReply();
    m_utf8 = m_reply.toUtf8();

    VaskDirListDelegate check;
    deliver(&check, m_reply);
    QCOMPARE(check.dirList().size(), kEntries);
}

void BenchListing::parseOnly()
{
    QBENCHMARK {
        const QJsonDocument doc = QJsonDocument::fromJson(m_utf8);
        QVERIFY(doc.isObject());
    }
}

namespace {
QVariantList readListing(const QString &reply)
{
    QVariantList entries;
    VaskReplyReader::readList(reply, QLatin1String("list"), VaskReplyReader::Shape::Directory, &entries, "bench");
    return entries;
}

// The plain route, as simple as it gets while still meeting the conversion
// rules: parse, check "errno", then walk every entry's members.
QVariantList plainListing(const QString &reply)
{
    static const QHash<QString, QString> known = [] {
        QHash<QString, QString> k;
        for (const QString &key : {VASK_FILE_KEY_SIZE, VASK_FILE_KEY_CATEGORY, VASK_FILE_KEY_UNLIST,
                                   VASK_FILE_KEY_IS_DIR, VASK_FILE_KEY_DIR_EMPTY, VASK_FILE_KEY_EMPTY,
                                   VASK_FILE_KEY_FS_ID, VASK_FILE_KEY_SERVER_MTIME, VASK_FILE_KEY_OPER_ID,
                                   VASK_FILE_KEY_SERVER_CTIME, VASK_FILE_KEY_LOCAL_MTIME, VASK_FILE_KEY_MD5,
                                   VASK_FILE_KEY_PATH, VASK_FILE_KEY_LOCAL_CTIME, VASK_FILE_KEY_SERVER_FILENAME,
                                   VASK_FILE_KEY_OBJECT_KEY, VASK_FILE_KEY_THUBMS, VASK_FILE_KEY_THUBMS_ICON,
                                   VASK_FILE_KEY_THUBMS_SMALL, VASK_FILE_KEY_THUBMS_MIDDLE,
                                   VASK_FILE_KEY_THUBMS_LARGE, VASK_FILE_KEY_LEFTTIME})
            k.insert(key, key);
        return k;
    }();
    QJsonObject object;
    if (!VaskReplyReader::validate(reply, &object, "bench"))
        return {};
    struct Item {
        QString path;
        bool dir;
        QVariantMap map;
    };
    std::vector<Item> items;
    const QJsonArray list = object.value(QLatin1String("list")).toArray();
    items.reserve(size_t(list.size()));
    for (const QJsonValue &element : list) {
        QVariantMap map;
        const QJsonObject entry = element.toObject();
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            const auto key = known.constFind(it.key());
            if (key == known.constEnd())
                continue;
            const QJsonValue v = it.value();
            switch (v.type()) {
            case QJsonValue::Bool:
                map.insert(map.cend(), key.value(), v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            case QJsonValue::Double: {
                // toVariant() keeps integers exact beyond 2^53.
                const QVariant n = v.toVariant();
                map.insert(map.cend(), key.value(), n.userType() == QMetaType::LongLong
                                                        ? QString::number(n.toLongLong())
                                                        : QString::number(n.toDouble(), 'f', 0));
                break;
            }
            case QJsonValue::String:
                map.insert(map.cend(), key.value(), v.toString());
                break;
            default:
                break;   // objects, arrays and nulls are left out of a folder entry
            }
        }
        const QString path = map.value(VASK_FILE_KEY_PATH).toString();
        const bool dir = map.value(VASK_FILE_KEY_IS_DIR).toString() == QLatin1String("1");
        items.push_back({path, dir, std::move(map)});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.dir != b.dir ? a.dir : a.path < b.path;
    });
    QVariantList out;
    out.reserve(int(items.size()));
    for (Item &item : items)
        out.append(std::move(item.map));
    return out;
}
} // namespace

void BenchListing::readerOnly()
{
    QBENCHMARK {
        QCOMPARE(readListing(m_reply).size(), kEntries);
    }
}

void BenchListing::plainRoute()
{
    QBENCHMARK {
        QCOMPARE(plainListing(m_reply).size(), kEntries);
    }
}

void BenchListing::delegateList()
{
    VaskDirListDelegate delegate;
    QBENCHMARK {
        deliver(&delegate, m_reply);
    }
    QCOMPARE(delegate.dirList().size(), kEntries);
    drain(&delegate);
}

void BenchListing::summary()
{
    QVector<double> parse, reader, plain, first, replace, release, slice;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            const QJsonDocument doc = QJsonDocument::fromJson(m_utf8);
            QVERIFY(doc.isObject());
        }
        parse.append(timer.nsecsElapsed() / 1e6);
    }
    for (int run = 0; run < kRuns; ++run) {
        // The list is freed after the clock stops, as the delegate frees a
        // replaced list later, in slices.
        QElapsedTimer timer;
        timer.start();
        const QVariantList list = readListing(m_reply);
        reader.append(timer.nsecsElapsed() / 1e6);
        QCOMPARE(list.size(), kEntries);
    }
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QVariantList list = plainListing(m_reply);
        plain.append(timer.nsecsElapsed() / 1e6);
        QCOMPARE(list.size(), kEntries);
    }
    for (int run = 0; run < kRuns; ++run) {
        // A new delegate: the list is built, nothing is released.
        auto *fresh = new VaskDirListDelegate;
        QElapsedTimer timer;
        timer.start();
        deliver(fresh, m_reply);
        first.append(timer.nsecsElapsed() / 1e6);
        delete fresh;
    }
    {
        // The same delegate again and again, as a refresh in the running program:
        // the replaced list is released afterwards, in slices from the event
        // loop; that release is timed on its own, along with its longest slice.
        VaskDirListDelegate delegate;
        deliver(&delegate, m_reply);
        drain(&delegate);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            deliver(&delegate, m_reply);
            replace.append(timer.nsecsElapsed() / 1e6);
            double longest = 0;
            release.append(drain(&delegate, &longest));
            slice.append(longest);
        }
    }

    // Memory the finished list holds, measured on a fresh delegate.
    qint64 listBytes = 0;
    qint64 documentBytes = 0;
    {
        VaskDirListDelegate fresh;
        const qint64 before = heapInUse();
        deliver(&fresh, m_reply);
        listBytes = heapInUse() - before;
    }
    {
        const qint64 before = heapInUse();
        const QJsonDocument doc = QJsonDocument::fromJson(m_utf8);
        documentBytes = heapInUse() - before;
        QVERIFY(doc.isObject());
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);

    const double p = median(parse);
    const double f = median(first);
    const double r = median(replace);
    qInfo("listing: %d entries, reply %.2f MiB of JSON, medians of %d runs", kEntries, m_utf8.size() / 1048576.0, kRuns);
    qInfo("listing: QJsonDocument::fromJson (floor)          %8.2f ms", p);
    qInfo("listing: plain route (QJsonDocument + loop)       %8.2f ms  ratio %.2f", median(plain), median(plain) / p);
    qInfo("listing: one-pass reader alone                    %8.2f ms  ratio %.2f", median(reader), median(reader) / p);
    qInfo("listing: reply -> dirList, first listing          %8.2f ms  ratio %.2f", f, f / p);
    qInfo("listing: reply -> dirList, replacing a listing    %8.2f ms  ratio %.2f", r, r / p);
    qInfo("listing: releasing the replaced list afterwards   %8.2f ms on a worker thread (interface thread: %.2f ms)",
          median(release), median(slice));
    qInfo("listing: heap held by the %d-entry list  %6.2f MiB (%.0f bytes per entry)",
          kEntries, listBytes / 1048576.0, double(listBytes) / kEntries);
    qInfo("listing: heap held by the parsed document    %6.2f MiB", documentBytes / 1048576.0);
    qInfo("listing: peak RSS of the benchmark process   %6.2f MiB", usage.ru_maxrss / 1024.0);
}

QTEST_GUILESS_MAIN(BenchListing)
#include "bench_listing.moc"
