// Identifiers above 2^53 in every list the views get, which a double would
// round to a neighbour's id (the wrong file deleted or shared): folder listing,
// category, recycle bin, search results and share records, each from a fixed
// reply the emulator sends in place of its own, through the real delegate.
#include <QCoreApplication>
#include <QtTest>

#include <functional>

#include "tests/support/EmulatorProcess.h"
#include "tests/support/TestHome.h"
#include "features/VaskDirListDelegate.h"
#include "features/VaskSearchDelegate.h"
#include "features/VaskShareDelegate.h"

namespace {
// 2^53 + 1: the first integer a double cannot hold.
const char kAboveDouble[] = "9007199254740993";
// Just over 2^60 and below 2^63: it fits a signed 64-bit integer, but doubles of this size lie 256
// apart, so one would turn it into 1234567890123456768.
const char kNineteenDigits[] = "1234567890123456789";

// The two numbers are crossed: one is the id of /a and the size of /b, the other the reverse, so a
// field taken from the wrong entry shows. They go in without quotes, as JSON numbers, and so meet
// the client's number parsing.
QString fixedReply(const QString &member, const QString &idKey)
{
    return QStringLiteral(R"({"errno":0,"%1":[{"%2":%3,"path":"/a","isdir":0,"size":%4},)"
                          R"({"%2":%4,"path":"/b","isdir":1,"size":%3,"server_mtime":1.0e3}]})")
        .arg(member, idKey, QLatin1String(kAboveDouble), QLatin1String(kNineteenDigits));
}
} // namespace

class TstExactNumbers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyList_data();
    void everyList();

private:
    EmulatorProcess m_emu;
};

void TstExactNumbers::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY2(m_emu.start(), qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
}

using Lister = std::function<QVariantList(QObject *owner, EmulatorProcess &emu)>;
// Lets the function travel through a test data column, which stores its cells by meta-type. The
// alias is needed too: the macro would split the bare type at the comma between its parameters.
Q_DECLARE_METATYPE(Lister)

namespace {
template <class Delegate, class Signal>
QVariantList await(Delegate *delegate, Signal changed, const std::function<void()> &start,
                   const std::function<QVariantList()> &read)
{
    QSignalSpy spy(delegate, changed);
    start();
    // wait() counts only signals that come after it is entered, so a change announced inside
    // start() would not end it. On a time-out the one-string list fails the size check in
    // everyList, 1 against 2.
    if (!spy.wait(15000))
        return {QStringLiteral("no list announced")};
    return read();
}
} // namespace

void TstExactNumbers::everyList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("idKey");
    QTest::addColumn<Lister>("lister");

    QTest::newRow("folder listing") << "/api/list" << "list" << "fs_id" << Lister([](QObject *owner, EmulatorProcess &) {
        auto *d = new VaskDirListDelegate(owner);
        return await(d, &VaskDirListDelegate::dirListChanged, [d] { d->showDir(QStringLiteral("/")); },
                     [d] { return d->dirList(); });
    });
    // Here the entries stand under "info" instead of "list"; the result still comes through
    // dirListChanged and dirList().
    QTest::newRow("category") << "/api/categorylist" << "info" << "fs_id" << Lister([](QObject *owner, EmulatorProcess &) {
        auto *d = new VaskDirListDelegate(owner);
        return await(d, &VaskDirListDelegate::dirListChanged, [d] { d->showVideo(1); }, [d] { return d->dirList(); });
    });
    QTest::newRow("recycle bin") << "/api/recycle/list" << "list" << "fs_id" << Lister([](QObject *owner, EmulatorProcess &) {
        auto *d = new VaskDirListDelegate(owner);
        return await(d, &VaskDirListDelegate::dirListChanged, [d] { d->showRecycleList(1); },
                     [d] { return d->dirList(); });
    });
    QTest::newRow("search") << "/api/search" << "list" << "fs_id" << Lister([](QObject *owner, EmulatorProcess &) {
        auto *d = new VaskSearchDelegate(owner);
        return await(d, &VaskSearchDelegate::resultListChanged, [d] { d->search(QStringLiteral("a")); },
                     [d] { return d->resultList(); });
    });
    // The id key differs here, so everyList checks the two ids and passes over the size and time
    // checks, which are for rows keyed by fs_id.
    QTest::newRow("share records") << "/share/record" << "list" << "shareId" << Lister([](QObject *owner, EmulatorProcess &) {
        auto *d = new VaskShareDelegate(owner);
        return await(d, &VaskShareDelegate::shareRecordsChanged, [d] { d->showShareRecord(1); },
                     [d] { return d->shareRecords(); });
    });
}

void TstExactNumbers::everyList()
{
    QFETCH(QString, path);
    QFETCH(QString, member);
    QFETCH(QString, idKey);
    QFETCH(Lister, lister);

    // The reply must be in place before the lister sends its request. It travels inside a query
    // string, so its quotes, braces and commas are percent-encoded.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=reply&body=%2")
                      .arg(path, QString::fromLatin1(QUrl::toPercentEncoding(fixedReply(member, idKey)))));
    QObject owner;
    const QVariantList list = lister(&owner, m_emu);
    QCOMPARE(list.size(), 2);
    // The folder listing puts the folder first; the others keep the reply's order.
    const bool folderFirst = path == QLatin1String("/api/list");
    const QVariantMap a = list.at(folderFirst ? 1 : 0).toMap();
    const QVariantMap b = list.at(folderFirst ? 0 : 1).toMap();
    // Compared as text, so a string and a 64-bit integer both pass, while a double would read
    // 9007199254740992.
    QCOMPARE(a.value(idKey).toString(), QString::fromLatin1(kAboveDouble));
    QCOMPARE(b.value(idKey).toString(), QString::fromLatin1(kNineteenDigits));
    if (idKey == QLatin1String("fs_id")) {
        QCOMPARE(a.value(QStringLiteral("size")).toString(), QString::fromLatin1(kNineteenDigits));
        QCOMPARE(b.value(QStringLiteral("size")).toString(), QString::fromLatin1(kAboveDouble));
        // The reply writes the time as 1.0e3; it must still arrive as plain 1000.
        QCOMPARE(b.value(QStringLiteral("server_mtime")).toString(), QStringLiteral("1000"));
    }
}

QTEST_GUILESS_MAIN(TstExactNumbers)
#include "tst_exactnumbers.moc"
