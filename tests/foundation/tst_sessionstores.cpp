/*
 * Tests what keeps a session across runs: the cookie jar file, the token settings and the
 * configurable service addresses. Before each test the application names are set and the test home
 * is reset, since the file paths derive from those names. Many tests open a store in an inner
 * scope so that its destructor runs, then inspect the file or load a second instance. File
 * permissions and log output are checked as well, because these stores hold login data.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include "tests/support/TestHome.h"
#include "service/VaskCookieJar.h"
#include "service/VaskEndpoints.h"
#include "service/VaskTokenProvider.h"

namespace {
// Without further calls this is a session cookie, with no expiry date and neither the secure nor
// the HTTP-only flag.
QNetworkCookie makeCookie(const QByteArray &name, const QByteArray &value, const QString &domain = QStringLiteral(".nimbrel.com"),
                          const QString &path = QStringLiteral("/"))
{
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(path);
    return c;
}

// True only if the owner can read and write and no group or other bit is set; the owner's execute
// bit is not looked at.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

// Qt's message handler is a plain function without a context pointer, so the messages go into this
// shared list. Tests clear it before they install the handler.
QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured.append(message);
}
} // namespace

class TstSessionStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, so no test sees files from the one before.
    void init();

    void jarFirstStartCreatesDataDirectory();
    void jarRoundTripBetweenInstances();
    void jarMergesBySameIdentifier();
    void jarFileIsOwnerOnly();
    void jarFlushEmptyAndClear();
    void jarSkipsUnparsableLines();
    void jarOldInstanceNeverOverwritesNewerSession();
    void jarNeverLogsCookieValues();
    void cookieHeaderRule();

    void tokensFirstStartWritesNothing();
    void tokensPersistAcrossInstances();
    void tokensClearKeepsKeysAndMemoryKey();
    void tokensSettingsFileIsOwnerOnly();

    void endpointsFromSettings();

private:
    QString dataDir() const { return QStandardPaths::writableLocation(QStandardPaths::DataLocation); }
    QString settingsPath() const
    {
        // A temporary QSettings is asked for its file name, which gives the default location for
        // these names. Merely constructing it writes nothing, so tests can still check that the
        // file is absent.
        return QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).fileName();
    }
};

void TstSessionStores::init()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
}

void TstSessionStores::jarFirstStartCreatesDataDirectory()
{
    // Starts without the directory, so its existence further down can only come from the jar's
    // constructor.
    QDir(dataDir()).removeRecursively();
    QVERIFY(!QFileInfo::exists(dataDir()));
    captured.clear();
    QtMessageHandler old = qInstallMessageHandler(captureMessages);
    // Debug messages of these categories must be switched on, otherwise the handler may never
    // receive the expected line.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*.debug=true"));
    VaskCookieJar jar;
    // The old handler is back before the checks, so their output is not swallowed by the list.
    qInstallMessageHandler(old);
    QVERIFY(QFileInfo(dataDir()).isDir());
    QVERIFY(jar.cookieList().isEmpty());
    QVERIFY(!QFile::exists(jar.filePath()));
    QCOMPARE(jar.filePath(), dataDir() + QStringLiteral("/cookie"));
    // The handler gets the bare message without Qt's output pattern, so the function signature has
    // to be part of the logged text itself.
    QVERIFY(captured.join('\n').contains(QStringLiteral("void VaskCookieJar::reload() Can't open exist cookies files")));
}

void TstSessionStores::jarRoundTripBetweenInstances()
{
    // Expiry does not filter anything: a cookie three days out of date must come back from the
    // file like the others.
    QNetworkCookie expired = makeCookie("OLD", "gone");
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-3));
    QNetworkCookie secure = makeCookie("NSID", "abc123", QStringLiteral("disk.nimbrel.com"), QStringLiteral("/disk"));
    secure.setSecure(true);
    secure.setHttpOnly(true);
    secure.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    const QList<QNetworkCookie> written{makeCookie("A", "1"), expired, secure};
    {
        VaskCookieJar writer;
        for (const QNetworkCookie &c : written)
            writer.insertCookie(c);
        // Writes the file explicitly; the end of the scope then removes the writer before the
        // reader loads.
        writer.flush();
    }
    VaskCookieJar reader;
    const QList<QNetworkCookie> read = reader.cookieList();
    QCOMPARE(read.size(), written.size());
    // Index by index, so the order in the file counts as well as the attributes.
    for (int i = 0; i < read.size(); ++i) {
        QCOMPARE(read.at(i).name(), written.at(i).name());
        QCOMPARE(read.at(i).value(), written.at(i).value());
        QCOMPARE(read.at(i).domain(), written.at(i).domain());
        QCOMPARE(read.at(i).path(), written.at(i).path());
        QCOMPARE(read.at(i).isSecure(), written.at(i).isSecure());
        QCOMPARE(read.at(i).isHttpOnly(), written.at(i).isHttpOnly());
        // Compared in whole seconds, because the cookie text format has no milliseconds while the
        // current time does.
        QCOMPARE(read.at(i).expirationDate().toSecsSinceEpoch(), written.at(i).expirationDate().toSecsSinceEpoch());
    }

    // reload() replaces the list with exactly what the file holds now.
    reader.insertCookie(makeCookie("UNSAVED", "x"));
    // The cookie added only in memory must disappear, taking the list from four back to three.
    reader.reload();
    QCOMPARE(reader.cookieList().size(), written.size());
}

void TstSessionStores::jarMergesBySameIdentifier()
{
    VaskCookieJar jar;
    // The identifier is name, domain and path together. After the third insert the list is B=2,
    // A=3; the two cookies below differ in domain or path and are appended.
    jar.insertCookie(makeCookie("A", "1"));
    jar.insertCookie(makeCookie("B", "2"));
    jar.insertCookie(makeCookie("A", "3"));                               // same identifier: replaced, moved to the end
    jar.updateCookie(makeCookie("A", "4", QStringLiteral(".other.com"))); // other domain: kept apart
    // Same name and domain as B=2 but a different path, so both stay.
    jar.insertCookie(makeCookie("B", "5", QStringLiteral(".nimbrel.com"), QStringLiteral("/x")));
    const QList<QNetworkCookie> list = jar.cookieList();
    QStringList seen;
    for (const QNetworkCookie &c : list)
        seen << QString::fromLatin1(c.name() + '=' + c.value() + '@' + c.domain().toLatin1() + c.path().toLatin1());
    QCOMPARE(seen, QStringList({"B=2@.nimbrel.com/", "A=3@.nimbrel.com/", "A=4@.other.com/", "B=5@.nimbrel.com/x"}));
}

void TstSessionStores::jarFileIsOwnerOnly()
{
    VaskCookieJar jar;
    jar.insertCookie(makeCookie("NSID", "secret"));
    jar.flush();
    // Checked after the first write, when the file has just been created.
    QVERIFY(ownerOnly(jar.filePath()));
    // A file left world-readable (older build, copy by hand) is tightened on the next write.
    QFile::setPermissions(jar.filePath(), QFile::permissions(jar.filePath()) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    jar.insertCookie(makeCookie("NSCHECK", "s2"));
    jar.flush();
    QVERIFY(ownerOnly(jar.filePath()));
}

void TstSessionStores::jarFlushEmptyAndClear()
{
    VaskCookieJar jar;
    // Even a jar without cookies creates its file on flush, with a size of zero.
    jar.flush();
    QVERIFY(QFile::exists(jar.filePath()));
    QCOMPARE(QFileInfo(jar.filePath()).size(), 0);

    jar.insertCookie(makeCookie("A", "1"));
    jar.flush();
    // Clearing removes the file on disk as well as the list in memory.
    jar.clear();
    QVERIFY(!QFile::exists(jar.filePath()));
    QVERIFY(jar.cookieList().isEmpty());
    // The temporary file of an atomic write is never left behind either.
    QCOMPARE(QDir(dataDir()).entryList(QDir::Files), QStringList());
}

void TstSessionStores::jarSkipsUnparsableLines()
{
    // The file is written by hand before any jar exists, so the directory has to be made here.
    QDir().mkpath(dataDir());
    QFile file(dataDir() + QStringLiteral("/cookie"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two usable cookies surround a line of bare semicolons and an empty line. The second cookie
    // has no domain and must still be kept.
    file.write("A=1; domain=.nimbrel.com; path=/\n;;;\n\nB=2; path=/\n");
    file.close();
    VaskCookieJar jar;
    QCOMPARE(jar.cookieList().size(), 2);
    QCOMPARE(jar.cookieList().at(0).name(), QByteArray("A"));
    QCOMPARE(jar.cookieList().at(1).name(), QByteArray("B"));
}

void TstSessionStores::jarOldInstanceNeverOverwritesNewerSession()
{
    {
        VaskCookieJar first;
        first.insertCookie(makeCookie("NSID", "first-session"));
        first.flush();
    }
    // An instance loaded with the first session lives on (an executor, the
    // process-wide jar) while a logout and a new login write a newer session.
    auto *old = new VaskCookieJar;
    {
        VaskCookieJar login;
        // Acts as the logout: it drops the loaded first session and its file before the new one is
        // stored.
        login.clear();
        login.insertCookie(makeCookie("NSID", "second-session"));
        login.flush();
    }
    delete old; // unchanged since it read the file: must not write its old list back
    // Reads the file after the old instance is gone; finding first-session here would mean its
    // destructor had written.
    VaskCookieJar check;
    QCOMPARE(check.cookieList().size(), 1);
    QCOMPARE(check.cookieList().first().value(), QByteArray("second-session"));

    // An instance that did collect cookies writes them when it goes away.
    {
        // No flush is called: the inserted cookie alone must make the destructor save, next to the
        // session cookie loaded at construction.
        VaskCookieJar collector;
        collector.insertCookie(makeCookie("NSCHECK", "t"));
    }
    // This instance loaded its list before the collector wrote, so it has to read the file again
    // to see two cookies.
    check.reload();
    QCOMPARE(check.cookieList().size(), 2);
}

void TstSessionStores::jarNeverLogsCookieValues()
{
    captured.clear();
    // With debug output enabled, the check covers the most talkative case and not only warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*.debug=true"));
    QtMessageHandler old = qInstallMessageHandler(captureMessages);
    {
        // The inner scope ends before the handler is restored, so messages from the destructor are
        // captured too.
        VaskCookieJar jar;
        jar.insertCookie(makeCookie("NSID", "very-secret-value"));
        jar.flush();
        jar.reload();
        QNetworkRequest request;
        VaskCookieJar::applyCookieHeader(request, jar.cookieList());
        jar.clear();
    }
    qInstallMessageHandler(old);
    QVERIFY(!captured.join('\n').contains(QStringLiteral("very-secret-value")));
}

void TstSessionStores::cookieHeaderRule()
{
    // Secure, expired, and with another domain and path than the first cookie, yet it must still
    // be sent: the header takes the list as given and does no matching of its own.
    QNetworkCookie b = makeCookie("b", "2", QStringLiteral("elsewhere.org"), QStringLiteral("/deep"));
    b.setSecure(true);
    b.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    QNetworkRequest request;
    VaskCookieJar::applyCookieHeader(request, {makeCookie("a", "1"), b});
    // Cookies are joined by a semicolon without a space after it.
    QCOMPARE(request.rawHeader("Cookie"), QByteArray("a=1;b=2"));
    QCOMPARE(VaskCookieJar::cookieHeader({}), QByteArray());
    // Name and value are cut at the first NUL byte, leaving n and v. The explicit length of 3 is
    // needed because QByteArray would otherwise stop at that byte itself.
    QCOMPARE(VaskCookieJar::cookieHeader({makeCookie(QByteArray("n\0x", 3), QByteArray("v\0y", 3))}), QByteArray("n=v"));
}

void TstSessionStores::tokensFirstStartWritesNothing()
{
    QVERIFY(!QFile::exists(settingsPath()));
    {
        VaskTokenProvider tokens;
        QVERIFY(tokens.qzstoken().isEmpty());
        QVERIFY(tokens.uidStr().isEmpty());
        QVERIFY(tokens.token().isEmpty());
        QVERIFY(tokens.pubkey().isEmpty());
        QVERIFY(tokens.codeString().isEmpty());
        QVERIFY(tokens.key().isEmpty());
        // Construction and reading must not create the file; this is checked while the provider is
        // still alive.
        QVERIFY(!QFile::exists(settingsPath()));
    }
    // The destructor persists the (empty) values.
    QVERIFY(QFile::exists(settingsPath()));
}

void TstSessionStores::tokensPersistAcrossInstances()
{
    {
        VaskTokenProvider tokens;
        tokens.setQzstoken(QStringLiteral("qz-1"));
        tokens.setUidStr(QStringLiteral("demo"));
        tokens.setToken(QStringLiteral("tk"));
        tokens.setPubkey(QStringLiteral("-----BEGIN PUBLIC KEY-----"));
        tokens.setCodeString(QStringLiteral("code"));
        // The key has a setter like the other values but is never stored, so the second instance
        // must find it empty.
        tokens.setKey(QStringLiteral("memory-only"));
        tokens.flush();
        // Set after the flush, so only the destructor can bring this value to disk.
        tokens.setUidStr(QStringLiteral("set-but-not-flushed"));
    } // a normal exit writes what was set
    VaskTokenProvider again;
    QCOMPARE(again.qzstoken(), QStringLiteral("qz-1"));
    QCOMPARE(again.uidStr(), QStringLiteral("set-but-not-flushed"));
    QCOMPARE(again.token(), QStringLiteral("tk"));
    QCOMPARE(again.pubkey(), QStringLiteral("-----BEGIN PUBLIC KEY-----"));
    QCOMPARE(again.codeString(), QStringLiteral("code"));
    QVERIFY(again.key().isEmpty());

    // Opens the file directly to pin the group and key name on disk; renaming either would lose
    // the tokens users have already saved.
    QSettings raw(settingsPath(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("VASK_LIB/KEY_QZS_TOKEN")).toString(), QStringLiteral("qz-1"));
}

void TstSessionStores::tokensClearKeepsKeysAndMemoryKey()
{
    VaskTokenProvider tokens;
    tokens.setQzstoken(QStringLiteral("qz"));
    tokens.setKey(QStringLiteral("kept"));
    tokens.flush();
    // Empties the stored tokens but leaves the in-memory key alone.
    tokens.clear();
    QCOMPARE(tokens.key(), QStringLiteral("kept"));
    QVERIFY(tokens.qzstoken().isEmpty());
    QSettings raw(settingsPath(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("VASK_LIB"));
    QStringList keys = raw.childKeys();
    keys.sort();
    // The five entries must remain in the file with empty values instead of being removed, and the
    // in-memory key must not appear among them.
    QCOMPARE(keys, QStringList({"KEY_CODE_STRING", "KEY_PUBKEY", "KEY_QZS_TOKEN", "KEY_TOKEN", "KEY_UID_STR"}));
    for (const QString &k : qAsConst(keys))
        QVERIFY2(raw.value(k).toString().isEmpty(), qPrintable(k));
}

void TstSessionStores::tokensSettingsFileIsOwnerOnly()
{
    {
        VaskTokenProvider tokens;
        tokens.setQzstoken(QStringLiteral("secret"));
        tokens.flush();
        // Permissions are checked after the first write, after a rewrite and after the destructor,
        // since each write could bring back wider access.
        QVERIFY(ownerOnly(settingsPath()));
        tokens.setQzstoken(QStringLiteral("secret-2"));
        tokens.flush();
        QVERIFY(ownerOnly(settingsPath()));
    }
    QVERIFY(ownerOnly(settingsPath()));
}

void TstSessionStores::endpointsFromSettings()
{
    // With no settings present, the built-in host is used and no port appears in the address.
    QCOMPARE(VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/api")),
             QStringLiteral("https://disk.nimbrel.com/api"));
    {
        // The scope ends before the next lookup, so the values are written out by then.
        QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
        s.setValue(QStringLiteral("Endpoints/diskHost"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("Endpoints/pcsHost"), QStringLiteral("localhost"));
        s.setValue(QStringLiteral("Endpoints/httpPort"), 8080);
        s.setValue(QStringLiteral("Endpoints/httpsPort"), 8443);
    }
    // The scheme selects the port, 8443 for https and 8080 for http. The new values apply although
    // an address was already built, so the first lookup must not be cached for good.
    QCOMPARE(VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/api")),
             QStringLiteral("https://127.0.0.1:8443/api"));
    QCOMPARE(VaskEndpoints::url(VaskEndpoints::PcsHost, VaskEndpoints::Http, QStringLiteral("/rest/2.0/pcs/file")),
             QStringLiteral("http://localhost:8080/rest/2.0/pcs/file"));
    // The configured host matches in any letter case and on any port, here 1 instead of 8080.
    QVERIFY(VaskEndpoints::isServiceUrl(QUrl(QStringLiteral("http://LOCALHOST:1/x"))));
    // No setting replaces this host, so its built-in name still counts as part of the service.
    QVERIFY(VaskEndpoints::isServiceUrl(QUrl(QStringLiteral("https://passport.nimbrel.com/v2/"))));
    QVERIFY(!VaskEndpoints::isServiceUrl(QUrl(QStringLiteral("http://cdn.example.org/file"))));
    // No CA configured: nothing to add, verification untouched.
    QCOMPARE(VaskEndpoints::installCaCertificates(), 0);
}

QTEST_GUILESS_MAIN(TstSessionStores)
#include "tst_sessionstores.moc"
