/*
 * Checks the share delegate against an emulated service: creating public and private links,
 * listing and cancelling shares, and the signals each of these ends with. The emulator and the ids
 * of two files are set up once and shared by the cases, while init resets the service, signs in
 * and removes the configured password before each one. Cases compare the joined signal names from
 * a SignalLog with the form fields and queries the service recorded, so both what is reported and
 * what is sent are covered. Together they fix two rules: a failed request ends in requestFailure
 * with no success signal, and input that cannot be shared is never sent.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "tests/support/TestHome.h"
#include "service/VaskActions.h"
#include "features/VaskShareDelegate.h"

using FeatureTest::SignalLog;

namespace {
// At file level because a Qt message handler is a plain function and has no object to store into.
QStringList logged;
// Holds the handler to put back; null tells cleanup() that there is nothing to restore.
QtMessageHandler previousHandler = nullptr;
// Keeps a copy of each message and passes it on, so the normal test output still appears.
void keepMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class TstShareDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ignoredCalls_data();
    void ignoredCalls();
    void shareLinks_data();
    void shareLinks();
    void generatedPasswordsDiffer();
    void recordsThenCancel();
    void failuresEndInRequestFailureAlone_data();
    void failuresEndInRequestFailureAlone();
    void failedRecordRequestKeepsRecords();
    void secondPrivShareAbortsFirst();
    void oneLinkForSeveral_data();
    void oneLinkForSeveral();
    void listFormRefusesWhatIsNotAnId();

private:
    void setPassword(const QString &password);
    QHash<QString, QString> lastShareForm();

    EmulatorProcess m_emu;
    // Ids given by the service, looked up once in initTestCase and used by the cases as known,
    // existing files.
    QString m_fileA;
    QString m_fileB;
};

void TstShareDelegate::initTestCase()
{
    ShortTimings::apply();
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // Turns on debug output for the categories that begin with "ombrel.". Filtered messages never
    // reach a handler, so the password check in shareLinks would otherwise miss them.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*.debug=true"));

    const QString disk = TestHome::scratch(QStringLiteral("share-disk"));
    QDir(disk).removeRecursively();
    writeFile(disk + QStringLiteral("/docs/a.txt"), "alpha");
    writeFile(disk + QStringLiteral("/docs/b.txt"), "beta");

    QVERIFY(m_emu.start({QStringLiteral("--disk"), disk}));
    m_emu.applyClientSettings();
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());

    m_fileA = FeatureTest::fsIdOf(QStringLiteral("/docs/a.txt"));
    m_fileB = FeatureTest::fsIdOf(QStringLiteral("/docs/b.txt"));
    // Sharing an empty id is an ignored call, so without this check a failed lookup would show up
    // later as missing signals. A failure here makes Qt Test skip the cases.
    QVERIFY(!m_fileA.isEmpty());
    QVERIFY(!m_fileB.isEmpty());
}

void TstShareDelegate::init()
{
    // A fault set by the previous case would still apply to the requests of the next one, so it is
    // cleared before signing in.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
    // Some cases end the session on the service side.
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
    // The password lives in the settings, not in the delegate, and would carry over from one case
    // to the next.
    setPassword(QString());
}

void TstShareDelegate::cleanup()
{
    // Done here and not at the end of shareLinks because a failed check returns from the case
    // early, while cleanup() still runs.
    if (previousHandler) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
}

// An empty password removes the key, so the private share finds no setting instead of an empty
// one.
void TstShareDelegate::setPassword(const QString &password)
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    if (password.isEmpty())
        settings.remove(VaskActionPrivShare::settingKey());
    else
        settings.setValue(VaskActionPrivShare::settingKey(), password);
    // Writes the change out now instead of at a later turn of the event loop.
    settings.sync();
}

QHash<QString, QString> TstShareDelegate::lastShareForm()
{
    const QJsonArray sent = FeatureTest::requests(m_emu, QStringLiteral("/share/set"));
    // With no request sent the form is empty, so a comparison with an expected field fails instead
    // of reading past the end.
    if (sent.isEmpty())
        return {};
    return FeatureTest::formFields(sent.last().toObject().value(QStringLiteral("body")).toString());
}

void TstShareDelegate::ignoredCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("pubShare empty") << QStringLiteral("pub");
    QTest::newRow("privShare empty") << QStringLiteral("priv");
    QTest::newRow("cancelShare empty") << QStringLiteral("cancel");
    QTest::newRow("showShareRecord 0") << QStringLiteral("record0");
    QTest::newRow("showShareRecord -1") << QStringLiteral("record-1");
}

void TstShareDelegate::ignoredCalls()
{
    QFETCH(QString, call);
    // Nothing signals that a call was ignored, so a real record request is sent behind it and the
    // totals are checked.
    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    if (call == QLatin1String("pub"))
        delegate.pubShare(QString());
    else if (call == QLatin1String("priv"))
        delegate.privShare(QString());
    else if (call == QLatin1String("cancel"))
        delegate.cancelShare(QString());
    else if (call == QLatin1String("record0"))
        delegate.showShareRecord(0);
    else
        delegate.showShareRecord(-1);
    // Catches signals emitted inside the call; what could come later is covered by the counts
    // below.
    QCOMPARE(log.joined(), QString());
    // A real call after it is answered after anything the ignored one could
    // have sent: it must be the only one.
    delegate.showShareRecord(1);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) + log.count(QStringLiteral("requestFailure")) == 1,
                             12000);
    QCOMPARE(log.count(QStringLiteral("startRequest")), 1);
    // Asks by the common start of the share paths, so a stray /share/set or /share/cancel would be
    // counted along with the record request.
    const QJsonArray sent = FeatureTest::requests(m_emu, QStringLiteral("/share"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/share/record"));
}

void TstShareDelegate::shareLinks_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<QString>("configured");
    QTest::newRow("public") << false << QString();
    // The capital Q cannot occur in a generated password, which has only lower-case letters and
    // digits, so this row cannot pass with a generated one.
    QTest::newRow("private, configured password") << true << QStringLiteral("k7Q2");
    QTest::newRow("private, no password configured") << true << QString();
}

void TstShareDelegate::shareLinks()
{
    QFETCH(bool, isPrivate);
    QFETCH(QString, configured);
    // Has to come before the share call, which takes the password from the settings.
    setPassword(configured);

    // Installed before the delegate exists, so every message of the request is kept for the
    // password check at the end.
    previousHandler = qInstallMessageHandler(keepMessages);
    logged.clear();

    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    if (isPrivate)
        delegate.privShare(m_fileA);
    else
        delegate.pubShare(m_fileA);
    const QString linkSignal = isPrivate ? QStringLiteral("privShareLink") : QStringLiteral("pubShareLink");
    // A failure also ends the wait, so the comparison below shows the actual signals at once
    // instead of after a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(linkSignal) == 1 || log.count(QStringLiteral("requestFailure")) > 0, 10000);
    // The link is announced after finishRequest, not before it.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,finishRequest,") + linkSignal);

    const QList<QVariant> args = log.args(linkSignal);
    const QString link = args.at(0).toString();
    QVERIFY2(link.contains(QStringLiteral("/s/")), qPrintable(link));

    const QHash<QString, QString> form = lastShareForm();
    // The id travels as the text of a JSON list, so an id of 123 is sent as "[123]".
    QCOMPARE(form.value(QStringLiteral("fid_list")), QStringLiteral("[%1]").arg(m_fileA));
    // The form tells the two kinds of share apart by schannel: "4" for a private one, "0" for a
    // public one.
    QCOMPARE(form.value(QStringLiteral("schannel")), isPrivate ? QStringLiteral("4") : QStringLiteral("0"));
    if (isPrivate) {
        const QString password = args.at(1).toString();
        // The reported password is the one the link was created with.
        QCOMPARE(form.value(QStringLiteral("pwd")), password);
        // With nothing configured the delegate makes up a password of four lower-case letters or
        // digits.
        if (configured.isEmpty())
            QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9]{4}$")).match(password).hasMatch(), qPrintable(password));
        else
            QCOMPARE(password, configured);
        // The password may be reported in the signal but must not appear in any message, debug
        // lines included.
        for (const QString &line : qAsConst(logged))
            QVERIFY2(!line.contains(password), qPrintable(QStringLiteral("password in log: ") + line));
    } else {
        QVERIFY(!form.contains(QStringLiteral("pwd")));
    }
}

void TstShareDelegate::generatedPasswordsDiffer()
{
    VaskShareDelegate delegate;
    QSignalSpy links(&delegate, &VaskShareDelegate::privShareLink);
    // init() has removed the configured password, so both shares have to generate one.
    delegate.privShare(m_fileA);
    QVERIFY(links.wait(10000));
    // Sent only after the first link has arrived, because a second privShare aborts one that is
    // still running.
    delegate.privShare(m_fileB);
    QVERIFY(links.wait(10000));
    QCOMPARE(links.count(), 2);
    // Four characters out of 36 allow 1,679,616 passwords, so two equal ones point to a fixed
    // value.
    QVERIFY(links.at(0).at(1).toString() != links.at(1).at(1).toString());
}

void TstShareDelegate::recordsThenCancel()
{
    setPassword(QStringLiteral("zz99"));
    VaskShareDelegate delegate;
    QSignalSpy pub(&delegate, &VaskShareDelegate::pubShareLink);
    QSignalSpy priv(&delegate, &VaskShareDelegate::privShareLink);
    // The two calls overlap on purpose: a public and a private share do not abort each other, and
    // both links arrive.
    delegate.pubShare(m_fileA);
    delegate.privShare(m_fileB);
    QTRY_VERIFY_WITH_TIMEOUT(pub.count() == 1 && priv.count() == 1, 10000);
    const QString publicLink = pub.at(0).at(0).toString();

    // Attached after both links are in, so it sees only the record request.
    SignalLog log(&delegate);
    delegate.showShareRecord();
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) == 1, 10000);
    QCOMPARE(log.joined(), QStringLiteral("startRequest,shareRecordsChanged,finishRequest"));
    // Called without an argument, showShareRecord asks for page 1.
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/share/record")).last().toObject()
                 .value(QStringLiteral("query")).toObject().value(QStringLiteral("page")).toString(),
             QStringLiteral("1"));

    const QString privateLink = priv.at(0).at(0).toString();
    // Kept for the comparison after the cancel, so the test does not depend on how many shares the
    // service held before.
    const int recordCount = delegate.shareRecords().size();
    QVariantMap publicRecord;
    QVariantMap privateRecord;
    // The records are found by their link, so their order in the list does not matter.
    for (const QVariant &v : delegate.shareRecords()) {
        const QVariantMap record = v.toMap();
        if (record.value(QStringLiteral("shortlink")).toString() == publicLink)
            publicRecord = record;
        if (record.value(QStringLiteral("shortlink")).toString() == privateLink)
            privateRecord = record;
    }
    // An empty map means that no record carried the link.
    QVERIFY(!publicRecord.isEmpty());
    QVERIFY(!privateRecord.isEmpty());
    QCOMPARE(privateRecord.value(QStringLiteral("typicalPath")).toString(), QStringLiteral("/docs/b.txt"));
    // Booleans become "1"/"0" and numbers their decimal text.
    QCOMPARE(publicRecord.value(QStringLiteral("public")).userType(), int(QMetaType::QString));
    QCOMPARE(publicRecord.value(QStringLiteral("public")).toString(), QStringLiteral("1"));
    QCOMPARE(privateRecord.value(QStringLiteral("public")).toString(), QStringLiteral("0"));
    // The private record gives back the password that was configured at the top of this case.
    QCOMPARE(privateRecord.value(QStringLiteral("passwd")).toString(), QStringLiteral("zz99"));
    // The id is text made of digits, so it can be handed to cancelShare as it is.
    const QVariant shareId = publicRecord.value(QStringLiteral("shareId"));
    QCOMPARE(shareId.userType(), int(QMetaType::QString));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+$")).match(shareId.toString()).hasMatch(),
             qPrintable(shareId.toString()));
    QCOMPARE(publicRecord.value(QStringLiteral("typicalCategory")).toString(), QStringLiteral("4"));

    log.clear();
    delegate.cancelShare(shareId.toString());
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("cancelShareSuccess")) == 1, 10000);
    // A cancel does not refresh the records by itself: no shareRecordsChanged appears, so the list
    // is requested again below.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,finishRequest,cancelShareSuccess"));
    // Like the file ids, the share id is sent inside a bracketed list.
    QCOMPARE(FeatureTest::formFields(FeatureTest::requests(m_emu, QStringLiteral("/share/cancel"))
                                         .last().toObject().value(QStringLiteral("body")).toString())
                 .value(QStringLiteral("shareid_list")),
             QStringLiteral("[%1]").arg(shareId.toString()));

    log.clear();
    delegate.showShareRecord(1);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) == 1, 10000);
    for (const QVariant &v : delegate.shareRecords())
        QVERIFY(v.toMap().value(QStringLiteral("shareId")).toString() != shareId.toString());
    // Exactly one fewer: the cancelled public share is gone and the others, the private one among
    // them, remain.
    QCOMPARE(delegate.shareRecords().size(), recordCount - 1);
}

// An empty fault leaves the service working, so the refusal comes from the unknown id in the
// argument. An empty argument stands for a default id chosen in the test.
void TstShareDelegate::failuresEndInRequestFailureAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("argument");

    QTest::newRow("public share, HTTP 500") << QStringLiteral("pub")
                                            << QStringLiteral("path=/share/set&mode=status&code=500") << QString();
    QTest::newRow("private share, session ended")
        << QStringLiteral("priv") << QStringLiteral("path=/share/set&mode=expire-session") << QString();
    QTest::newRow("public share, unknown file (errno)") << QStringLiteral("pub") << QString()
                                                        << QStringLiteral("987654321");
    QTest::newRow("cancel, unknown share (errno)") << QStringLiteral("cancel") << QString()
                                                   << QStringLiteral("424242");
    QTest::newRow("cancel, reply cut short") << QStringLiteral("cancel")
                                      << QStringLiteral("path=/share/cancel&mode=drop&bytes=5") << QString();
    QTest::newRow("records, time-out") << QStringLiteral("record")
                                       << QStringLiteral("path=/share/record&mode=silent") << QString();
}

void TstShareDelegate::failuresEndInRequestFailureAlone()
{
    QFETCH(QString, command);
    QFETCH(QString, fault);
    QFETCH(QString, argument);
    // Set before the call so that its first request already meets the fault.
    if (!fault.isEmpty())
        m_emu.control(QStringLiteral("/_emulator/fault?") + fault);

    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    // The default id matters because an empty one would be ignored and no signal would ever come.
    if (command == QLatin1String("pub"))
        delegate.pubShare(argument.isEmpty() ? m_fileA : argument);
    else if (command == QLatin1String("priv"))
        delegate.privShare(argument.isEmpty() ? m_fileA : argument);
    else if (command == QLatin1String("cancel"))
        delegate.cancelShare(argument.isEmpty() ? QStringLiteral("1") : argument);
    else
        delegate.showShareRecord(1);

    // Every signal the request ends with has come once the log reads so.
    QTRY_COMPARE_WITH_TIMEOUT(log.joined(), QStringLiteral("startRequest,requestFailure"), 12000);
    // The delegate is new, so its records have to be as empty after the failure as before it.
    QVERIFY(delegate.shareRecords().isEmpty());
}

void TstShareDelegate::failedRecordRequestKeepsRecords()
{
    VaskShareDelegate delegate;
    QSignalSpy pub(&delegate, &VaskShareDelegate::pubShareLink);
    // A share has to exist first, or the list would be empty and there would be nothing to keep.
    delegate.pubShare(m_fileA);
    QVERIFY(pub.wait(10000));
    // Created after the link has arrived. The share's own finishRequest comes before its link, so
    // this spy sees only the one of the record request.
    QSignalSpy finished(&delegate, &VaskShareDelegate::finishRequest);
    delegate.showShareRecord(1);
    QVERIFY(finished.wait(10000));
    const QVariantList before = delegate.shareRecords();
    QVERIFY(!before.isEmpty());

    m_emu.control(QStringLiteral("/_emulator/fault?path=/share/record&mode=status&code=503"));
    SignalLog log(&delegate);
    delegate.showShareRecord(1);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("requestFailure")) == 1, 10000);
    // No shareRecordsChanged appears: a failed refresh leaves the old records in place, unlike a
    // failed search, which empties its results.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,requestFailure"));
    QCOMPARE(delegate.shareRecords(), before);
}

void TstShareDelegate::secondPrivShareAbortsFirst()
{
    // The first request is held by the service so it is surely in flight.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/share/set&mode=latency&ms=1500"));
    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    delegate.privShare(m_fileA);
    delegate.privShare(m_fileB);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("privShareLink")) == 1, 10000);
    // Waits longer than the 1500 ms hold, so a late answer to the first share would still add its
    // signals to the log.
    QTest::qWait(1800);
    // The replaced share is reported as failed, and before the second one starts. The search
    // delegate drops a replaced search without such a signal.
    QCOMPARE(log.joined(),
             QStringLiteral("startRequest,requestFailure,startRequest,finishRequest,privShareLink"));
    // The held first request may reach the service's log after the second one,
    // so look for the second among all that were sent.
    QStringList sentLists;
    for (const QJsonValue &request : FeatureTest::requests(m_emu, QStringLiteral("/share/set")))
        sentLists << FeatureTest::formFields(request.toObject().value(QStringLiteral("body")).toString())
                         .value(QStringLiteral("fid_list"));
    QVERIFY2(sentLists.contains(QStringLiteral("[%1]").arg(m_fileB)), qPrintable(sentLists.join(' ')));
}

void TstShareDelegate::oneLinkForSeveral_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("public") << false;
    QTest::newRow("private") << true;
}

void TstShareDelegate::oneLinkForSeveral()
{
    QFETCH(bool, isPrivate);
    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    // The empty id sits in the middle, where leaving it in would put a gap between two commas of
    // the list.
    const QStringList ids{m_fileA, QString(), m_fileB};
    if (isPrivate)
        delegate.privShareList(ids);
    else
        delegate.pubShareList(ids);
    const QString linkSignal = isPrivate ? QStringLiteral("privShareLink") : QStringLiteral("pubShareLink");
    QTRY_VERIFY_WITH_TIMEOUT(log.count(linkSignal) == 1 || log.count(QStringLiteral("requestFailure")) > 0, 10000);
    // Several files go through the same sequence as one: a single start, a single finish and one
    // link.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,finishRequest,") + linkSignal);
    QVERIFY(log.args(linkSignal).at(0).toString().contains(QStringLiteral("/s/")));

    // One request naming both files (the empty id is dropped), so one link opens both.
    const QJsonArray sent = FeatureTest::requests(m_emu, QStringLiteral("/share/set"));
    QCOMPARE(sent.size(), 1);
    // The ids keep the order in which they were given.
    QCOMPARE(lastShareForm().value(QStringLiteral("fid_list")), QStringLiteral("[%1,%2]").arg(m_fileA, m_fileB));
}

void TstShareDelegate::listFormRefusesWhatIsNotAnId()
{
    VaskShareDelegate delegate;
    SignalLog log(&delegate);
    // Nothing to share: nothing is sent and nothing reported.
    delegate.pubShareList({});
    // A list holding only an empty id counts as having nothing to share, so it is ignored and not
    // refused.
    delegate.privShareList({QString()});
    QCOMPARE(log.joined(), QString());
    // An id that would change the list the service reads fails at once.
    delegate.pubShareList({m_fileA, m_fileB + QStringLiteral("],[1")});
    // Put in unchecked, the id above would turn the list into "[A,B],[1]". Here a single trailing
    // space is enough for a refusal; the id is not trimmed.
    delegate.privShareList({QStringLiteral("12 ")});
    // Both refusals are reported before the calls return, and without startRequest because no
    // request was begun.
    QCOMPARE(log.joined(), QStringLiteral("requestFailure,requestFailure"));
    // A real share sent afterwards is the only request that arrived.
    delegate.pubShareList({m_fileB});
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("pubShareLink")) == 1, 10000);
    const QJsonArray sent = FeatureTest::requests(m_emu, QStringLiteral("/share/set"));
    // A count of one shows that neither the ignored nor the refused calls reached the service.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(lastShareForm().value(QStringLiteral("fid_list")), QStringLiteral("[%1]").arg(m_fileB));
}

// Runs the cases under a QCoreApplication, which supplies the event loop the waits need without a
// display.
QTEST_GUILESS_MAIN(TstShareDelegate)
#include "tst_sharedelegate.moc"
