// The main window, its stores, workers and question scripts in Qt Quick Test,
// with the real logic objects against the emulator.
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QtQuickTest>

#include "ApplicationUtility.h"
#include "EmulatorBridge.h"
#include "EmulatorProcess.h"
#include "QmlRegistration.h"
#include "TestHome.h"
#include "VaskLogin.h"

class MainWindowSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        TestHome::reset();

        // A small "big" file keeps the sample quick to write.
        const bool ready = m_emulator.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"),
                                             QStringLiteral("1048576"), QStringLiteral("--disk"),
                                             TestHome::scratch(QStringLiteral("disk"))});
        if (ready) {
            m_emulator.applyClientSettings();
            m_emulator.signIn(QStringLiteral("demo"));
        } else {
            qWarning("The emulator did not start: %s", qPrintable(m_emulator.errorString()));
        }
        m_bridge.reset(new EmulatorBridge(&m_emulator, ready));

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
        engine->rootContext()->setContextProperty(QStringLiteral("Emulator"), m_bridge.data());
    }

    void cleanupTestCase()
    {
        m_emulator.stop();
    }

private:
    EmulatorProcess m_emulator;
    QScopedPointer<EmulatorBridge> m_bridge;
    QScopedPointer<VaskLogin> m_login;
    QScopedPointer<ApplicationUtility> m_utility;
    QObject *m_diskEvent = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_main, MainWindowSetup)

#include "tst_qml_main.moc"
