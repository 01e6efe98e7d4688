// The text-level readers of the login: the data object cut out of the disk page,
// the JSONP unwrapping, the two values read from the login reply, and the login
// form's encoding.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>

#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "login/VaskLogin_cookie_p.h"
#include "login/VaskLogin_manually_p.h"
#include "service/VaskTokenProvider.h"

// Calls the readers directly on strings, with no server and no login run. The VaskLoginManually
// objects are made with a null argument and are never started, so these functions must not depend
// on either.
class TstLoginParsing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void truncateYunData_data();
    void truncateYunData();
    void truncateCallback_data();
    void truncateCallback();
    void loginReplyValues_data();
    void loginReplyValues();
    void loginFormFieldsInOrderAndEncoded();
};

void TstLoginParsing::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
}

// Expected values are the exact text cut out of the page, before any JSON parsing. An empty result
// stands for no complete object.
void TstLoginParsing::truncateYunData_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty page") << QString() << QString();
    QTest::newRow("no marker") << QStringLiteral("<html><body>login</body></html>") << QString();
    QTest::newRow("marker is case-sensitive") << QStringLiteral("Context={\"a\":1}") << QString();
    QTest::newRow("plain object")
        << QStringLiteral("<script>var context={\"qzstoken\":\"t\",\"username\":\"u\"};</script>")
        << QStringLiteral("{\"qzstoken\":\"t\",\"username\":\"u\"}");
    // The depth runs 1, 2, 3 at the opening braces, falls to 1 after the inner pairs and reaches 0
    // at the brace after 2. The later y={} is not looked at.
    QTest::newRow("nested objects end at the outer brace")
        << QStringLiteral("x context={\"a\":{\"b\":{}},\"c\":2}; y={}")
        << QStringLiteral("{\"a\":{\"b\":{}},\"c\":2}");
    QTest::newRow("balanced braces inside strings")
        << QStringLiteral("context={\"note\":\"a{b}c\",\"qzstoken\":\"t\"};")
        << QStringLiteral("{\"note\":\"a{b}c\",\"qzstoken\":\"t\"}");
    // Quotes are not considered: the brace in "x}" brings the depth from 1 to 0 and the cut ends
    // there. The result is not valid JSON, which pageOutcomes in the cookie test meets as a parse
    // error.
    QTest::newRow("a quoted closing brace ends the object early")
        << QStringLiteral("context={\"note\":\"x}\",\"qzstoken\":\"t\"};")
        << QStringLiteral("{\"note\":\"x}");
    // Runs of white space become one space. The cut starts right after the equals sign and not at
    // the brace, which is why the expected text begins with a space.
    QTest::newRow("white space is simplified")
        << QStringLiteral("context=\n{ \"a\" :\n\t  1 }\n") << QStringLiteral(" { \"a\" : 1 }");
    QTest::newRow("first marker wins")
        << QStringLiteral("context={\"n\":1} context={\"n\":2}") << QStringLiteral("{\"n\":1}");
    QTest::newRow("empty object") << QStringLiteral("context={};") << QStringLiteral("{}");
    // The depth goes 1, 2, 1 and the text ends before it reaches 0, so nothing is returned, not
    // even the part read.
    QTest::newRow("unterminated object") << QStringLiteral("context={\"a\":{\"b\":1}") << QString();
    QTest::newRow("no object after the marker") << QStringLiteral("context=abc") << QString();
}

void TstLoginParsing::truncateYunData()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(VaskLoginCookie::truncateYunData(page), expected);
    // The password login reads the page exactly like the cookie login.
    VaskLoginManually manually(nullptr);
    QCOMPARE(manually.truncateYunData(page), expected);
}

// What remains is the text from the opening to the closing brace; the callback name, parentheses
// and semicolon around it go.
void TstLoginParsing::truncateCallback_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("named callback") << QStringLiteral("qz__cbs__k7tkx3({\"data\":{\"token\":\"t\"}})")
                                    << QStringLiteral("{\"data\":{\"token\":\"t\"}}");
    QTest::newRow("bare parentheses") << QStringLiteral("({\"a\":1})") << QStringLiteral("{\"a\":1}");
    // JSON allows only double quotes, so the reply is converted before it can be parsed.
    QTest::newRow("single quotes become double") << QStringLiteral("cb({'a':'b'})") << QStringLiteral("{\"a\":\"b\"}");
    QTest::newRow("trailing semicolon") << QStringLiteral("cb({\"a\":1});") << QStringLiteral("{\"a\":1}");
    QTest::newRow("no parenthesis") << QStringLiteral("{\"a\":1}") << QStringLiteral("{\"a\":1}");
    // A callback whose argument has no braces gives an empty string, not the argument 1.
    QTest::newRow("no object") << QStringLiteral("cb(1)") << QString();
}

void TstLoginParsing::truncateCallback()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    VaskLoginManually manually(nullptr);
    QCOMPARE(manually.truncateCallback(text), expected);
}

// A code of -1 means that no value could be read, 0 is what a successful login reports. The code
// string is empty when absent.
void TstLoginParsing::loginReplyValues_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("codeString");

    QTest::newRow("empty") << QByteArray() << -1 << QString();
    QTest::newRow("no marker") << QByteArray("<html>welcome</html>") << -1 << QString();
    QTest::newRow("err_no success")
        << QByteArray("<script>var href=\"/jump?callback=x&err_no=0&codestring=&username=a&\";</script>") << 0
        << QString();
    QTest::newRow("&error= captcha with code")
        << QByteArray("x&error=257&codestring=capabc&callback=y") << 257 << QStringLiteral("capabc");
    QTest::newRow("codeString spelling")
        << QByteArray("x&codeString=XYZ9&err_no=6&y") << 6 << QStringLiteral("XYZ9");
    // The order of the search decides, not the place in the text: err_no=4 comes first, yet 18 is
    // returned.
    QTest::newRow("&error= is looked for first")
        << QByteArray("x err_no=4& y&error=18&") << 18 << QString();
    // The marker needs at least one character before it, so the same text with a leading "a "
    // would give 4.
    QTest::newRow("marker at the very start is not read") << QByteArray("err_no=4&") << -1 << QString();
    // A value counts only when an ampersand ends it; text that stops after the digit is treated as
    // if no code were there.
    QTest::newRow("no & after the value") << QByteArray("a err_no=5") << -1 << QString();
    QTest::newRow("empty value") << QByteArray("a err_no=&codestring=&") << -1 << QString();
    // Text that is present but no number converts to 0, while the empty value in the row before
    // gives -1.
    QTest::newRow("not a number") << QByteArray("a err_no=abc&") << 0 << QString();
    QTest::newRow("negative") << QByteArray("a err_no=-1&") << -1 << QString();
    // The line break before the marker becomes a space, and the code string is still found after
    // the second break.
    QTest::newRow("line breaks are simplified")
        << QByteArray("a\n err_no=400032&\r\n&codestring=c1&") << 400032 << QStringLiteral("c1");
}

void TstLoginParsing::loginReplyValues()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QFETCH(QString, codeString);
    VaskLoginManually manually(nullptr);
    // The two readers work on the same reply independently, so each row checks both.
    QCOMPARE(manually.getErrorFromPostData(reply), code);
    QCOMPARE(manually.getCodeStringFromPostData(reply), codeString);
}

void TstLoginParsing::loginFormFieldsInOrderAndEncoded()
{
    // The form draws on three sources: token and codestring come from this shared provider, the
    // typed values from the setters below, and tt from the argument of loginForm.
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setToken(QStringLiteral("tok+en/="));
    tokens->setCodeString(QStringLiteral("cap&code"));

    VaskLoginManually manually(nullptr);
    // Holds the characters that would break a form if sent raw: & and = separate fields, + can be
    // read as a space, % starts an escape, and the last two letters take several bytes in UTF-8.
    const QString user = QStringLiteral("a&b=c+d%e \u00e9\u4e2d");
    const QString password = QStringLiteral("p&=+%\u00fc ?#");
    manually.setUserName(user);
    manually.setPassWord(password);
    manually.setCaptchaText(QStringLiteral("Ab3&"));

    const QByteArray body = manually.loginForm(QStringLiteral("1700000000000"));
    // Splitting at & works only if those inside values are escaped. One left raw in the user name
    // would give 26 pairs instead of 25 and fail the size check.
    const QList<QByteArray> pairs = body.split('&');
    const QStringList names = {
        "staticpage", "charset",  "token",      "tpl",          "subpro",     "apiver",          "tt",
        "codestring", "safeflg",  "u",          "isPhone",      "detect",     "gid",             "quick_user",
        "logintype",  "logLoginType", "idc",    "loginmerge",   "foreignusername", "username",   "password",
        "verifycode", "ppui_logintime", "countrycode", "callback"};
    // Must come before the loop, which uses the same index for both lists.
    QCOMPARE(pairs.size(), names.size());

    QHash<QString, QString> values;
    for (int i = 0; i < pairs.size(); ++i) {
        const int eq = pairs[i].indexOf('=');
        // Rejects a pair without an equals sign, where eq is -1, and one with an empty name, where
        // it is 0.
        QVERIFY2(eq > 0, pairs[i].constData());
        QCOMPARE(QString::fromLatin1(pairs[i].left(eq)), names[i]);
        // Only unreserved characters and escapes may appear raw in a value.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~%-]*$"))
                     .match(QString::fromLatin1(pairs[i].mid(eq + 1)))
                     .hasMatch(),
                 pairs[i].constData());
        // Undoes the escapes and then reads the bytes as UTF-8. Percent decoding leaves a plus
        // sign as it is, but the pattern above has already ruled out a raw one.
        values.insert(names[i], QString::fromUtf8(QByteArray::fromPercentEncoding(pairs[i].mid(eq + 1))));
    }
    QCOMPARE(values.value("username"), user);
    QCOMPARE(values.value("password"), password);
    QCOMPARE(values.value("verifycode"), QStringLiteral("Ab3&"));
    // On the wire this is tok%2Ben%2F%3D; a raw plus could reach the server as a space and spoil
    // the token.
    QCOMPARE(values.value("token"), QStringLiteral("tok+en/="));
    QCOMPARE(values.value("codestring"), QStringLiteral("cap&code"));
    QCOMPARE(values.value("tt"), QStringLiteral("1700000000000"));
    QCOMPARE(values.value("callback"), QStringLiteral("parent.qz__pcbs__7vxzg7"));
    QVERIFY(values.value("staticpage").endsWith(QStringLiteral("/res/static/thirdparty/pass_v3_jump.html")));
    QVERIFY(values.value("staticpage").startsWith(QStringLiteral("http://")));
    QVERIFY(values.value("u").startsWith(QStringLiteral("http://")) && values.value("u").endsWith('/'));
    // The first group has seven digits, not the eight of a usual UUID, and letters are upper case,
    // which makes 35 characters with the hyphens.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{7}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(values.value("gid"))
                .hasMatch());
    // These fields are sent with no value. A missing key would also read as empty here, but the
    // loop above has already checked that each name is present.
    for (const char *empty : {"isPhone", "idc", "foreignusername", "countrycode"})
        QVERIFY2(values.value(empty).isEmpty(), empty);
}

QTEST_GUILESS_MAIN(TstLoginParsing)
#include "tst_login_parsing.moc"
