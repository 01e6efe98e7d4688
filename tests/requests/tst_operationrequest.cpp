// Operation descriptions: the address, method, query and form parameters of
// every service operation, and the rules by which a description is changed.
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "service/VaskActions.h"
#include "service/VaskOperationRequest.h"
#include "service/VaskTokenProvider.h"

using Params = QMap<QString, QString>;
using ExecutorFactory = std::function<VaskBaseRequest *()>;
// QFETCH takes each column out of a QVariant, so the three column types of operationTable() have
// to be registered here. The alias Params is needed as well: the comma inside QMap<QString,
// QString> would split the macro argument in two.
Q_DECLARE_METATYPE(Params)
Q_DECLARE_METATYPE(ExecutorFactory)
Q_DECLARE_METATYPE(VaskBaseOperationRequest::OperationType)

namespace {
// Spells out the disk host and HTTPS port that initTestCase() stores in the settings; when one
// changes the other must follow, or the address checks fail.
const QString kApiBase = QStringLiteral("https://disk.test:8443/api");

Params toMap(const QHash<QString, QString> &hash)
{
    Params map;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The common query parameters of most operations.
Params common(std::initializer_list<std::pair<const char *, const char *>> extra)
{
    // Starts empty and takes in only the pairs passed by the caller. No parameter is added by
    // default, so a table row has to name each one it expects, and a name given twice keeps its
    // later value.
    Params p;
    for (const auto &kv : extra)
        p.insert(QLatin1String(kv.first), QLatin1String(kv.second));
    return p;
}

// Gives back a function that builds the executor, not the executor itself. operationTable() can
// then take the time just before and just after construction, and own the result. E needs a
// constructor that accepts nullptr and must derive from VaskBaseRequest.
template <class E>
ExecutorFactory make()
{
    return [] { return new E(nullptr); };
}
} // namespace

// The slots run in the order declared and share one settings store. initTestCase() fills in the
// hosts, ports and token that later expectations spell out. Tests that change settings must leave
// them as later slots expect: the password key ends up removed and the host is written back.
class TstOperationRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void operationTable_data();
    void operationTable();
    void downloadAddress();
    void addressJoin_data();
    void addressJoin();
    void queryValues_data();
    void queryValues();
    void setParametersOnlyDeclared();
    void formValues_data();
    void formValues();
    void sharingAndEquality();
    void misuseWarnings();
    void privateSharePassword();
    void hostsReadWhenBuilt();
};

void TstOperationRequest::initTestCase()
{
    // Both names have to be set before the first default-constructed QSettings, which uses them to
    // find its store. Set later, the values below would land in a different store from the one the
    // tests write to.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Endpoints"));
    settings.setValue(QStringLiteral("diskHost"), QStringLiteral("disk.test"));
    settings.setValue(QStringLiteral("pcsHost"), QStringLiteral("pcs.test"));
    settings.setValue(QStringLiteral("httpPort"), 8080);
    settings.setValue(QStringLiteral("httpsPort"), 8443);
    settings.endGroup();
    settings.sync();
    // Only the directory listing row expects this token in "qzstoken"; the other rows that carry
    // the parameter expect it empty.
    SingletonPointer<VaskTokenProvider>::instance()->setQzstoken(QStringLiteral("stored-token"));
}

void TstOperationRequest::operationTable_data()
{
    QTest::addColumn<ExecutorFactory>("factory");
    QTest::addColumn<VaskBaseOperationRequest::OperationType>("method");
    QTest::addColumn<QString>("address");
    QTest::addColumn<Params>("query");   // "t" = current time, checked apart
    QTest::addColumn<Params>("form");

    const auto GET = VaskBaseOperationRequest::OPERATION_GET;
    const auto POST = VaskBaseOperationRequest::OPERATION_POST;

    QTest::newRow("list") << make<VaskActionListDir>() << GET << kApiBase + "/list"
        << common({{"dir", "/"}, {"order", "time"}, {"desc", "1"}, {"channel", "chunlei"}, {"clienttype", "0"},
                   {"web", "1"}, {"qzstoken", "stored-token"}, {"t", "*"}})
        << Params();
    QTest::newRow("categorylist") << make<VaskActionCategoryList>() << GET << kApiBase + "/categorylist"
        << common({{"category", "3"}, {"qzstoken", ""}, {"num", "100"}, {"order", "name"}, {"desc", "0"},
                   {"clienttype", "0"}, {"showempty", "0"}, {"web", "1"}, {"page", "1"}, {"channel", "chunlei"},
                   {"app_id", "250528"}})
        << Params();
    QTest::newRow("recycle/list") << make<VaskActionRecycleList>() << GET << kApiBase + "/recycle/list"
        << common({{"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}, {"page", "1"}, {"desc", "1"},
                   {"qzstoken", ""}, {"app_id", "250528"}})
        << Params();
    QTest::newRow("recycle/restore") << make<VaskActionRecycleRestore>() << POST << kApiBase + "/recycle/restore"
        << common({{"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}, {"t", "*"}, {"qzstoken", ""},
                   {"async", "1"}, {"app_id", "250528"}})
        << common({{"fidlist", "[]"}});
    QTest::newRow("search") << make<VaskActionSearch>() << GET << kApiBase + "/search"
        << common({{"recursion", "1"}, {"order", "time"}, {"desc", "1"}, {"showempty", "0"}, {"web", "1"},
                   {"page", "1"}, {"num", "100"}, {"key", ""}, {"t", "*"}, {"channel", "chunlei"},
                   {"clienttype", "0"}, {"qzstoken", ""}, {"app_id", "250528"}})
        << Params();
    const Params fileManager = common({{"async", "2"}, {"channel", "chunlei"}, {"web", "1"}, {"app_id", "250528"},
                                       {"qzstoken", ""}, {"clienttype", "0"}});
    // Rename and delete share one address and one parameter set and differ only in "opera". Params
    // copies by value, so adding the entry to one leaves the other and fileManager untouched.
    Params rename = fileManager;
    rename.insert("opera", "rename");
    Params remove = fileManager;
    remove.insert("opera", "delete");
    QTest::newRow("rename") << make<VaskActionFileRename>() << POST << kApiBase + "/filemanager" << rename
                            << common({{"filelist", "[]"}});
    QTest::newRow("delete") << make<VaskActionFileDelete>() << POST << kApiBase + "/filemanager" << remove
                            << common({{"filelist", "[]"}});
    const Params shareSet = common({{"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}, {"app_id", "250528"},
                                    {"qzstoken", ""}});
    // Creating a share goes over plain HTTP on port 8080, unlike the share record and cancel rows
    // below, which use HTTPS on 8443. These addresses have no /api part, so kApiBase cannot serve
    // as their prefix.
    QTest::newRow("pubshare") << make<VaskActionPubShare>() << POST << QStringLiteral("http://disk.test:8080/share/set")
                              << shareSet << common({{"fid_list", "[]"}, {"schannel", "0"}, {"channel_list", "[]"}});
    // The "*" marks a password that may differ from run to run; operationTable() checks its length
    // and leaves its characters to privateSharePassword(). "schannel" is 4 here against 0 for the
    // public share.
    QTest::newRow("privshare") << make<VaskActionPrivShare>() << POST << QStringLiteral("http://disk.test:8080/share/set")
                               << shareSet
                               << common({{"fid_list", "[]"}, {"schannel", "4"}, {"channel_list", "[]"}, {"pwd", "*"}});
    QTest::newRow("sharerecord") << make<VaskActionShareRecord>() << GET << QStringLiteral("https://disk.test:8443/share/record")
        << common({{"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}, {"page", "1"}, {"order", "ctime"},
                   {"desc", "1"}, {"qzstoken", ""}, {"app_id", "250528"}})
        << Params();
    QTest::newRow("cancelshare") << make<VaskActionCancelShare>() << POST << QStringLiteral("https://disk.test:8443/share/cancel")
        << common({{"channel", "chunlei"}, {"clienttype", "0"}, {"web", "1"}, {"qzstoken", ""}, {"app_id", "250528"}})
        << common({{"shareid_list", "[]"}});
}

void TstOperationRequest::operationTable()
{
    QFETCH(ExecutorFactory, factory);
    QFETCH(VaskBaseOperationRequest::OperationType, method);
    QFETCH(QString, address);
    QFETCH(Params, query);
    QFETCH(Params, form);

    // The time stamp must fall inside this window. With before = 1000 and after = 1005, a "t" of
    // 1003 passes, while one stamped only when initUrl() is called may exceed 1005 and fail.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    std::unique_ptr<VaskBaseRequest> executor(factory());
    VaskBaseOperationRequest *op = executor->operationPtr();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(op->isInitiated());
    QCOMPARE(op->operationType(), method);
    QCOMPARE(op->initUrl().toString(QUrl::RemoveQuery), address);

    Params declared = toMap(op->parameters());
    // Once its range is checked, the real time gives way to the same "*" as in the row, so the
    // maps can be compared whole. Text that is no number converts to 0, which lies below the
    // window and fails.
    if (query.value("t") == QLatin1String("*")) {
        const qint64 t = declared.value("t").toLongLong();
        QVERIFY2(t >= before && t <= after, qPrintable(declared.value("t")));
        declared["t"] = "*";
    }
    QCOMPARE(declared, query);

    // The address carries exactly the declared parameters, values as declared.
    const QUrlQuery sent(op->initUrl());
    Params inUrl;
    for (const auto &item : sent.queryItems(QUrl::FullyDecoded))
        inUrl.insert(item.first, item.second);
    QCOMPARE(inUrl, toMap(op->parameters()));

    Params formValues = toMap(op->postDataParameters());
    if (form.value("pwd") == QLatin1String("*")) {
        QCOMPARE(formValues.value("pwd").size(), 4);
        formValues["pwd"] = "*";
    }
    QCOMPARE(formValues, form);
}

void TstOperationRequest::downloadAddress()
{
    VaskOpDownload op;
    op.setBaseUrl(VaskBaseOperationRequest::pcsFileUrl());
    op.initiate();
    // The path holds a space and a plus, the two characters that form decoding confuses. Both have
    // to come back unchanged when the value is read from the address below.
    op.setParameters("path", "/music/a b+c.mp3");
    QCOMPARE(op.operationType(), VaskBaseOperationRequest::OPERATION_GET);
    const QUrl url = op.initUrl();
    QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("http://pcs.test:8080/rest/2.0/pcs/file"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue("method", QUrl::FullyDecoded), QStringLiteral("download"));
    QCOMPARE(query.queryItemValue("app_id", QUrl::FullyDecoded), QStringLiteral("250528"));
    QCOMPARE(query.queryItemValue("path", QUrl::FullyDecoded), QStringLiteral("/music/a b+c.mp3"));
    QCOMPARE(query.queryItems().size(), 3);
}

void TstOperationRequest::addressJoin_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative path") << kApiBase << "list" << "" << kApiBase + "/list";
    QTest::newRow("absolute path") << kApiBase << "/list" << "" << kApiBase + "/list";
    QTest::newRow("empty path") << kApiBase << "" << "" << kApiBase;
    QTest::newRow("empty path ignores sub-path") << kApiBase << "" << "/x" << kApiBase;
    // The sub-path is appended as it stands, so the slash before "list" has to come from the
    // sub-path itself; with an empty path, as in the row above, the sub-path is dropped.
    QTest::newRow("sub-path concatenated") << kApiBase << "recycle" << "/list" << kApiBase + "/recycle/list";
    QTest::newRow("other base") << "http://h.test/share" << "set" << "" << "http://h.test/share/set";
}

void TstOperationRequest::addressJoin()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, subPath);
    QFETCH(QString, expected);
    VaskOpShareRecord op;
    op.setBaseUrl(base);
    op.setUrlPath(path, subPath);
    op.initiate();
    QCOMPARE(op.initUrl().toString(QUrl::RemoveQuery), expected);
}

void TstOperationRequest::queryValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << " a " << "a";
    QTest::newRow("inner space kept") << "a  b" << "a  b";
    QTest::newRow("delimiters") << "a&b=c" << "a&b=c";
    // The plus has to travel as %2B, since the decoder in queryValues() turns a bare plus into a
    // space.
    QTest::newRow("plus stays plus") << "c++ notes" << "c++ notes";
    // Sent without encoding the percent sign, the value would be decoded as "100A", because %41 is
    // the letter A; as 100%2541 it comes back whole.
    QTest::newRow("percent stays percent") << "100%41" << "100%41";
    QTest::newRow("quote hash question") << "\"x\"#?/" << "\"x\"#?/";
    QTest::newRow("non-ascii") << QString::fromUtf8("/音乐/Ünïcödé") << QString::fromUtf8("/音乐/Ünïcödé");
}

void TstOperationRequest::queryValues()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    VaskActionListDir executor;
    executor.operationPtr()->setParameters("dir", value);
    const QUrl url = executor.operationPtr()->initUrl();
    // What a form-style decoder on the service side reads back.
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    QString decoded;
    // Splits the query while it is still encoded, so that a & inside the value, sent as %26, does
    // not end the pair early. An = inside the value does no harm, as indexOf() finds the first
    // one.
    for (const QByteArray &pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        if (pair.left(eq) == "dir") {
            QByteArray raw = pair.mid(eq + 1);
            // Must come before percent-decoding. Afterwards a plus that was sent as %2B would
            // already be a real plus and would be turned into a space too.
            raw.replace('+', ' ');
            decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
        }
    }
    QCOMPARE(decoded, expected);
}

void TstOperationRequest::setParametersOnlyDeclared()
{
    VaskActionListDir executor;
    VaskBaseOperationRequest *op = executor.operationPtr();
    const QUrl before = op->initUrl();
    op->setParameters("page", "7");   // not declared for a directory listing
    op->setParameters("", "x");
    // A listing carries the time in "t", so this equality also requires initUrl() to reuse the
    // stored time on each call.
    QCOMPARE(op->initUrl(), before);
    QVERIFY(!op->parameters().contains("page"));

    op->setParameters("dir", "/music");
    QCOMPARE(op->parameter("dir"), QStringLiteral("/music"));
    // The token is filled only where it is declared.
    VaskOpDownload download;
    download.initiate();
    download.setParameters("qzstoken", "x");
    QVERIFY(!download.parameters().contains("qzstoken"));
}

void TstOperationRequest::formValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("expected");
    QTest::newRow("simplified") << "filelist" << "a  b " << "filelist" << "a b";
    QTest::newRow("tabs and newlines") << "filelist" << "\t a\n\n b\t" << "filelist" << "a b";
    // The key is cleaned in the same way as the value, so the entry must be looked up under "file
    // list", not under the key as passed.
    QTest::newRow("key simplified") << "  file  list " << "x" << "file list" << "x";
    QTest::newRow("json outside strings") << "filelist" << "[ 1 ,\n  2 ]" << "filelist" << "[ 1 , 2 ]";
    // Runs of white space inside a remote path belong to the file's name.
    QTest::newRow("json path kept") << "filelist" << " [\"/a  b \", \"/c\"] " << "filelist" << "[\"/a  b \", \"/c\"]";
    // Once C++ has read the literal, the value is ["/x\"  y"]. The escaped quote does not end the
    // string, so the two spaces after it are still inside and must both stay.
    QTest::newRow("json escaped quote") << "filelist" << "[\"/x\\\"  y\"]" << "filelist" << "[\"/x\\\"  y\"]";
    QTest::newRow("json object") << "filelist" << "[{\"path\":\"/a  b\",  \"newname\":\"c  d\"}]" << "filelist"
                                 << "[{\"path\":\"/a  b\", \"newname\":\"c  d\"}]";
    // Quotes protect white space only in a text that is valid JSON as a whole. This row is plain
    // prose and the next lacks its closing bracket, so both lose the second space.
    QTest::newRow("not json, quotes") << "k" << "say \"a  b\"" << "k" << "say \"a b\"";
    QTest::newRow("broken json") << "k" << "[\"a  b\"" << "k" << "[\"a b\"";
}

void TstOperationRequest::formValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, storedKey);
    QFETCH(QString, expected);
    VaskOpFileDelete op;
    op.initiate();
    op.appendPostDataParameters(key, value);
    // One entry in all, also for keys other than "filelist": a bare VaskOpFileDelete must start
    // with an empty form, and the "[]" expected in operationTable() comes with the executor.
    QCOMPARE(op.postDataParameters().size(), 1);
    QCOMPARE(op.postDataParameter(storedKey, "<missing>"), expected);

    op.appendPostDataParameters(QString(), "ignored");
    QCOMPARE(op.postDataParameters().size(), 1);
    QCOMPARE(op.postDataParameter("absent", "fallback"), QStringLiteral("fallback"));
}

void TstOperationRequest::sharingAndEquality()
{
    VaskOpListDir original;
    original.setUrlPath("list", QString());
    original.initiate();
    // Copies into the base type, so whatever counts for equality has to be held by the base part
    // and not by VaskOpListDir.
    VaskBaseOperationRequest copy = original;
    QVERIFY(copy == original);

    copy.setParameters("dir", "/changed");
    copy.appendPostDataParameters("k", "v");
    QCOMPARE(original.parameter("dir"), QStringLiteral("/"));
    QVERIFY(original.postDataParameters().isEmpty());
    // Parameter values are not part of equality.
    QVERIFY(copy == original);

    // The path and the base address do count for equality, in contrast to the parameter values
    // above.
    copy.setUrlPath("search", QString());
    QVERIFY(copy != original);
    VaskBaseOperationRequest assigned;
    QVERIFY(assigned != original);   // not initiated, other type
    assigned = original;
    QVERIFY(assigned == original);
    assigned.setBaseUrl("https://elsewhere.test/api");
    QVERIFY(assigned != original);
    QCOMPARE(original.baseUrl(), kApiBase);
}

void TstOperationRequest::misuseWarnings()
{
    VaskOpListDir op;
    op.setUrlPath("list", QString());
    // ignoreMessage() has to come before the call, and the test fails if the message never
    // arrives. The text includes the function's full signature, so a changed return type or
    // qualifier changes what is expected here.
    QTest::ignoreMessage(QtWarningMsg, "QUrl VaskBaseOperationRequest::initUrl() const Please call initiate first!!!");
    QCOMPARE(op.initUrl().toString(), kApiBase + "/list");
    QTest::ignoreMessage(QtWarningMsg,
                         "VaskBaseOperationRequest::OperationType VaskBaseOperationRequest::operationType() "
                         "Please call initiate first!!!");
    QCOMPARE(op.operationType(), VaskBaseOperationRequest::OPERATION_UNDEFINED);

    VaskBaseOperationRequest base;
    QTest::ignoreMessage(QtWarningMsg, "virtual void VaskBaseOperationRequest::initParameters() Empty parameters!");
    base.initiate();
    QCOMPARE(base.operationType(), VaskBaseOperationRequest::OPERATION_UNDEFINED);

    // The base executor builds a description it never sends: no signal at all.
    VaskBaseRequest executor;
    QSignalSpy started(&executor, &VaskBaseRequest::requestStarted);
    QSignalSpy result(&executor, &VaskBaseRequest::requestResult);
    QTest::ignoreMessage(QtWarningMsg,
                         "virtual VaskBaseOperationRequest VaskBaseRequest::operation() Default empty VaskBaseOperationRequest!!!");
    // Each call swallows one message, so two are needed for the two warnings that a single
    // request() must raise. The pattern leaves open which function they name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Please call initiate first"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Please call initiate first"));
    executor.request();
    // Runs the event loop for a moment, so that a signal queued by request() would be delivered
    // before the counts are read.
    QTest::qWait(50);
    QCOMPARE(started.count(), 0);
    QCOMPARE(result.count(), 0);
    QVERIFY(!executor.isFinished());
}

void TstOperationRequest::privateSharePassword()
{
    QSettings settings;
    // A stored password must be used as it is. It has to be written before the executor is built,
    // because the description is expected to carry it from the start.
    settings.setValue(VaskActionPrivShare::settingKey(), QStringLiteral("k3y9"));
    settings.sync();
    {
        VaskActionPrivShare executor;
        QCOMPARE(executor.operationPtr()->postDataParameter("pwd"), QStringLiteral("k3y9"));
    }

    settings.remove(VaskActionPrivShare::settingKey());
    settings.sync();
    QSet<QString> seen;
    const QRegularExpression shape(QStringLiteral("^[a-z0-9]{4}$"));
    for (int i = 0; i < 20; ++i) {
        VaskActionPrivShare executor;
        const QString pwd = executor.operationPtr()->postDataParameter("pwd");
        QVERIFY2(shape.match(pwd).hasMatch(), qPrintable(pwd));
        // The description keeps the password it was built with.
        QCOMPARE(executor.operationPtr()->postDataParameter("pwd"), pwd);
        seen.insert(pwd);
    }
    // Fresh per description, not a built-in constant (a repeat among 20 draws
    // out of 36^4 is possible but the set can never collapse to one value).
    QVERIFY(seen.size() > 1);
}

void TstOperationRequest::hostsReadWhenBuilt()
{
    QSettings settings;
    // Same key as the "diskHost" written inside the "Endpoints" group in initTestCase(). The port
    // is not touched, so the expected address keeps 8443.
    settings.setValue(QStringLiteral("Endpoints/diskHost"), QStringLiteral("moved.test"));
    settings.sync();
    VaskActionShareRecord moved;
    QCOMPARE(moved.operationPtr()->initUrl().toString(QUrl::RemoveQuery), QStringLiteral("https://moved.test:8443/share/record"));
    settings.setValue(QStringLiteral("Endpoints/diskHost"), QStringLiteral("disk.test"));
    settings.sync();
}

// Creates a QCoreApplication but no GUI; qWait() in misuseWarnings() needs it to run an event
// loop.
QTEST_GUILESS_MAIN(TstOperationRequest)
#include "tst_operationrequest.moc"
