// The transfers page and the search, share and preview views in Qt Quick Test,
// driven through the real main window, stores and logic objects against the
// emulator.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QtQuickTest>

#include "ApplicationUtility.h"
#include "EmulatorProcess.h"
#include "QmlRegistration.h"
#include "TestHome.h"
#include "VaskLogin.h"
#include "ViewsBridge.h"

class ViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        TestHome::reset();

        // Large enough that a throttled download is watched for a few seconds.
        const bool ready = m_emulator.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"),
                                             QString::number(8 * 1024 * 1024), QStringLiteral("--disk"),
                                             TestHome::scratch(QStringLiteral("disk"))});
        if (ready) {
            m_emulator.applyClientSettings();
            m_emulator.signIn(QStringLiteral("demo"));
        } else {
            qWarning("The emulator did not start: %s", qPrintable(m_emulator.errorString()));
        }
        m_bridge.reset(new ViewsBridge(&m_emulator, ready));
        // The video player page goes to the "browser" of the test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), m_bridge.data(), "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), m_bridge.data(), "openUrl");

        Ombrel::initInterface();
        m_login.reset(new VaskLogin(nullptr));
        m_utility.reset(new ApplicationUtility(nullptr));
        Ombrel::registerTypes();
        m_diskEvent = Ombrel::registerEventHub();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Ombrel::configureEngine(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("LoginProvider"), m_login.data());
        engine->rootContext()->setContextProperty(QStringLiteral("AppUtility"), m_utility.data());
        engine->rootContext()->setContextProperty(QStringLiteral("DiskEvent"), m_diskEvent);
        engine->rootContext()->setContextProperty(QStringLiteral("Bridge"), m_bridge.data());
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        m_emulator.stop();
    }

private:
    EmulatorProcess m_emulator;
    QScopedPointer<ViewsBridge> m_bridge;
    QScopedPointer<VaskLogin> m_login;
    QScopedPointer<ApplicationUtility> m_utility;
    QObject *m_diskEvent = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_views, ViewsSetup)

#include "tst_qml_views.moc"
