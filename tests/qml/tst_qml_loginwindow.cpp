// The login window driven as a user would, against the service emulator: clicks
// on the action button, typing into the fields, the captcha round, failures,
// and the window that appears after a logout.
//
// With OMBREL_SCREENSHOT_DIR set (scripts/screenshots.sh, under Xvfb) the
// windows are also saved as pictures at each step.

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "resources/OmbrelResources.h"
#include "platform/PlatformKits.h"
#include "tests/support/TestHome.h"
#include "login/VaskLogin.h"
#include "app/WindowSwitcher.h"

namespace {

// Upper limit for waits on a login result. The QTRY macros stop waiting as soon as the condition
// holds, so the size costs time only in a failing run. It must stay well above the 3000 ms delay
// that cookieFailureThenSignIn puts on the home page.
constexpr int kLoginTimeoutMs = 20000;

// Depth-first search that returns the first object with the name, or null if there is none or root
// is null. It follows both visual children and QObject children, because a QML item's visual
// parent and its owner can differ: an item made by a loader or a delegate may be reachable through
// only one of the two trees. An object in both may be visited twice, which costs time but does not
// change the result.
QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        const auto childItems = item->childItems();
        for (QQuickItem *child : childItems) {
            if (QObject *found = findNamed(child, name))
                return found;
        }
    }
    // A window is not an item itself; its visual tree hangs from the content item.
    if (auto *window = qobject_cast<QQuickWindow *>(root)) {
        if (QObject *found = findNamed(window->contentItem(), name))
            return found;
    }
    const auto children = root->children();
    for (QObject *child : children) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The emulator process serves the whole run, while the login object, the engine and the windows
// are made anew for each case and each data row. Cases therefore do not depend on their order.
class TstLoginWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cookieFailureThenSignIn();
    void passwordLogin_data();
    void passwordLogin();
    void logoutStartsOnForm();
    // What a first-time user meets: typing straight into the form, a stored
    // session the service refuses, a captcha answer it rejects.
    void firstStartTypesIntoTheForm();
    void failedStoredSessionThenBack();
    void rejectedCaptchaSaysSo();

private:
    QQuickWindow *loginWindow() const;
    // Look items up again after a change of view instead of keeping the pointer: the form's fields
    // are destroyed and rebuilt when the window switches between its views.
    QQuickItem *item(QQuickWindow *window, const QString &name) const;
    bool click(QQuickWindow *window, const QString &name);
    bool typeInto(QQuickWindow *window, const QString &name, const QString &text, bool replace = false);
    // The window must not be null. A window without the property gives an empty string, which
    // matches none of the expected states.
    QString state(QQuickWindow *window) const { return window->property("st").toString(); }
    void shoot(QQuickWindow *window, const QString &name);
    bool mainWindowShown() const;
    void startWindow();

    EmulatorProcess m_emulator;
    // The QML side holds a plain pointer to the login object, so the engine has to go first;
    // cleanup() does this explicitly, as the members' own destruction order would be the reverse.
    QScopedPointer<QQmlApplicationEngine> m_engine;
    QScopedPointer<VaskLogin> m_login;
    // Empty means that no pictures are taken.
    QString m_shotDir;
};

void TstLoginWindow::initTestCase()
{
    // QSettings builds its default location from these two names, so they are set before anything
    // reads or writes settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    initOmbrelResources();
    registerPlatformKits();
    // A failure here makes Qt Test skip all the cases, since none can run without the service.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.errorString()));
    m_shotDir = qEnvironmentVariable("OMBREL_SCREENSHOT_DIR");
    if (!m_shotDir.isEmpty())
        QDir().mkpath(m_shotDir);
}

void TstLoginWindow::init()
{
    // Every case starts like a first start: no cookie file, no tokens.
    TestHome::reset();
    // The home has just been reset, so the client settings are written again for each case, before
    // the login object is created.
    m_emulator.applyClientSettings();
    // Keeps a fault set by one case, such as the delayed home page, from reaching the next.
    m_emulator.control(QStringLiteral("/_emulator/reset"));
    m_login.reset(new VaskLogin(nullptr));
    m_login->logout(); // empties the process-wide jar and token store; nothing listens yet
    m_engine.reset(new QQmlApplicationEngine);
    m_engine->addImportPath(QStringLiteral("qrc:///"));
    // Must be set before the document is loaded, since its bindings look the name up while the
    // window is created. The engine does not take ownership; m_login keeps it.
    m_engine->rootContext()->setContextProperty(QStringLiteral("LoginProvider"), m_login.data());
    Ombrel::connectWindowSwitching(
        m_login.data(), m_engine.data(), QStringLiteral("qrc:/Login/main.qml"),
        QUrl::fromLocalFile(QStringLiteral(OMBREL_QML_TEST_DATA "/MainWindowStandIn.qml")).toString());
}

void TstLoginWindow::cleanup()
{
    // Destroys the windows while the login object they are bound to still exists.
    m_engine.reset();
    m_login.reset();
}

// Loads the login document directly, so the window tries the stored cookies at once. Without any
// it ends in the error view, which cookieFailureThenSignIn and passwordLogin build on.
// Ombrel::showFirstWindow(), used by the later cases, goes straight to the form when there is no
// cookie file.
void TstLoginWindow::startWindow()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/Login/main.qml")));
    QVERIFY(loginWindow());
    QVERIFY(QTest::qWaitForWindowExposed(loginWindow()));
}

QQuickWindow *TstLoginWindow::loginWindow() const
{
    // The newest visible window with the login window's state property; a
    // window created after a logout is not among the engine's loaded roots.
    const auto windows = QGuiApplication::topLevelWindows();
    // Asking for a property that a window does not have gives an invalid QVariant, so other kinds
    // of window are passed over. The visibility test skips a login window that closed after a
    // sign-in, so that the one opened by a logout is found.
    for (int i = windows.size() - 1; i >= 0; --i) {
        if (windows.at(i)->property("st").isValid() && windows.at(i)->isVisible())
            return qobject_cast<QQuickWindow *>(windows.at(i));
    }
    // With no visible match, fall back to the engine's own roots, newest first, even if hidden.
    // The result is null only if neither search finds one.
    const auto roots = m_engine->rootObjects();
    for (int i = roots.size() - 1; i >= 0; --i) {
        if (roots.at(i)->property("st").isValid())
            return qobject_cast<QQuickWindow *>(roots.at(i));
    }
    return nullptr;
}

QQuickItem *TstLoginWindow::item(QQuickWindow *window, const QString &name) const
{
    return qobject_cast<QQuickItem *>(findNamed(window, name));
}

// Sends a real mouse click to the middle of the item, and returns false without sending anything
// if the item is missing, hidden or disabled. For an 80 x 30 item at (100, 40) in the scene the
// click lands on (140, 55). Mapping through the scene takes in the position and rotation of the
// item and its parents, which matters for the action button, turned by 180 degrees in the error
// view.
bool TstLoginWindow::click(QQuickWindow *window, const QString &name)
{
    QQuickItem *target = item(window, name);
    if (!target || !target->isVisible() || !target->isEnabled())
        return false;
    const QPoint point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

// Focuses the field by clicking it, then sends one key click per character. With replace set,
// Ctrl+A first selects the old text so that the first key overwrites it; otherwise the text is
// added at the cursor. False means that the window did not become active or the field could not be
// clicked, and nothing was typed.
bool TstLoginWindow::typeInto(QQuickWindow *window, const QString &name, const QString &text, bool replace)
{
    // Keys go to the focused window only.
    if (!window->isActive()) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    if (!click(window, name))
        return false;
    if (replace)
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    // QTest::keyClick takes a single char, so the text must stay within plain ASCII to arrive as
    // written.
    const QByteArray keys = text.toLatin1();
    for (char key : keys)
        QTest::keyClick(window, key);
    return true;
}

// Searches all of the application's windows and requires visibility, because a main window that
// was hidden by a logout may still exist.
bool TstLoginWindow::mainWindowShown() const
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("mainWindowStandIn") && window->isVisible())
            return true;
    }
    return false;
}

// Without a picture directory this returns at once, so ordinary runs do not pay for the wait. With
// one, each call adds at least 700 ms; the progress picture still fits within the 3000 ms for
// which the home page is held back.
void TstLoginWindow::shoot(QQuickWindow *window, const QString &name)
{
    if (m_shotDir.isEmpty())
        return;
    QTest::mouseMove(window, QPoint(4, 4)); // no hover tooltip in the picture
    QTest::qWait(700); // let ripples, fades and the spinner settle into a typical frame
    const QImage image = window->grabWindow();
    QVERIFY2(!image.isNull(), qPrintable(name));
    QVERIFY(image.save(m_shotDir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TstLoginWindow::cookieFailureThenSignIn()
{
    // Hold the home page back so the progress view stays long enough to be seen.
    m_emulator.control(QStringLiteral("/_emulator/fault?path=/disk/home&mode=latency&ms=3000"));
    // Created before the window, because loading the document starts the cookie login and a spy
    // counts only what is emitted after its creation.
    QSignalSpy cookieFailure(m_login.data(), &VaskLogin::loginByCookieFailure);
    startWindow();
    QQuickWindow *window = loginWindow();

    QCOMPARE(state(window), QStringLiteral("ShowProgressView"));
    QCOMPARE(item(window, QStringLiteral("progressView"))->opacity(), 1.0);
    QCOMPARE(item(window, QStringLiteral("loginActionButton"))->property("text").toString(), QStringLiteral("Back"));
    shoot(window, QStringLiteral("login-progress"));

    // No stored cookies: the cookie login fails and the error view says why.
    QTRY_COMPARE_WITH_TIMEOUT(cookieFailure.count(), 1, kLoginTimeoutMs);
    // The first argument of the first emission: the text that the error view has to show
    // unchanged.
    const QString message = cookieFailure.first().first().toString();
    QVERIFY(!message.isEmpty());
    QCOMPARE(state(window), QStringLiteral("ShowErrorView"));
    // The state has already switched, but the view's items may be created a little later, so their
    // arrival is waited for.
    QTRY_VERIFY(item(window, QStringLiteral("errorMessage")));
    QCOMPARE(item(window, QStringLiteral("errorTitle"))->property("text").toString(), QStringLiteral("LOGIN FAILURE"));
    QCOMPARE(item(window, QStringLiteral("errorMessage"))->property("text").toString(), message);
    QCOMPARE(item(window, QStringLiteral("progressView"))->opacity(), 0.0);
    // The button turns with an animation, so the final angle is waited for rather than read once.
    QTRY_COMPARE(item(window, QStringLiteral("loginActionButton"))->rotation(), 180.0);
    shoot(window, QStringLiteral("login-error-cookie"));

    // "Back" leads to the form.
    QVERIFY(click(window, QStringLiteral("loginActionButton")));
    QCOMPARE(state(window), QStringLiteral("ShowLoginView"));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField")));
    QCOMPARE(item(window, QStringLiteral("loginActionButton"))->property("text").toString(), QStringLiteral("Login"));
    // The row exists in the form from the start and is merely hidden until the service asks for a
    // captcha.
    QVERIFY(!item(window, QStringLiteral("captchaRow"))->isVisible());

    QVERIFY(typeInto(window, QStringLiteral("userNameField"), QStringLiteral("demo")));
    QVERIFY(typeInto(window, QStringLiteral("passwordField"), QStringLiteral("demo-password")));
    // Typing alone must reach the login object, before any button is pressed. The window keeps its
    // own copy of the password too, from which a rebuilt form is filled.
    QCOMPARE(m_login->userName(), QStringLiteral("demo"));
    QCOMPARE(m_login->passWord(), QStringLiteral("demo-password"));
    QCOMPARE(window->property("password").toString(), QStringLiteral("demo-password"));
    shoot(window, QStringLiteral("login-form"));

    QSignalSpy success(m_login.data(), &VaskLogin::loginSuccess);
    QVERIFY(click(window, QStringLiteral("loginActionButton")));
    QCOMPARE(state(window), QStringLiteral("ShowProgressView"));

    // Success: the main window document is shown and the login window closes.
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, kLoginTimeoutMs);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(mainWindowShown());
}

// The captcha column says whether the service asks for one after the first attempt, and succeeds
// says how the whole login ends. A captcha round counts as neither success nor failure.
void TstLoginWindow::passwordLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("captcha");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("plain account") << "demo" << "demo-password" << false << true;
    QTest::newRow("account with captcha") << "captcha" << "captcha-password" << true << true;
    QTest::newRow("wrong password") << "demo" << "not-the-password" << false << false;
}

void TstLoginWindow::passwordLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, captcha);
    QFETCH(bool, succeeds);

    startWindow();
    QQuickWindow *window = loginWindow();
    // With no stored cookies the automatic attempt fails first, so each row reaches the form
    // through the error view's "Back" button.
    QTRY_COMPARE_WITH_TIMEOUT(state(window), QStringLiteral("ShowErrorView"), kLoginTimeoutMs);
    QVERIFY(click(window, QStringLiteral("loginActionButton")));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField")));

    QVERIFY(typeInto(window, QStringLiteral("userNameField"), user));
    QVERIFY(typeInto(window, QStringLiteral("passwordField"), password));

    // All three spies are in place before the click, so that no quick reply is missed.
    QSignalSpy success(m_login.data(), &VaskLogin::loginSuccess);
    QSignalSpy failure(m_login.data(), &VaskLogin::loginFailure);
    QSignalSpy captchaShown(m_login.data(), &VaskLogin::captchaImgUrlChanged);
    QVERIFY(click(window, QStringLiteral("loginActionButton")));

    if (captcha) {
        // The service asks for a captcha: the form comes back with its row.
        QTRY_COMPARE_WITH_TIMEOUT(captchaShown.count(), 1, kLoginTimeoutMs);
        QCOMPARE(state(window), QStringLiteral("ShowLoginView"));
        // Looked up on every poll because the form is being rebuilt; the first half guards the
        // second against a null item.
        QTRY_VERIFY(item(window, QStringLiteral("captchaRow")) && item(window, QStringLiteral("captchaRow"))->isVisible());
        QQuickItem *image = item(window, QStringLiteral("captchaImage"));
        QCOMPARE(image->property("source").toUrl(), m_login->captchaImgUrl());
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(item(window, QStringLiteral("captchaField"))->property("text").toString(), QString());
        // The fields were made anew from what the window kept.
        QCOMPARE(item(window, QStringLiteral("userNameField"))->property("text").toString(), user);
        shoot(window, QStringLiteral("login-form-captcha"));

        // The whole query of the picture's address is the captcha code, without a key. It is taken
        // fully encoded and decoded exactly once, then encoded again as the value of the
        // emulator's code parameter. A query of "a%2Bb" gives the code "a+b", which is sent as
        // "code=a%2Bb"; unencoded, the plus could be read as a space.
        const QString code = QUrl::fromPercentEncoding(m_login->captchaImgUrl().query(QUrl::FullyEncoded).toUtf8());
        const QString answer = QString::fromUtf8(
            m_emulator.control(QStringLiteral("/_emulator/captcha-answer?code=") + QString::fromUtf8(QUrl::toPercentEncoding(code))));
        QVERIFY2(!answer.isEmpty(), qPrintable(code));
        QVERIFY(typeInto(window, QStringLiteral("captchaField"), answer, true));
        QVERIFY(click(window, QStringLiteral("loginActionButton")));
    }

    if (succeeds) {
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, kLoginTimeoutMs);
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(mainWindowShown());
        // Also proves that the captcha round was not reported as a failed login.
        QCOMPARE(failure.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(failure.count(), 1, kLoginTimeoutMs);
        const QString message = failure.first().first().toString();
        QVERIFY(!message.isEmpty());
        QCOMPARE(state(window), QStringLiteral("ShowErrorView"));
        QTRY_VERIFY(item(window, QStringLiteral("errorMessage")));
        QCOMPARE(item(window, QStringLiteral("errorTitle"))->property("text").toString(), QStringLiteral("LOGIN FAILURE"));
        QCOMPARE(item(window, QStringLiteral("errorMessage"))->property("text").toString(), message);
        QVERIFY(window->isVisible());
        shoot(window, QStringLiteral("login-error"));
        // "Back" keeps what was typed.
        QVERIFY(click(window, QStringLiteral("loginActionButton")));
        QTRY_VERIFY(item(window, QStringLiteral("userNameField")));
        QCOMPARE(item(window, QStringLiteral("userNameField"))->property("text").toString(), user);
    }
}

void TstLoginWindow::logoutStartsOnForm()
{
    // Has to come before the window opens, since the stored session is tried as soon as the
    // document loads.
    m_emulator.signIn(QStringLiteral("demo"));
    QSignalSpy cookieSuccess(m_login.data(), &VaskLogin::loginByCookieSuccess);
    startWindow();
    QQuickWindow *first = loginWindow();
    // Stored cookies: the window resumes the session by itself.
    QTRY_COMPARE_WITH_TIMEOUT(cookieSuccess.count(), 1, kLoginTimeoutMs);
    QTRY_VERIFY(!first->isVisible());
    QVERIFY(mainWindowShown());

    // Forgets the requests of the first sign-in, so that the check at the end sees only what was
    // sent after the logout.
    m_emulator.control(QStringLiteral("/_emulator/requests/clear"));
    QSignalSpy cookieFailure(m_login.data(), &VaskLogin::loginByCookieFailure);
    m_login->logout();

    // No waiting in between: the logout has to replace the main window with a new login window
    // before it returns.
    QQuickWindow *second = loginWindow();
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(!mainWindowShown());
    QCOMPARE(state(second), QStringLiteral("ShowLoginView"));
    QTRY_VERIFY(item(second, QStringLiteral("userNameField")));
    QCOMPARE(item(second, QStringLiteral("progressView"))->opacity(), 0.0);
    // ... and does not try the (now cleared) cookies.
    QTest::qWait(500);
    // Still the one success from the first window. The wait above gives an unwanted attempt time
    // to show up before its absence is checked.
    QCOMPARE(cookieSuccess.count(), 1);
    QCOMPARE(cookieFailure.count(), 0);
    // The emulator answers with a JSON array of the logged requests, so an empty array means that
    // the home page was not fetched again.
    QCOMPARE(m_emulator.control(QStringLiteral("/_emulator/requests?path=/disk/home")).trimmed(), QByteArray("[]"));
}

// Unlike typeInto(), this does not click first: the keys go to whichever item has the focus, so
// the caller also tests that the window put the focus in the right place.
static bool typeKeys(QQuickWindow *window, const QString &text)
{
    if (!window->isActive()) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    const QByteArray keys = text.toLatin1();
    for (char key : keys)
        QTest::keyClick(window, key);
    return true;
}

void TstLoginWindow::firstStartTypesIntoTheForm()
{
    // No cookie file: the form at once, no failure view, and typing reaches
    // the user name without a click; Tab, then Enter in the password signs in.
    QObject *created = Ombrel::showFirstWindow(m_engine.data());
    QVERIFY(created);
    QQuickWindow *window = loginWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(state(window), QStringLiteral("ShowLoginView"));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField")));
    // Here the error view must not exist at all, not just be hidden.
    QVERIFY(!item(window, QStringLiteral("errorView")));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField"))->hasActiveFocus());

    QVERIFY(typeKeys(window, QStringLiteral("demo")));
    QCOMPARE(m_login->userName(), QStringLiteral("demo"));
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(item(window, QStringLiteral("passwordField"))->hasActiveFocus());
    QVERIFY(typeKeys(window, QStringLiteral("demo-password")));
    QCOMPARE(m_login->passWord(), QStringLiteral("demo-password"));
    // Tab order: user name, password, then the sign-in button (no captcha asked).
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(item(window, QStringLiteral("loginActionButton"))->hasActiveFocus());
    // One step back and forth again checks that the order holds in both directions, and leaves the
    // focus on the button for the Enter key below.
    QTest::keyClick(window, Qt::Key_Backtab);
    QTRY_VERIFY(item(window, QStringLiteral("passwordField"))->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(item(window, QStringLiteral("loginActionButton"))->hasActiveFocus());

    // Enter on the focused sign-in button signs in.
    QSignalSpy success(m_login.data(), &VaskLogin::loginSuccess);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, kLoginTimeoutMs);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(mainWindowShown());
}

void TstLoginWindow::failedStoredSessionThenBack()
{
    // A stored session the service no longer accepts still says why.
    m_emulator.signIn(QStringLiteral("demo"));
    // The sign-in above stores a session first; the fault then ends it when the window asks for
    // the home page. Both must be set up before the window opens.
    m_emulator.control(QStringLiteral("/_emulator/fault?path=/disk/home&mode=expire-session"));
    QSignalSpy cookieFailure(m_login.data(), &VaskLogin::loginByCookieFailure);
    // With a stored session the first window starts with the cookie login instead of the form.
    QVERIFY(Ombrel::showFirstWindow(m_engine.data()));
    QQuickWindow *window = loginWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(cookieFailure.count(), 1, kLoginTimeoutMs);
    QCOMPARE(state(window), QStringLiteral("ShowErrorView"));
    QTRY_VERIFY(item(window, QStringLiteral("errorTitle")));
    QCOMPARE(item(window, QStringLiteral("errorTitle"))->property("text").toString(), QStringLiteral("LOGIN FAILURE"));

    // "Back": the form, and typing reaches the user name at once.
    QVERIFY(click(window, QStringLiteral("loginActionButton")));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField")));
    // The focus must arrive without a click on the field, as the keys below are sent to the window
    // only.
    QTRY_VERIFY(item(window, QStringLiteral("userNameField"))->hasActiveFocus());
    QVERIFY(typeKeys(window, QStringLiteral("demo")));
    QCOMPARE(m_login->userName(), QStringLiteral("demo"));
}

void TstLoginWindow::rejectedCaptchaSaysSo()
{
    QVERIFY(Ombrel::showFirstWindow(m_engine.data()));
    QQuickWindow *window = loginWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(item(window, QStringLiteral("userNameField")));
    QVERIFY(typeInto(window, QStringLiteral("userNameField"), QStringLiteral("captcha")));
    QVERIFY(typeInto(window, QStringLiteral("passwordField"), QStringLiteral("captcha-password")));
    QSignalSpy captchaShown(m_login.data(), &VaskLogin::captchaImgUrlChanged);
    // Enter in the password field submits the form, without the button being used.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(captchaShown.count(), 1, kLoginTimeoutMs);
    QTRY_VERIFY(item(window, QStringLiteral("captchaField")) && item(window, QStringLiteral("captchaRow"))->isVisible());
    // Empty, with the hint; the rest is filled in, so the answer has the focus.
    QQuickItem *captcha = item(window, QStringLiteral("captchaField"));
    QCOMPARE(captcha->property("text").toString(), QString());
    QCOMPARE(captcha->property("placeholderText").toString(), QStringLiteral("captcha"));
    // Guards the layout: next to the picture the field must keep enough room to type in. A failure
    // prints the actual width.
    QVERIFY2(captcha->width() >= 100, qPrintable(QString::number(captcha->width())));
    QTRY_VERIFY(captcha->hasActiveFocus());
    // Being asked for a captcha the first time is not a rejection, so the label is present but
    // hidden.
    QVERIFY(!item(window, QStringLiteral("captchaRejectedLabel"))->isVisible());

    // A wrong answer: a new picture, and the form says the answer was wrong.
    QVERIFY(typeKeys(window, QStringLiteral("wrong")));
    QTest::keyClick(window, Qt::Key_Return);
    // The count goes from 1 to 2 because the rejected answer brings a picture with a new address.
    QTRY_COMPARE_WITH_TIMEOUT(captchaShown.count(), 2, kLoginTimeoutMs);
    // The label is looked up afresh, as the form may have been rebuilt for the new picture; the
    // captcha pointer from the first round is not used past this point.
    QTRY_VERIFY(item(window, QStringLiteral("captchaRejectedLabel"))
                && item(window, QStringLiteral("captchaRejectedLabel"))->isVisible());
    shoot(window, QStringLiteral("login-captcha-rejected"));
}

// This macro creates an application with GUI support, which the windows need. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstLoginWindow)
#include "tst_qml_loginwindow.moc"
