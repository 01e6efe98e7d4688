// The login facade without a network: property setters, the table that turns
// the login threads' events into signals, and logout.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "service/VaskCookieJar.h"
#include "login/VaskLogin.h"
#include "service/VaskTokenProvider.h"

Q_DECLARE_METATYPE(InnerEvent::EventState)

class TstLoginFacade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void settersEmitOnlyOnChange_data();
    void settersEmitOnlyOnChange();
    void innerEventsBecomeSignals_data();
    void innerEventsBecomeSignals();
    void captchaImageAddressIsAnnouncedEveryTime();
    void otherEventTypesGoToTheBaseClass();
    void logoutClearsTheSessionAndKeepsTheInput();
};

void TstLoginFacade::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
}

// SIGNAL() yields the coded string that the text constructor of QSignalSpy expects. A bare
// signature without the macro would give a spy that is not connected.
void TstLoginFacade::settersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("userName") << QByteArray("userName") << QByteArray(SIGNAL(userNameChanged(QString)));
    QTest::newRow("passWord") << QByteArray("passWord") << QByteArray(SIGNAL(passWordChanged(QString)));
    QTest::newRow("captchaText") << QByteArray("captchaText") << QByteArray(SIGNAL(captchaTextChanged(QString)));
}

void TstLoginFacade::settersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, signal);
    VaskLogin login;
    QSignalSpy spy(&login, signal.constData());

    // Written the way QML writes it: through the property system.
    QVERIFY(login.setProperty(property.constData(), QStringLiteral("first")));
    // Writing the same value again is accepted, so setProperty returns true, but the count must
    // stay at 1.
    QVERIFY(login.setProperty(property.constData(), QStringLiteral("first")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("first"));
    QVERIFY(login.setProperty(property.constData(), QStringLiteral("second \u00e9&")));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("second \u00e9&"));
}

// Each row gives a state and text to dispatch and the one signal expected from it. A row whose
// signal has no argument must leave message as a null QString, since the test reads the argument
// whenever message is not null.
void TstLoginFacade::innerEventsBecomeSignals_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("signal");   // empty: no signal at all
    QTest::addColumn<QString>("message");     // the signal's argument, if it has one

    // The text is handed in but goes nowhere, because loginAbort has no argument.
    QTest::newRow("abort") << int(InnerEvent::LoginAbort) << QStringLiteral("Http time out")
                           << QByteArray(SIGNAL(loginAbort())) << QString();
    QTest::newRow("success") << int(InnerEvent::LoginSuccess) << QString() << QByteArray(SIGNAL(loginSuccess()))
                             << QString();
    QTest::newRow("failure") << int(InnerEvent::LoginFailure) << QStringLiteral("Try to login error code = 4")
                             << QByteArray(SIGNAL(loginFailure(QString)))
                             << QStringLiteral("Try to login error code = 4");
    // The facade here has not started a login, so there is no thread to restart and nothing is
    // emitted.
    QTest::newRow("restart without a thread") << int(InnerEvent::RestartThread) << QStringLiteral("Error code = 257")
                                              << QByteArray() << QString();
    QTest::newRow("cookie success") << int(InnerEvent::CookieLoginSuccess) << QString()
                                    << QByteArray(SIGNAL(loginByCookieSuccess())) << QString();
    QTest::newRow("cookie failure") << int(InnerEvent::CookieLoginFailure) << QStringLiteral("Can't get qzstoken")
                                    << QByteArray(SIGNAL(loginByCookieFailure(QString)))
                                    << QStringLiteral("Can't get qzstoken");
    // A time-out has no signal of its own: it reaches the interface as loginByCookieFailure, with
    // its text as the argument.
    QTest::newRow("cookie timeout") << int(InnerEvent::CookieLoginTimeout) << QStringLiteral("Http time out")
                                    << QByteArray(SIGNAL(loginByCookieFailure(QString)))
                                    << QStringLiteral("Http time out");
    // 99 is no named state of the rows above; it must be ignored, not mapped to some default
    // signal.
    QTest::newRow("unknown state") << 99 << QStringLiteral("x") << QByteArray() << QString();
}

void TstLoginFacade::innerEventsBecomeSignals()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QByteArray, signal);
    QFETCH(QString, message);

    VaskLogin login;
    // All of these are watched in each row, so a state that emits a second or wrong signal is
    // caught too. No row expects logouted or captchaImgUrlChanged.
    const QList<QByteArray> all = {SIGNAL(logouted()),
                                   SIGNAL(loginAbort()),
                                   SIGNAL(loginSuccess()),
                                   SIGNAL(loginFailure(QString)),
                                   SIGNAL(loginByCookieSuccess()),
                                   SIGNAL(loginByCookieFailure(QString)),
                                   SIGNAL(captchaImgUrlChanged(QUrl))};
    // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers.
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const QByteArray &s : all)
        spies.append(QSharedPointer<QSignalSpy>::create(&login, s.constData()));

    // Posted from another thread, as the login threads do.
    InnerStateHandler *handler = login.findChild<InnerStateHandler *>();
    // The handler is found as a child object of the facade; the test has no other access to it.
    QVERIFY(handler);
    // The lambda takes copies of the row's values, and only the handler pointer refers to
    // something shared, which outlives the thread.
    QThread *poster = QThread::create([handler, state, text] {
        handler->dispatch(static_cast<InnerEvent::EventState>(state), text);
    });
    poster->start();
    // The thread must have ended before the delete, as destroying a running QThread aborts the
    // program. It also means the event is in the queue by now.
    QVERIFY(poster->wait(5000));
    delete poster;
    // Delivers the waiting login events of this object at once, without running an event loop, so
    // the counts below are final.
    QCoreApplication::sendPostedEvents(&login, InnerEvent::innerEventType);

    for (int i = 0; i < all.size(); ++i) {
        // For a row with an empty signal name no entry matches, and all the spies must stay at 0.
        const int expected = all[i] == signal ? 1 : 0;
        QVERIFY2(spies[i]->count() == expected, all[i].constData());
        if (expected && !message.isNull())
            QCOMPARE(spies[i]->at(0).at(0).toString(), message);
    }
}

// Unlike the text properties, an unchanged address is announced again: two equal events give two
// signals.
void TstLoginFacade::captchaImageAddressIsAnnouncedEveryTime()
{
    VaskLogin login;
    QSignalSpy spy(&login, &VaskLogin::captchaImgUrlChanged);
    const QUrl image(QStringLiteral("https://127.0.0.1:1/cgi-bin/genimage?capcode"));
    // Events on the stack are fine here because event() is called directly. A posted event would
    // have to be on the heap, as the queue deletes it.
    InnerEvent first(InnerEvent::CaptchaImgUrl, image);
    InnerEvent again(InnerEvent::CaptchaImgUrl, image);
    QVERIFY(login.event(&first));
    QVERIFY(login.event(&again));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toUrl(), image);
    QCOMPARE(login.property("captchaImgUrl").toUrl(), image);
}

void TstLoginFacade::otherEventTypesGoToTheBaseClass()
{
    VaskLogin login;
    QSignalSpy abort(&login, &VaskLogin::loginAbort);
    // A type QObject does not handle comes back unhandled.
    QEvent resize(QEvent::Resize);
    // False means that neither the facade nor QObject took the event.
    QVERIFY(!login.event(&resize));
    // Another custom event (numbered after ours) is not read as a login event.
    QEvent other(QEvent::Type(QEvent::User + 1));
    login.event(&other);
    QCOMPARE(abort.count(), 0);
    // A real login event last shows that the spy works, so the count of 0 above means something.
    InnerEvent inner(InnerEvent::LoginAbort, QString());
    QVERIFY(login.event(&inner));
    QCOMPARE(abort.count(), 1);
}

void TstLoginFacade::logoutClearsTheSessionAndKeepsTheInput()
{
    // The shared jar is fetched before the file is written, so it does not yet know the new cookie
    // and needs the reload below.
    VaskCookieJar *shared = SingletonPointer<VaskCookieJar>::instance();
    {
        VaskCookieJar writer;
        writer.insertCookie(QNetworkCookie("NSID", "old-session"));
        writer.flush();
    }
    shared->reload();
    // Makes sure there is a session to lose; otherwise the empty list after logout would prove
    // nothing.
    QCOMPARE(shared->cookieList().size(), 1);
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setQzstoken(QStringLiteral("qz"));
    tokens->setUidStr(QStringLiteral("demo"));
    tokens->setToken(QStringLiteral("tk"));
    // Written to the settings as well, so that logout has a stored token to blank and not only one
    // in memory.
    tokens->flush();

    VaskLogin login;
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("demo-password"));
    QSignalSpy logouted(&login, &VaskLogin::logouted);
    login.logout();

    // Checked without waiting, so logout has to do its work and emit before it returns.
    QCOMPARE(logouted.count(), 1);
    // The cookie file is removed, not just emptied.
    QVERIFY(!QFile::exists(VaskCookieJar::defaultFilePath()));
    QVERIFY(shared->cookieList().isEmpty());
    QVERIFY(tokens->qzstoken().isEmpty());
    QVERIFY(tokens->uidStr().isEmpty());
    QVERIFY(tokens->token().isEmpty());
    // Opens the settings by name to see what logout wrote, apart from the provider's own memory.
    // The key must still exist with an empty value, which means it was overwritten and not
    // removed.
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QVERIFY(settings.contains(QStringLiteral("VASK_LIB/KEY_QZS_TOKEN")));
    QVERIFY(settings.value(QStringLiteral("VASK_LIB/KEY_QZS_TOKEN")).toString().isEmpty());
    // The typed name and password belong to the input form and not to the session, so they
    // survive.
    QCOMPARE(login.userName(), QStringLiteral("demo"));
    QCOMPARE(login.passWord(), QStringLiteral("demo-password"));
}

// No GUI is needed, but QSettings takes its names from the QCoreApplication properties and the
// facade needs an application object for its events.
QTEST_GUILESS_MAIN(TstLoginFacade)
#include "tst_login_facade.moc"
