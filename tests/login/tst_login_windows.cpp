// The switch between the login window and the main window on the facade's signals.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QWindow>
#include <QtTest>

#include "tests/support/TestHome.h"
#include "login/VaskLogin.h"
#include "app/WindowSwitcher.h"

// Drives a VaskLogin with posted InnerEvents or a direct logout() and checks which windows
// Ombrel::connectWindowSwitching brings up in reaction. Both window tests build their own
// VaskLogin and engine, wire the switching, load the login document and connect their own recorder
// last. Slots on a direct connection run in the order they were connected, so the recorder sees
// what the switcher has left behind. The two document URLs are filled once in initTestCase and
// shared by the tests.
class TstLoginWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void successOpensTheMainWindowBeforeDocumentsReact_data();
    void successOpensTheMainWindowBeforeDocumentsReact();
    void logoutCreatesALoginWindowOnTheForm();

private:
    static int windowsNamed(const QString &name);
    QString m_loginDocument;
    QString m_mainDocument;
};

void TstLoginWindows::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    m_loginDocument = QUrl::fromLocalFile(QFINDTESTDATA("windows/LoginWindow.qml")).toString();
    m_mainDocument = QUrl::fromLocalFile(QFINDTESTDATA("windows/MainWindow.qml")).toString();
    // QFINDTESTDATA gives an empty string for a file it cannot find, and the URL made from it
    // stays empty, so a missing document ends the run here.
    QVERIFY(!m_loginDocument.isEmpty() && !m_mainDocument.isEmpty());
}

// Looks at the top-level windows of the whole process, not at one engine's root objects, so
// callers compare against a count taken earlier.
int TstLoginWindows::windowsNamed(const QString &name)
{
    int count = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        count += window->objectName() == name ? 1 : 0;
    return count;
}

void TstLoginWindows::successOpensTheMainWindowBeforeDocumentsReact_data()
{
    // The state travels as a plain int, which needs no metatype registration, and is cast back
    // when the event is built.
    QTest::addColumn<int>("state");
    QTest::newRow("password login") << int(InnerEvent::LoginSuccess);
    QTest::newRow("cookie login") << int(InnerEvent::CookieLoginSuccess);
}

void TstLoginWindows::successOpensTheMainWindowBeforeDocumentsReact()
{
    QFETCH(int, state);
    VaskLogin login;
    QQmlApplicationEngine engine;
    Ombrel::connectWindowSwitching(&login, &engine, m_loginDocument, m_mainDocument);
    engine.load(QUrl(m_loginDocument));
    QCOMPARE(engine.rootObjects().size(), 1);

    // A document's own handler (the login window closing itself) connects later
    // and must find the main window already there.
    int rootsSeenByDocument = -1;
    // The counter stays at -1 if neither signal fires, so the last comparison also proves that
    // this slot ran.
    auto record = [&] { rootsSeenByDocument = engine.rootObjects().size(); };
    connect(&login, &VaskLogin::loginSuccess, this, record);
    connect(&login, &VaskLogin::loginByCookieSuccess, this, record);

    // The event queue takes ownership of the event. Nothing happens until the event loop runs,
    // which the QTRY_COMPARE below does while it waits.
    QCoreApplication::postEvent(&login, new InnerEvent(static_cast<InnerEvent::EventState>(state), QString()));
    QTRY_COMPARE(engine.rootObjects().size(), 2);
    QCOMPARE(engine.rootObjects().at(1)->objectName(), QStringLiteral("mainWindow"));
    QCOMPARE(rootsSeenByDocument, 2);
}

void TstLoginWindows::logoutCreatesALoginWindowOnTheForm()
{
    VaskLogin login;
    QQmlApplicationEngine engine;
    Ombrel::connectWindowSwitching(&login, &engine, m_loginDocument, m_mainDocument);
    engine.load(QUrl(m_loginDocument));
    // value(0) gives null when the document failed to load, where at(0) would assert.
    QObject *first = engine.rootObjects().value(0);
    QVERIFY(first);
    QCOMPARE(first->property("stAtCompletion").toString(), QStringLiteral("ShowProgressView"));

    const int before = windowsNamed(QStringLiteral("loginWindow"));
    int loginWindowsSeenByDocument = -1;
    connect(&login, &VaskLogin::logouted, this,
            [&] { loginWindowsSeenByDocument = windowsNamed(QStringLiteral("loginWindow")); });
    login.logout();

    // Plain comparisons without a wait: the window must exist by the time logout() returns.
    QCOMPARE(windowsNamed(QStringLiteral("loginWindow")), before + 1);
    QCOMPARE(loginWindowsSeenByDocument, before + 1);
    QWindow *created = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("loginWindow") && window != first)
            created = window;
    }
    QVERIFY(created);
    // Set before completion: the new window starts on the form and tries no cookies.
    QCOMPARE(created->property("stAtCompletion").toString(), QStringLiteral("ShowLoginView"));
    // Removes the extra window from the process-wide list while the engine, declared earlier on
    // the stack, is still alive.
    delete created;
}

QTEST_MAIN(TstLoginWindows)
#include "tst_login_windows.moc"
