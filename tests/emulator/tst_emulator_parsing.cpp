// The emulator's own parsing of what clients send: query and form text, the
// Cookie header, byte ranges and remote paths. Bad input must give a clear
// answer, never a crash or a path out of the disk.
#include <QtTest>

#include <memory>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "emulator/DiskStore.h"
#include "emulator/HttpUtil.h"
#include "emulator/Passport.h"

// Checks the emulator's text parsers and its stored sign-in sessions by calling them directly,
// with no server running. Most tests come in pairs: a function ending in _data fills a table, and
// Qt Test then runs its partner once per row, fetching the columns by name. The parser tests
// compare results of HttpUtil and DiskStore with fixed expectations. The session tests hand
// Passport a temporary directory, and what passes from one Passport object to the next goes
// through sessions.json there. Rows share nothing, so they may be added or reordered freely.
class TstEmulatorParsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeComponent_data();
    void decodeComponent();
    void params();
    void cookieHeader_data();
    void cookieHeader();
    void range_data();
    void range();
    void normalizePath_data();
    void normalizePath();
    void sessionsSurviveARestart();
    void storedSessionLifetime_data();
    void storedSessionLifetime();
};

void TstEmulatorParsing::decodeComponent_data()
{
    // The name and type of a column must match the QFETCH in decodeComponent(), since a mismatch
    // shows up only when the test runs.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("plus is a blank") << QByteArray("a+b") << QStringLiteral("a b");
    QTest::newRow("escaped plus") << QByteArray("a%2Bb") << QStringLiteral("a+b");
    QTest::newRow("reserved characters") << QByteArray("%26%3D%25%22") << QStringLiteral("&=%\"");
    QTest::newRow("UTF-8") << QByteArray("Gr%C3%BC%C3%9Fe%20%E6%9D%B1") << QStringLiteral("Grüße 東");
    QTest::newRow("lower-case hex") << QByteArray("%c3%a9") << QStringLiteral("é");
    // An escape without two hex digits is not an error: its characters stay as they are. The next
    // two rows check the same where the text ends too early, after one digit and straight after
    // the percent sign.
    QTest::newRow("bad escape kept") << QByteArray("100%zz") << QStringLiteral("100%zz");
    QTest::newRow("cut escape at the end") << QByteArray("a%4") << QStringLiteral("a%4");
    QTest::newRow("lone percent") << QByteArray("%") << QStringLiteral("%");
    // The input holds the three characters %00, while the expected text holds a real NUL, built
    // with QChar(0). A decoder that went through C strings would stop at "/" and lose "etc".
    QTest::newRow("NUL kept") << QByteArray("%2F%00etc") << QString(QStringLiteral("/") + QChar(0) + QStringLiteral("etc"));
}

void TstEmulatorParsing::decodeComponent()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, decoded);
    QCOMPARE(HttpUtil::decodeComponent(text.toStdString()), decoded);
}

void TstEmulatorParsing::params()
{
    // The captcha image takes the whole query as its code; flags have no "=".
    const HttpUtil::ParamList p = HttpUtil::parseParams("getapi&tpl=netdisk&&x=1=2&empty=&last");
    // Five entries: getapi, tpl, x, empty and last. The nothing between the two "&" adds no entry.
    QCOMPARE(p.size(), 5);
    QCOMPARE(p.at(0), qMakePair(QStringLiteral("getapi"), QString()));
    QCOMPARE(HttpUtil::value(p, QStringLiteral("tpl")), QStringLiteral("netdisk"));
    // Only the first "=" separates name from value, so "x=1=2" gives x the value "1=2".
    QCOMPARE(HttpUtil::value(p, QStringLiteral("x")), QStringLiteral("1=2"));
    // An empty value alone would not prove that the name was kept, so presence is asked for
    // separately.
    QVERIFY(HttpUtil::contains(p, QStringLiteral("empty")));
    QVERIFY(HttpUtil::value(p, QStringLiteral("empty")).isEmpty());
    QVERIFY(!HttpUtil::contains(p, QStringLiteral("missing")));
    QCOMPARE(HttpUtil::queryOf("/v2/api/?login"), std::string("login"));
    QCOMPARE(HttpUtil::queryOf("/disk/home"), std::string());
    // A blank becomes %20 rather than "+", the two UTF-8 bytes of ü are escaped one by one, and
    // "~" stays bare.
    QCOMPARE(HttpUtil::percentEncode(QStringLiteral("a b&ü~")), std::string("a%20b%26%C3%BC~"));
}

void TstEmulatorParsing::cookieHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("check");
    QTest::newRow("the client's form") << QByteArray("NSID=a;NSCHECK=b") << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("browser form") << QByteArray("NMBID=b1.x; NSID=a; NSCHECK=b") << QStringLiteral("a") << QStringLiteral("b");
    // The split is at the first "=", so the session id keeps its own "=". NSCHECK is present but
    // empty.
    QTest::newRow("value with =") << QByteArray("NSID=a=b;NSCHECK=") << QStringLiteral("a=b") << QString();
    // Empty pieces, a piece without a name and a name without "=" must all pass without giving
    // NSID a value.
    QTest::newRow("junk") << QByteArray(";;=x; ;NSID") << QString() << QString();
    QTest::newRow("empty") << QByteArray() << QString() << QString();
}

void TstEmulatorParsing::cookieHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, sessionId);
    QFETCH(QString, check);
    const QMap<QString, QString> cookies = HttpUtil::parseCookieHeader(header.toStdString());
    // QMap::value() returns an empty text for a missing name, so the junk and empty rows need no
    // special case.
    QCOMPARE(cookies.value(QStringLiteral("NSID")), sessionId);
    QCOMPARE(cookies.value(QStringLiteral("NSCHECK")), check);
}

void TstEmulatorParsing::range_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("last");

    using R = HttpUtil::ByteRange;
    // The kind travels as an int because the column is declared as int; range() converts its
    // result in the same way.
    QTest::newRow("none") << QByteArray() << quint64(10) << int(R::None) << quint64(0) << quint64(0);
    QTest::newRow("closed") << QByteArray("bytes=2-5") << quint64(10) << int(R::Satisfiable) << quint64(2) << quint64(5);
    QTest::newRow("open") << QByteArray("bytes=7-") << quint64(10) << int(R::Satisfiable) << quint64(7) << quint64(9);
    // A suffix asks for the last 50 bytes of 10, so the start stops at 0 instead of wrapping below
    // zero.
    QTest::newRow("suffix longer than body") << QByteArray("bytes=-50") << quint64(10) << int(R::Satisfiable) << quint64(0) << quint64(9);
    QTest::newRow("clipped end") << QByteArray("bytes=9-100") << quint64(10) << int(R::Satisfiable) << quint64(9) << quint64(9);
    // Offsets count from 0, so the last byte of 10 is number 9 and a start at 10 is already
    // outside. With an empty body even a start at 0 is outside, as the next row shows.
    QTest::newRow("start at size") << QByteArray("bytes=10-") << quint64(10) << int(R::Unsatisfiable) << quint64(0) << quint64(0);
    QTest::newRow("empty body") << QByteArray("bytes=0-") << quint64(0) << int(R::Unsatisfiable) << quint64(0) << quint64(0);
    QTest::newRow("zero suffix") << QByteArray("bytes=-0") << quint64(10) << int(R::Unsatisfiable) << quint64(0) << quint64(0);
    QTest::newRow("reversed") << QByteArray("bytes=5-2") << quint64(10) << int(R::Unsatisfiable) << quint64(0) << quint64(0);
    // Ignored differs from Unsatisfiable: here the header is of a form the parser does not serve
    // or cannot read, while the rows above are readable but select no byte.
    QTest::newRow("several") << QByteArray("bytes=0-1,4-5") << quint64(10) << int(R::Ignored) << quint64(0) << quint64(0);
    QTest::newRow("other unit") << QByteArray("items=0-1") << quint64(10) << int(R::Ignored) << quint64(0) << quint64(0);
    QTest::newRow("not numbers") << QByteArray("bytes=a-b") << quint64(10) << int(R::Ignored) << quint64(0) << quint64(0);
    // The number has more digits than the 20 of the largest unsigned 64-bit value, so it must be
    // noticed as unreadable and not wrap round to a small offset.
    QTest::newRow("overflow") << QByteArray("bytes=99999999999999999999999-") << quint64(10) << int(R::Ignored) << quint64(0) << quint64(0);
}

void TstEmulatorParsing::range()
{
    QFETCH(QByteArray, header);
    QFETCH(quint64, size);
    QFETCH(int, kind);
    QFETCH(quint64, first);
    QFETCH(quint64, last);
    const HttpUtil::ByteRange r = HttpUtil::parseRange(header.toStdString(), size);
    QCOMPARE(int(r.kind), kind);
    // The offsets count only for a satisfiable range; the zeros in the other rows are fillers and
    // are not compared.
    if (r.kind == HttpUtil::ByteRange::Satisfiable) {
        QCOMPARE(quint64(r.first), first);
        QCOMPARE(quint64(r.last), last);
    }
}

void TstEmulatorParsing::normalizePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("root") << QStringLiteral("/") << true << QStringLiteral("/");
    QTest::newRow("doubled and trailing slashes") << QStringLiteral("//a///b/") << true << QStringLiteral("/a/b");
    // Dots are refused only when they make up a whole segment, so "a..b" and ".c" are ordinary
    // names.
    QTest::newRow("dots inside names") << QStringLiteral("/a..b/.c") << true << QStringLiteral("/a..b/.c");
    QTest::newRow("relative") << QStringLiteral("a/b") << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("dot-dot") << QStringLiteral("/a/../b") << false << QString();
    QTest::newRow("dot") << QStringLiteral("/a/./b") << false << QString();
    QTest::newRow("NUL") << QStringLiteral("/a") + QChar(0) + QStringLiteral("b") << false << QString();
}

void TstEmulatorParsing::normalizePath()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QFETCH(QString, normalized);
    QString out;
    QCOMPARE(DiskStore::normalizePath(path, &out), accepted);
    // The output is looked at only after acceptance, so callers cannot rely on this test for its
    // content after a refusal.
    if (accepted)
        QCOMPARE(out, normalized);
}


void TstEmulatorParsing::sessionsSurviveARestart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    Passport::Session created;
    QMap<QString, QString> cookies;
    {
        // The inner block destroys this object before the next one is built, which stands for the
        // restart: the second Passport can know the session only from the directory.
        Passport before(state.path());
        created = before.createSession(QStringLiteral("demo"));
        cookies.insert(QLatin1String(Passport::sessionCookieName()), created.id);
        cookies.insert(QLatin1String(Passport::sessionCheckCookieName()), created.check);
        QVERIFY(before.session(cookies));
    }
    const QFileInfo file(state.filePath(QStringLiteral("sessions.json")));
    // The User flags describe the current user and may be reported besides the Owner flags, so
    // they are masked out. What is left must be exactly read and write for the owner, with nothing
    // for group or others.
    QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    Passport after(state.path());
    const auto found = after.session(cookies);
    QVERIFY(found);
    QCOMPARE(found->qzstoken, created.qzstoken);
    QCOMPARE(found->username, QStringLiteral("demo"));
    // An ended session stays ended after the next restart.
    after.expire(created.id);
    // A third object reads the directory while "after" is still alive, so the end of the session
    // must be on disk once expire() returns, not only when the object is destroyed.
    QVERIFY(!Passport(state.path()).session(cookies));
}

void TstEmulatorParsing::storedSessionLifetime_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<qint64>("lifetime");
    QTest::addColumn<bool>("valid");
    const qint64 day = 24 * 3600;
    // A lifetime of 0 marks the rows that use Passport's own default. Six days must pass and eight
    // must fail, so the default may move only between those two.
    QTest::newRow("six days, default lifetime") << 6 * day << qint64(0) << true;
    QTest::newRow("eight days, default lifetime") << 8 * day << qint64(0) << false;
    QTest::newRow("two hours, one hour lifetime") << qint64(7200) << qint64(3600) << false;
    QTest::newRow("eight days, thirty days lifetime") << 8 * day << 30 * day << true;
}

void TstEmulatorParsing::storedSessionLifetime()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(qint64, lifetime);
    QFETCH(bool, valid);

    QTemporaryDir state;
    QVERIFY(state.isValid());
    QFile file(state.filePath(QStringLiteral("sessions.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The entry is written by hand, with a creation time in the past, so no waiting is needed. It
    // also ties the test to the stored member names: renaming one in Passport breaks these rows.
    const QJsonObject stored{{"username", "demo"}, {"id", "the-id"}, {"check", "the-check"}, {"qzstoken", "qz"},
                             {"created", QDateTime::currentSecsSinceEpoch() - ageSeconds}};
    file.write(QJsonDocument(QJsonArray{stored}).toJson());
    // Closing flushes the text, which must be complete on disk before a Passport is built on the
    // directory.
    file.close();

    // The one-argument constructor is called for 0 so that the real default is tested; passing 0
    // on would test a lifetime of zero.
    const auto passport = lifetime > 0 ? std::make_unique<Passport>(state.path(), lifetime)
                                       : std::make_unique<Passport>(state.path());
    const QMap<QString, QString> cookies{{QStringLiteral("NSID"), QStringLiteral("the-id")},
                                         {QStringLiteral("NSCHECK"), QStringLiteral("the-check")}};
    QCOMPARE(bool(passport->session(cookies)), valid);
}

// No application object is created, as the code tested here is called directly and needs no event
// loop.
QTEST_APPLESS_MAIN(TstEmulatorParsing)
#include "tst_emulator_parsing.moc"
