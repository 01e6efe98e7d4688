// The disk API and the share endpoints: each call's success and error paths,
// paths that try to leave the disk, and the entries' members.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "tests/emulator/EmulatorTestClient.h"
#include "tests/support/TestHome.h"

// Runs each test against one emulator process and one signed-in session, both set up in
// initTestCase. Qt Test calls a _data slot first to fill the rows for the slot of the same name,
// then runs that slot once per row with cleanup after each. Checks go two ways: through the JSON
// answers and straight at the files under diskDir(), so a reply that claims success without doing
// the work is noticed.
class TstEmulatorApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sessionChecks_data();
    void sessionChecks();
    void malformedParameters_data();
    void malformedParameters();
    void traversalRefused_data();
    void traversalRefused();

    void listDirectory();
    void categories_data();
    void categories();
    void thumbnails();
    void renameDeleteRestore();
    void search();
    void shares();

private:
    QString api(const QString &pathAndQuery) const;
    QJsonObject get(const QString &pathAndQuery);
    QJsonObject post(const QString &pathAndQuery, const QList<QPair<QString, QString>> &form);
    QJsonArray list(const QString &dir);
    QJsonObject entryAt(const QString &path);

    EmulatorProcess m_emu;
    EmulatorTestClient m_client;
    // Shared by all tests after initTestCase, so it has to stay valid across the resets in
    // cleanup.
    EmulatorSession m_session;
};

void TstEmulatorApi::initTestCase()
{
    // QSettings and QStandardPaths build their locations from these two names, so they are set
    // before the test home is reset and before any client settings are applied.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // A failure here returns from initTestCase, and Qt Test then runs none of the tests, since
    // each one needs the running emulator.
    QVERIFY2(m_emu.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"), QStringLiteral("65536")}),
             qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
    m_session = m_emu.createSession(QStringLiteral("demo"));
    QVERIFY(m_session.isValid());
}

void TstEmulatorApi::cleanup()
{
    // Runs after every test function and every data row. Tests leave renamed files, deleted
    // entries and shares behind, while others expect exact listings and counts, so each must start
    // from the reset state.
    m_emu.control(QStringLiteral("/_emulator/reset"));
}

// Every API address carries the request token, as the client sends it.
QString TstEmulatorApi::api(const QString &pathAndQuery) const
{
    // "/api/recycle/restore" gets "?qzstoken=", while "/api/list?dir=%2F" already has a query and
    // gets "&qzstoken=".
    const QString sep = pathAndQuery.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    return m_emu.httpsOrigin() + pathAndQuery + sep + QStringLiteral("qzstoken=") + m_session.qzstoken;
}

QJsonObject TstEmulatorApi::get(const QString &pathAndQuery)
{
    // A body that is not a JSON object gives an empty object, in which a plain toInt() reads errno
    // as 0. Checks for success therefore use toInt(-1), so that a missing errno can't pass for
    // one.
    return m_client.get(api(pathAndQuery), m_session.cookieHeader()).json();
}

QJsonObject TstEmulatorApi::post(const QString &pathAndQuery, const QList<QPair<QString, QString>> &form)
{
    // The fields are passed unencoded; the form helper escapes them, so callers must not encode
    // them first.
    return m_client.post(api(pathAndQuery), m_session.cookieHeader(), EmulatorTestClient::form(form)).json();
}

QJsonArray TstEmulatorApi::list(const QString &dir)
{
    // The path is percent-encoded because names may hold characters such as '&' that would end the
    // parameter. An error answer without a list member comes back as an empty array.
    return get(QStringLiteral("/api/list?order=name&desc=0&dir=") + QString::fromLatin1(QUrl::toPercentEncoding(dir)))
        .value(QStringLiteral("list")).toArray();
}

QJsonObject TstEmulatorApi::entryAt(const QString &path)
{
    // Cuts the path down to its parent folder. "/Documents/readme.txt" has its last slash at 10,
    // which gives "/Documents"; "/Music" has it at 0, and the minimum of 1 keeps the "/" instead
    // of an empty string.
    const QString dir = path.left(qMax(1, path.lastIndexOf(QLatin1Char('/'))));
    for (const QJsonValue &v : list(dir)) {
        // Compares the full path exactly, case included. When nothing matches, the caller gets an
        // empty object, whose fs_id would read as 0.
        if (v.toObject().value(QStringLiteral("path")).toString() == path)
            return v.toObject();
    }
    return QJsonObject();
}

void TstEmulatorApi::sessionChecks_data()
{
    // One row per endpoint, so that each is shown to check the session by itself. The form column
    // is already encoded where that matters, because sessionChecks sends it as it stands.
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<QString>("form");

    const QString restore = QStringLiteral("fidlist=[1]");
    QTest::newRow("list") << QByteArray("GET") << QStringLiteral("/api/list?dir=%2F") << QString();
    QTest::newRow("categorylist") << QByteArray("GET") << QStringLiteral("/api/categorylist?category=3") << QString();
    QTest::newRow("recycle/list") << QByteArray("GET") << QStringLiteral("/api/recycle/list") << QString();
    QTest::newRow("recycle/restore") << QByteArray("POST") << QStringLiteral("/api/recycle/restore") << restore;
    QTest::newRow("search") << QByteArray("GET") << QStringLiteral("/api/search?key=sun") << QString();
    // The form decodes to filelist=["/Other/data.bin"], a file that exists. If the session check
    // were skipped, the delete would succeed and the file check at the end of sessionChecks would
    // fail.
    QTest::newRow("filemanager") << QByteArray("POST") << QStringLiteral("/api/filemanager?opera=delete")
                                 << QStringLiteral("filelist=%5B%22%2FOther%2Fdata.bin%22%5D");
    QTest::newRow("share/set") << QByteArray("POST") << QStringLiteral("/share/set") << QStringLiteral("fid_list=[1]&schannel=0");
    QTest::newRow("share/record") << QByteArray("GET") << QStringLiteral("/share/record") << QString();
    QTest::newRow("share/cancel") << QByteArray("POST") << QStringLiteral("/share/cancel") << QStringLiteral("shareid_list=[1]");
}

void TstEmulatorApi::sessionChecks()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, pathAndQuery);
    QFETCH(QString, form);

    const QString sep = pathAndQuery.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    // The address is put together here and not by api(), because the cases differ in whether a
    // token is sent and whose it is.
    const QString base = m_emu.httpsOrigin() + pathAndQuery;
    // A second real session supplies a token that is genuine but belongs to someone else, which
    // shows that the token is tied to the cookie and not merely known to the emulator.
    const EmulatorSession other = m_emu.createSession(QStringLiteral("captcha"));
    struct Case {
        const char *name;
        QString url;
        QByteArray cookie;
        int errNo;
    };
    // The expected codes separate the two checks: -6 when the cookies don't make up a session,
    // even with a good token, and -4 when the cookies are good but the token is missing or
    // foreign. The "NSID only" case takes its value from the first cookie of the session, so it
    // relies on the order of that list.
    const QList<Case> cases = {
        {"no cookie", base + sep + QStringLiteral("qzstoken=") + m_session.qzstoken, QByteArray(), -6},
        {"NSID only", base + sep + QStringLiteral("qzstoken=") + m_session.qzstoken,
         "NSID=" + m_session.cookies.at(0).value(), -6},
        {"unknown session", base + sep + QStringLiteral("qzstoken=") + m_session.qzstoken, "NSID=x;NSCHECK=y", -6},
        {"no qzstoken", base, m_session.cookieHeader(), -4},
        {"another session's qzstoken", base + sep + QStringLiteral("qzstoken=") + other.qzstoken, m_session.cookieHeader(), -4},
    };
    for (const Case &c : cases) {
        HeaderList headers;
        if (!c.cookie.isEmpty())
            headers.append(qMakePair(QByteArray("Cookie"), c.cookie));
        // request() adds no content type by itself, unlike post(), so a POST row has to name the
        // form type here.
        if (verb == "POST")
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        const HttpReply reply = m_client.request(verb, c.url, headers, form.toUtf8());
        // A refusal is still an HTTP 200; only errno in the body tells it from a success.
        QCOMPARE(reply.status, 200);
        // The data row names just the endpoint, so the case name is given as the message to show
        // which of the five cases failed.
        QVERIFY2(reply.json().value(QStringLiteral("errno")).toInt() == c.errNo, c.name);
    }
    // Nothing was deleted by the refused calls.
    QVERIFY(QFile::exists(m_emu.diskDir() + QStringLiteral("/Other/data.bin")));
}

void TstEmulatorApi::malformedParameters_data()
{
    // The expected codes fall into three groups: 2 for a parameter that can't be used, -9 for a
    // path, file id or share that isn't there, and 12 for a batch call that was understood but
    // whose items failed.
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<QString>("form"); // null: a GET
    QTest::addColumn<int>("errNo");

    QTest::newRow("list: relative dir") << QStringLiteral("/api/list?dir=Documents") << QString() << -9;
    QTest::newRow("list: missing dir") << QStringLiteral("/api/list?dir=%2Fnope") << QString() << -9;
    QTest::newRow("list: a file as dir") << QStringLiteral("/api/list?dir=%2FOther%2Fdata.bin") << QString() << -9;
    // The decoded value is a slash, a NUL and "etc". Cut off at the NUL it would be "/", which can
    // be listed, so -9 shows that the whole string was judged.
    QTest::newRow("list: NUL in dir") << QStringLiteral("/api/list?dir=%2F%00etc") << QString() << -9;
    QTest::newRow("list: page not a number") << QStringLiteral("/api/list?dir=%2F&page=x&num=10") << QString() << 2;
    QTest::newRow("categorylist: unknown category") << QStringLiteral("/api/categorylist?category=9") << QString() << 2;
    QTest::newRow("categorylist: category not a number") << QStringLiteral("/api/categorylist?category=img") << QString() << 2;
    QTest::newRow("categorylist: page 0") << QStringLiteral("/api/categorylist?category=3&page=0") << QString() << 2;
    QTest::newRow("recycle/list: num 0") << QStringLiteral("/api/recycle/list?num=0") << QString() << 2;
    // The array is never closed, so the value can't be parsed as JSON.
    QTest::newRow("recycle/restore: not JSON") << QStringLiteral("/api/recycle/restore") << QStringLiteral("fidlist=[12") << 2;
    QTest::newRow("recycle/restore: empty list") << QStringLiteral("/api/recycle/restore") << QStringLiteral("fidlist=[]") << 2;
    QTest::newRow("recycle/restore: words") << QStringLiteral("/api/recycle/restore") << QStringLiteral("fidlist=[\"abc\"]") << 2;
    // The list is well formed here and only the id is unknown, hence 12 and not 2.
    QTest::newRow("recycle/restore: unknown id") << QStringLiteral("/api/recycle/restore") << QStringLiteral("fidlist=[123]") << 12;
    QTest::newRow("search: no key") << QStringLiteral("/api/search?key=") << QString() << 2;
    // The filelist names a real file, which leaves the opera value as the only reason for the
    // refusal.
    QTest::newRow("filemanager: other opera") << QStringLiteral("/api/filemanager?opera=move")
                                              << QStringLiteral("filelist=[\"/Other/data.bin\"]") << 2;
    QTest::newRow("filemanager: filelist not JSON") << QStringLiteral("/api/filemanager?opera=delete") << QStringLiteral("filelist=/Other/data.bin") << 2;
    QTest::newRow("filemanager: rename item without newname") << QStringLiteral("/api/filemanager?opera=rename")
                                                             << QStringLiteral("filelist=[{\"path\":\"/Other/data.bin\"}]") << 2;
    // The first item could be deleted and the second is a number. The listing compared at the end
    // of malformedParameters shows that the good item wasn't deleted before the bad one was met.
    QTest::newRow("filemanager: one bad item stops all") << QStringLiteral("/api/filemanager?opera=delete")
                                                        << QStringLiteral("filelist=[\"/Other/data.bin\",7]") << 2;
    // Builds 400 quoted paths, from missing-0 to missing-399, to be joined into one JSON array.
    // The expected 12 means that the long body arrived whole and was parsed; a body cut short
    // would be broken JSON and give 2.
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many.append(QStringLiteral("\"/Other/missing-%1.bin\"").arg(i));
    QTest::newRow("filemanager: long list, all missing") << QStringLiteral("/api/filemanager?opera=delete")
                                                        << QStringLiteral("filelist=[%1]").arg(many.join(QLatin1Char(','))) << 12;
    // The null form makes malformedParameters send this as a GET, so the call is refused although
    // the opera is a known one.
    QTest::newRow("filemanager: GET") << QStringLiteral("/api/filemanager?opera=delete") << QString() << 2;
    QTest::newRow("share/set: schannel 2") << QStringLiteral("/share/set") << QStringLiteral("fid_list=[1]&schannel=2&channel_list=[]") << 2;
    QTest::newRow("share/set: private without pwd") << QStringLiteral("/share/set") << QStringLiteral("fid_list=[1]&schannel=4&channel_list=[]") << 2;
    // A password of five characters is refused, while shares() succeeds with one of four.
    QTest::newRow("share/set: pwd of 5") << QStringLiteral("/share/set") << QStringLiteral("fid_list=[1]&schannel=4&pwd=abcde") << 2;
    // The parameters match those of a valid public share, so the refusal comes from the id alone.
    QTest::newRow("share/set: unknown fs_id") << QStringLiteral("/share/set") << QStringLiteral("fid_list=[1]&schannel=0&channel_list=[]") << -9;
    QTest::newRow("share/record: page -1") << QStringLiteral("/share/record?page=-1") << QString() << 2;
    QTest::newRow("share/cancel: not JSON") << QStringLiteral("/share/cancel") << QStringLiteral("shareid_list=1") << 2;
    QTest::newRow("share/cancel: unknown share") << QStringLiteral("/share/cancel") << QStringLiteral("shareid_list=[42]") << -9;
}

void TstEmulatorApi::malformedParameters()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(QString, form);
    QFETCH(int, errNo);

    // The entries hold size, times and MD5 besides the path, so comparing this listing before and
    // after shows a changed file as well as a missing one.
    const QJsonArray before = list(QStringLiteral("/Other"));
    HttpReply reply;
    // QString() in a row is null and stands for a GET. The test is isNull and not isEmpty, so an
    // empty but non-null form would still go out as a POST.
    if (form.isNull()) {
        reply = m_client.get(api(pathAndQuery), m_session.cookieHeader());
    } else {
        QByteArray body;
        // The rows are written unencoded to stay readable, and each value is encoded here.
        // "fid_list=[1]&schannel=0" is sent as "fid_list=%5B1%5D&schannel=0". A value may contain
        // '=' since only the first one splits the field, but it can't contain '&'.
        for (const QString &field : form.split(QLatin1Char('&'))) {
            if (!body.isEmpty())
                body += '&';
            body += field.section(QLatin1Char('='), 0, 0).toUtf8() + '=' + QUrl::toPercentEncoding(field.section(QLatin1Char('='), 1));
        }
        reply = m_client.post(api(pathAndQuery), m_session.cookieHeader(), body);
    }
    const QJsonObject o = reply.json();
    // No row expects 0, so an answer without errno, which reads as 0, fails here too.
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(), errNo);
    // A refused call changes nothing.
    QCOMPARE(list(QStringLiteral("/Other")), before);
}

void TstEmulatorApi::traversalRefused_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("parent of the root") << QStringLiteral("/..");
    // The first ".." leads back to the root and the second would leave it.
    QTest::newRow("up and out") << QStringLiteral("/Documents/../../etc");
    // This would resolve to a real folder inside the disk, yet it is expected to be refused: a dot
    // segment is an error wherever it leads.
    QTest::newRow("dot") << QStringLiteral("/Documents/./Work");
    QTest::newRow("relative") << QStringLiteral("../etc");
    QTest::newRow("absolute host path") << QStringLiteral("//etc");
    // The two "outside" rows and the "again" row name links that traversalRefused creates before
    // it sends anything.
    QTest::newRow("link out of the disk") << QStringLiteral("/outside");
    QTest::newRow("through a link") << QStringLiteral("/outside/ssl");
    // The target lies inside the disk, so this row shows that links are refused as such and not
    // only when they lead out.
    QTest::newRow("link inside the disk") << QStringLiteral("/Documents/again");
}

void TstEmulatorApi::traversalRefused()
{
    QFETCH(QString, dir);
    // QFile::link takes the target first and the link's own path second. Both links are made for
    // each row, whichever path the row asks for, because the later checks on searches and
    // categories need them.
    QFile::link(QStringLiteral("/etc"), m_emu.diskDir() + QStringLiteral("/outside"));
    QFile::link(m_emu.diskDir() + QStringLiteral("/Pictures"), m_emu.diskDir() + QStringLiteral("/Documents/again"));

    const QJsonObject listed = get(QStringLiteral("/api/list?dir=") + QString::fromLatin1(QUrl::toPercentEncoding(dir)));
    QCOMPARE(listed.value(QStringLiteral("errno")).toInt(), -9);
    // The error must come without a list member, so not even an empty listing is given for such a
    // path.
    QVERIFY(!listed.contains(QStringLiteral("list")));
    // Links never show up in listings, searches or categories either.
    for (const QJsonValue &v : list(QStringLiteral("/")) + list(QStringLiteral("/Documents")))
        QVERIFY(!v.toObject().value(QStringLiteral("path")).toString().contains(QLatin1String("outside")));
    // The name passwd is looked for because a search that followed the "outside" link into /etc
    // would find it there.
    QCOMPARE(get(QStringLiteral("/api/search?key=passwd")).value(QStringLiteral("list")).toArray().size(), 0);
    // The page size of 1000 puts all the sample images on one page. Had the "again" link been
    // followed, the files in Pictures would turn up a second time below /Documents/again.
    for (const QJsonValue &v : get(QStringLiteral("/api/categorylist?category=3&num=1000")).value(QStringLiteral("info")).toArray())
        QVERIFY(!v.toObject().value(QStringLiteral("path")).toString().contains(QLatin1String("again")));

    // Renames and deletes through such paths fail and touch nothing.
    const QString target = dir + QStringLiteral("/x");
    // The array goes through QJsonDocument so that the path is quoted and escaped properly. With a
    // single item that fails, the whole call reports 12.
    QJsonObject o = post(QStringLiteral("/api/filemanager?opera=delete"),
                         {{QStringLiteral("filelist"), QString::fromUtf8(QJsonDocument(QJsonArray{dir}).toJson(QJsonDocument::Compact))}});
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(), 12);
    o = post(QStringLiteral("/api/filemanager?opera=rename"),
             {{QStringLiteral("filelist"), QStringLiteral("[{\"path\":\"/Other/data.bin\",\"newname\":\"../../escaped.bin\"}]")}});
    // The source file is valid and only the new name tries to climb out. The call as a whole
    // reports 12, and the reason, -7, stands in the entry for that item.
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(), 12);
    QCOMPARE(o.value(QStringLiteral("info")).toArray().first().toObject().value(QStringLiteral("errno")).toInt(), -7);
    QVERIFY(QFile::exists(m_emu.diskDir() + QStringLiteral("/Other/data.bin")));
    // The last two checks look at what the links point to: deleting through a link must remove
    // neither /etc nor the contents of Pictures.
    QVERIFY(QFileInfo(QStringLiteral("/etc")).isDir());
    QVERIFY(QFileInfo::exists(m_emu.diskDir() + QStringLiteral("/Pictures/sunset.png")));
}

void TstEmulatorApi::listDirectory()
{
    const QJsonArray root = list(QStringLiteral("/"));
    QStringList paths;
    // Set at the first file; a folder that comes after it breaks the order. An entry without isdir
    // reads as 0 and counts as a file.
    bool seenFile = false;
    for (const QJsonValue &v : root) {
        const QJsonObject e = v.toObject();
        paths.append(e.value(QStringLiteral("path")).toString());
        if (e.value(QStringLiteral("isdir")).toInt() == 0)
            seenFile = true;
        else
            QVERIFY2(!seenFile, "directories come first");
    }
    // The lists are compared in order, so this checks the ascending names as well as the exact set
    // of root entries.
    QCOMPARE(paths, (QStringList{QStringLiteral("/Documents"), QStringLiteral("/Downloads"), QStringLiteral("/Empty folder"),
                                 QStringLiteral("/Music"), QStringLiteral("/Other"), QStringLiteral("/Pictures"), QStringLiteral("/Videos")}));

    // A file entry: every member, the content's MD5, a stable fs_id.
    const QJsonObject readme = entryAt(QStringLiteral("/Documents/Café menu.txt"));
    QFile file(m_emu.diskDir() + QStringLiteral("/Documents/Café menu.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected size and MD5 are worked out from the bytes on disk, so the test doesn't depend
    // on what the sample text says.
    const QByteArray content = file.readAll();
    // Presence is checked by itself because reading a missing member gives a default such as 0 or
    // an empty string. The member's name is the failure message.
    for (const char *member : {"fs_id", "isdir", "path", "server_filename", "size", "server_mtime", "server_ctime", "local_mtime",
                               "local_ctime", "md5", "category", "unlist", "oper_id", "object_key"})
        QVERIFY2(readme.contains(QLatin1String(member)), member);
    QCOMPARE(readme.value(QStringLiteral("server_filename")).toString(), QStringLiteral("Café menu.txt"));
    QCOMPARE(readme.value(QStringLiteral("size")).toInt(), content.size());
    QCOMPARE(readme.value(QStringLiteral("md5")).toString(), QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
    // The time is in whole seconds since the epoch. It is read as a double and then cast, since
    // toInt() covers only the int range; a double holds whole numbers exactly up to 2^53.
    QCOMPARE(qint64(readme.value(QStringLiteral("server_mtime")).toDouble()), QFileInfo(file).lastModified().toSecsSinceEpoch());
    // entryAt asks for a new listing, so this compares the ids from two separate answers. The next
    // check makes sure that another file has a different id.
    QCOMPARE(readme.value(QStringLiteral("fs_id")).toDouble(), entryAt(QStringLiteral("/Documents/Café menu.txt")).value(QStringLiteral("fs_id")).toDouble());
    QVERIFY(readme.value(QStringLiteral("fs_id")).toDouble() != entryAt(QStringLiteral("/Documents/readme.txt")).value(QStringLiteral("fs_id")).toDouble());

    // A folder entry.
    const QJsonObject empty = entryAt(QStringLiteral("/Empty folder"));
    QCOMPARE(empty.value(QStringLiteral("isdir")).toInt(), 1);
    QCOMPARE(empty.value(QStringLiteral("dir_empty")).toInt(), 1);
    // A folder has no content to hash, so the member must be absent and not just empty.
    QVERIFY(!empty.contains(QStringLiteral("md5")));

    // Order by time, newest first, still directories first.
    const QJsonArray byTime = get(QStringLiteral("/api/list?dir=%2FDocuments&order=time&desc=1")).value(QStringLiteral("list")).toArray();
    // Starting at the largest value lets the first file pass. After that, times of 30, 20, 20 are
    // accepted, while 20 followed by 30 fails.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const QJsonValue &v : byTime) {
        // Folders come before the files whatever their time, so including them could break the
        // falling order without any error in the listing.
        if (v.toObject().value(QStringLiteral("isdir")).toInt() == 1)
            continue;
        const qint64 t = qint64(v.toObject().value(QStringLiteral("server_mtime")).toDouble());
        QVERIFY(t <= previous);
        previous = t;
    }
}

void TstEmulatorApi::categories_data()
{
    QTest::addColumn<int>("category");
    // The paths may be given in any order because categories() sorts both sides. They must be
    // complete, though: one file more or less fails the row.
    QTest::addColumn<QStringList>("paths");
    // The second path sits in a subfolder, so the row also shows that a category is gathered from
    // nested folders.
    QTest::newRow("video") << 1 << QStringList{QStringLiteral("/Videos/clip.mp4"), QStringLiteral("/Videos/Travel/harbour.mkv")};
    QTest::newRow("music") << 2 << QStringList{QStringLiteral("/Music/live/concert.mp3"), QStringLiteral("/Music/track01.flac")};
    QTest::newRow("image") << 3 << QStringList{QStringLiteral("/Pictures/Holiday/beach.jpg"), QStringLiteral("/Pictures/Holiday/panorama.png"),
                                                QStringLiteral("/Pictures/Holiday/海滩 sunrise.png"), QStringLiteral("/Pictures/icon.png"),
                                                QStringLiteral("/Pictures/sunset.png")};
    QTest::newRow("executable") << 5 << QStringList{QStringLiteral("/Downloads/setup.exe")};
    QTest::newRow("other") << 6 << QStringList{QStringLiteral("/Downloads/big-download.bin"), QStringLiteral("/Other/archive.zip"),
                                                QStringLiteral("/Other/data.bin")};
    QTest::newRow("torrent") << 7 << QStringList{QStringLiteral("/Downloads/sample-data.torrent")};
}

void TstEmulatorApi::categories()
{
    QFETCH(int, category);
    QFETCH(QStringList, paths);

    const QJsonObject reply = get(QStringLiteral("/api/categorylist?category=%1&order=name&desc=0").arg(category));
    QCOMPARE(reply.value(QStringLiteral("errno")).toInt(-1), 0);
    QStringList got;
    for (const QJsonValue &v : reply.value(QStringLiteral("info")).toArray()) {
        const QJsonObject e = v.toObject();
        got.append(e.value(QStringLiteral("path")).toString());
        QCOMPARE(e.value(QStringLiteral("category")).toInt(), category);
        // Images, category 3, must have thumbs, and entries of the other categories must not.
        QCOMPARE(e.contains(QStringLiteral("thumbs")), category == 3);
    }
    // Only the set of paths matters here. The emulator's name order need not agree with that of
    // QStringList::sort, so both lists are sorted the same way.
    got.sort();
    QStringList expected = paths;
    expected.sort();
    QCOMPARE(got, expected);

    // Pages of one entry each, in name order.
    if (paths.size() > 1) {
        // Pages count from 1, so with one entry per page, page 2 must hold the second entry of the
        // full listing. It is compared with the unsorted reply and not with the sorted lists,
        // because paging follows the emulator's own order.
        const QJsonArray second = get(QStringLiteral("/api/categorylist?category=%1&order=name&desc=0&num=1&page=2").arg(category))
                                      .value(QStringLiteral("info")).toArray();
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.first().toObject().value(QStringLiteral("path")).toString(), reply.value(QStringLiteral("info")).toArray().at(1).toObject().value(QStringLiteral("path")).toString());
    }
}

void TstEmulatorApi::thumbnails()
{
    const QJsonObject thumbs = entryAt(QStringLiteral("/Pictures/sunset.png")).value(QStringLiteral("thumbs")).toObject();
    // Each size is the box a thumbnail has to fit into, not the exact size it must have.
    const QList<QPair<QString, QSize>> sizes = {{QStringLiteral("icon"), QSize(120, 120)},
                                                {QStringLiteral("url1"), QSize(140, 90)},
                                                {QStringLiteral("url2"), QSize(360, 270)},
                                                {QStringLiteral("url3"), QSize(850, 580)}};
    for (const auto &size : sizes) {
        const QString url = thumbs.value(size.first).toString();
        QVERIFY2(url.startsWith(m_emu.httpOrigin()), qPrintable(url));
        // No session needed: the address itself is the permission.
        const HttpReply reply = m_client.get(url);
        QCOMPARE(reply.status, 200);
        // Decoding the body proves that it is a real picture; fromData gives a null image for
        // bytes it can't read.
        const QImage image = QImage::fromData(reply.body);
        QVERIFY(!image.isNull());
        // Together the two checks mean that the picture is scaled to the box with at least one
        // side touching it. A 4:3 picture in the 140 by 90 box would come out as 120 by 90: within
        // the width and equal to the height.
        QVERIFY(image.width() <= size.second.width() && image.height() <= size.second.height());
        QVERIFY(image.width() == size.second.width() || image.height() == size.second.height());
        // Tampered addresses get nothing.
        QCOMPARE(m_client.get(QString(url).replace(QStringLiteral("sunset.png"), QStringLiteral("icon.png"))).status, 404);
    }
    // Asks for a file of the host with a made-up sign. The swapped address in the loop names a
    // picture that does exist, so its 404 comes from the changed address and not from a missing
    // file.
    QCOMPARE(m_client.get(m_emu.httpOrigin() + QStringLiteral("/thumbnail?size=icon&path=%2Fetc%2Fpasswd&sign=0")).status, 404);
}

void TstEmulatorApi::renameDeleteRestore()
{
    const QString dir = m_emu.diskDir();
    QFile original(dir + QStringLiteral("/Documents/readme.txt"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Kept for the comparison after the restore, when the file has been renamed, deleted and
    // brought back.
    const QByteArray content = original.readAll();
    original.close();

    // Rename, with the characters the client escapes in its JSON.
    const QString newName = QStringLiteral("read \"me\" & more.txt");
    // The name passes through two encodings: QJsonDocument turns each quote into a backslash and a
    // quote, and the form helper then turns '&' into %26. If either were missing, the emulator
    // would receive a broken list or a cut-off field.
    QJsonObject o = post(QStringLiteral("/api/filemanager?opera=rename&async=2"),
                         {{QStringLiteral("filelist"), QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
                                                                                            {QStringLiteral("newname"), newName},
                                                                                            {QStringLiteral("path"), QStringLiteral("/Documents/readme.txt")}}})
                                                                           .toJson(QJsonDocument::Compact))}});
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(-1), 0);
    QVERIFY(!QFile::exists(original.fileName()));
    QVERIFY(QFile::exists(dir + QStringLiteral("/Documents/") + newName));
    // The file check above looks at the disk; this one makes sure that the API also lists the
    // entry under its new name.
    QVERIFY(!entryAt(QStringLiteral("/Documents/") + newName).isEmpty());

    // A rename onto an existing name fails and keeps both files.
    o = post(QStringLiteral("/api/filemanager?opera=rename"),
             {{QStringLiteral("filelist"), QStringLiteral("[{\"newname\":\"notes.md\",\"path\":\"/Documents/%1\"}]").arg(QString(newName).replace(QLatin1Char('"'), QStringLiteral("\\\"")))}});
    // This list is written as text, so the quotes in the name were escaped by hand. As with other
    // batch calls, 12 covers the whole call and the item carries its own reason, here -8.
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(), 12);
    QCOMPARE(o.value(QStringLiteral("info")).toArray().first().toObject().value(QStringLiteral("errno")).toInt(), -8);
    QVERIFY(QFile::exists(dir + QStringLiteral("/Documents/notes.md")));

    // Delete a file and a folder: they go to the recycle bin.
    const qint64 fileId = qint64(entryAt(QStringLiteral("/Documents/") + newName).value(QStringLiteral("fs_id")).toDouble());
    // Both ids have to be read before the delete, because entryAt finds only what is still listed
    // and the restore call takes ids, not paths.
    const qint64 dirId = qint64(entryAt(QStringLiteral("/Documents/Work")).value(QStringLiteral("fs_id")).toDouble());
    o = post(QStringLiteral("/api/filemanager?opera=delete"),
             {{QStringLiteral("filelist"), QString::fromUtf8(QJsonDocument(QJsonArray{QStringLiteral("/Documents/") + newName,
                                                                                      QStringLiteral("/Documents/Work")})
                                                               .toJson(QJsonDocument::Compact))}});
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(-1), 0);
    QVERIFY(!QFile::exists(dir + QStringLiteral("/Documents/") + newName));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/Documents/Work")));

    const QJsonArray bin = get(QStringLiteral("/api/recycle/list?page=1")).value(QStringLiteral("list")).toArray();
    // The deleted folder counts as one entry; the files inside it are not listed separately.
    QCOMPARE(bin.size(), 2);
    for (const QJsonValue &v : bin) {
        const QJsonObject e = v.toObject();
        // A missing member would read as 0 and fail.
        QVERIFY(e.value(QStringLiteral("leftTime")).toInt() >= 1);
        QVERIFY(e.value(QStringLiteral("dir_chain")).isArray());
        // The chain holds the names of the folders above the entry, without slashes: both items
        // lay directly in /Documents, so it is the single name Documents.
        QCOMPARE(e.value(QStringLiteral("dir_chain")).toArray(), QJsonArray{QStringLiteral("Documents")});
    }
    // The order of the bin isn't fixed by this test, so the folder may be either of the two
    // entries.
    QCOMPARE(qint64(bin.at(0).toObject().value(QStringLiteral("fs_id")).toDouble()) == dirId
                 || qint64(bin.at(1).toObject().value(QStringLiteral("fs_id")).toDouble()) == dirId,
             true);

    // Restore both by fs_id; the content and the folder's files come back.
    o = post(QStringLiteral("/api/recycle/restore"), {{QStringLiteral("fidlist"), QStringLiteral("[%1,%2]").arg(fileId).arg(dirId)}});
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(-1), 0);
    // The file returns under the name it had when it was deleted, not under the one it had before
    // the rename.
    QFile restored(dir + QStringLiteral("/Documents/") + newName);
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), content);
    // A file three levels down shows that the folder came back with its whole tree.
    QVERIFY(QFile::exists(dir + QStringLiteral("/Documents/Work/2024/Q4/summary.txt")));
    QCOMPARE(get(QStringLiteral("/api/recycle/list")).value(QStringLiteral("list")).toArray().size(), 0);

    // Restoring where the name is taken again keeps both.
    post(QStringLiteral("/api/filemanager?opera=delete"), {{QStringLiteral("filelist"), QStringLiteral("[\"/Other/data.bin\"]")}});
    // Takes the path of the file just deleted, so that the restore meets a name already in use.
    QFile blocker(dir + QStringLiteral("/Other/data.bin"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("new");
    blocker.close();
    // The two earlier entries have left the bin, so the first one must be data.bin.
    const qint64 dataId = qint64(get(QStringLiteral("/api/recycle/list")).value(QStringLiteral("list")).toArray().first().toObject().value(QStringLiteral("fs_id")).toDouble());
    QCOMPARE(post(QStringLiteral("/api/recycle/restore"), {{QStringLiteral("fidlist"), QStringLiteral("[%1]").arg(dataId)}})
                 .value(QStringLiteral("errno")).toInt(-1),
             0);
    // Three bytes are the "new" written above, so the newer file was not overwritten. The restored
    // one, 1000 bytes long, gets its number before the extension: data(1).bin.
    QCOMPARE(QFileInfo(dir + QStringLiteral("/Other/data.bin")).size(), 3);
    QCOMPARE(QFileInfo(dir + QStringLiteral("/Other/data(1).bin")).size(), 1000);
}

void TstEmulatorApi::search()
{
    // The key is in capitals while the sample names are in small letters, so a match shows that
    // case is ignored.
    QJsonObject o = get(QStringLiteral("/api/search?key=SUN&recursion=1&order=time&desc=1"));
    QCOMPARE(o.value(QStringLiteral("errno")).toInt(-1), 0);
    QStringList found;
    for (const QJsonValue &v : o.value(QStringLiteral("list")).toArray())
        found.append(v.toObject().value(QStringLiteral("path")).toString());
    // Case-insensitive name match, newest first.
    QCOMPARE(found, (QStringList{QStringLiteral("/Pictures/Holiday/海滩 sunrise.png"), QStringLiteral("/Pictures/sunset.png")}));

    // At most 100 per page.
    QDir().mkpath(m_emu.diskDir() + QStringLiteral("/Many"));
    // 120 files are enough for one full page of 100 and a rest of 20. Opening for writing creates
    // each empty file, and the destructor closes it.
    for (int i = 0; i < 120; ++i) {
        QFile f(m_emu.diskDir() + QStringLiteral("/Many/match-%1.txt").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    o = get(QStringLiteral("/api/search?key=match-&recursion=1&order=time&desc=1"));
    QCOMPARE(o.value(QStringLiteral("list")).toArray().size(), 100);
    // Tells the client that another page follows, which holds here because 20 matches are left.
    QCOMPARE(o.value(QStringLiteral("more")).toInt(), 1);
    // Only the number of entries is checked, so the order can be left out of this query.
    QCOMPARE(get(QStringLiteral("/api/search?key=match-&page=2")).value(QStringLiteral("list")).toArray().size(), 20);
    QDir(m_emu.diskDir() + QStringLiteral("/Many")).removeRecursively();
}

void TstEmulatorApi::shares()
{
    // Shares are made from ids, not paths, so both are looked up first: a picture for the public
    // share and a folder for the private one.
    const qint64 fileId = qint64(entryAt(QStringLiteral("/Pictures/sunset.png")).value(QStringLiteral("fs_id")).toDouble());
    const qint64 dirId = qint64(entryAt(QStringLiteral("/Music")).value(QStringLiteral("fs_id")).toDouble());

    // A public and a private share.
    const QJsonObject pub = post(QStringLiteral("/share/set"), {{QStringLiteral("fid_list"), QStringLiteral("[%1]").arg(fileId)},
                                                               {QStringLiteral("schannel"), QStringLiteral("0")},
                                                               {QStringLiteral("channel_list"), QStringLiteral("[]")}});
    QCOMPARE(pub.value(QStringLiteral("errno")).toInt(-1), 0);
    const QString publicLink = pub.value(QStringLiteral("shorturl")).toString();
    QVERIFY(publicLink.startsWith(m_emu.httpOrigin() + QStringLiteral("/s/")));
    // Sent without a cookie: a public link must open for anyone who has it.
    QCOMPARE(m_client.get(publicLink).status, 200);
    // Slightly more than a second, so the two ctimes differ even when counted in whole seconds.
    // Without the wait they could be equal, and both the order of the records and the strict
    // comparison below would be left to chance.
    QTest::qSleep(1100); // a later ctime
    const QJsonObject priv = post(QStringLiteral("/share/set"), {{QStringLiteral("fid_list"), QStringLiteral("[%1]").arg(dirId)},
                                                                {QStringLiteral("schannel"), QStringLiteral("4")},
                                                                {QStringLiteral("channel_list"), QStringLiteral("[]")},
                                                                {QStringLiteral("pwd"), QStringLiteral("k3x9")}});
    QCOMPARE(priv.value(QStringLiteral("errno")).toInt(-1), 0);
    const QString privateLink = priv.value(QStringLiteral("shorturl")).toString();
    // Without the password the page must not reveal the folder's title; with it in the query the
    // same link shows the folder.
    QVERIFY(!m_client.get(privateLink).body.contains("<h1>Music</h1>"));
    QVERIFY(m_client.get(privateLink + QStringLiteral("?pwd=k3x9")).body.contains("<h1>Music</h1>"));

    // The records: newest first, with the members the views read.
    const QJsonArray records = get(QStringLiteral("/share/record?page=1&order=ctime&desc=1")).value(QStringLiteral("list")).toArray();
    // Exactly the two shares made above, which relies on cleanup having reset those of earlier
    // tests.
    QCOMPARE(records.size(), 2);
    const QJsonObject first = records.at(0).toObject();
    const QJsonObject second = records.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("typicalPath")).toString(), QStringLiteral("/Music"));
    // A shared folder has no file category and is given as -1, while the picture below has 3, the
    // image number used in categories().
    QCOMPARE(first.value(QStringLiteral("typicalCategory")).toInt(), -1);
    QCOMPARE(first.value(QStringLiteral("public")).toInt(), 0);
    QCOMPARE(first.value(QStringLiteral("passwd")).toString(), QStringLiteral("k3x9"));
    QCOMPARE(first.value(QStringLiteral("shortlink")).toString(), privateLink);
    QCOMPARE(second.value(QStringLiteral("typicalPath")).toString(), QStringLiteral("/Pictures/sunset.png"));
    QCOMPARE(second.value(QStringLiteral("typicalCategory")).toInt(), 3);
    QCOMPARE(second.value(QStringLiteral("public")).toInt(), 1);
    QVERIFY(first.value(QStringLiteral("ctime")).toDouble() > second.value(QStringLiteral("ctime")).toDouble());
    // The id in the record must be the one that /share/set returned, since cancelling works by
    // this id.
    QCOMPARE(qint64(second.value(QStringLiteral("shareId")).toDouble()), qint64(pub.value(QStringLiteral("shareId")).toDouble()));

    // Paged.
    const QJsonObject page2 = get(QStringLiteral("/share/record?page=2&num=1"));
    // With one record per page, page 2 holds the older share, the picture. Page 3 lies past the
    // end and must be an empty list.
    QCOMPARE(page2.value(QStringLiteral("list")).toArray().size(), 1);
    QCOMPARE(page2.value(QStringLiteral("list")).toArray().first().toObject().value(QStringLiteral("typicalPath")).toString(),
             QStringLiteral("/Pictures/sunset.png"));
    QCOMPARE(get(QStringLiteral("/share/record?page=3&num=1")).value(QStringLiteral("list")).toArray().size(), 0);

    // Cancel one: gone from the records, its link answers 404.
    const QJsonObject cancelled = post(QStringLiteral("/share/cancel"),
                                       {{QStringLiteral("shareid_list"), QStringLiteral("[%1]").arg(qint64(second.value(QStringLiteral("shareId")).toDouble()))}});
    // The id came from the record list, which is how a share can be cancelled without keeping the
    // answer that created it.
    QCOMPARE(cancelled.value(QStringLiteral("errno")).toInt(-1), 0);
    QCOMPARE(m_client.get(publicLink).status, 404);
    const QJsonArray left = get(QStringLiteral("/share/record")).value(QStringLiteral("list")).toArray();
    // The private share must outlast the cancelling of the other one, and its link must be
    // unchanged.
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().toObject().value(QStringLiteral("shortlink")).toString(), privateLink);
}

// A QCoreApplication is enough because decoding a QImage needs no display. The moc include below
// is required since the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstEmulatorApi)
#include "tst_emulator_api.moc"
