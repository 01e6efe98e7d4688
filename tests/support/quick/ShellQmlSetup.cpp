/*
 * Prepares the process before QML tests run, then hands the prepared objects to the engine as
 * context properties. applicationAvailable() must run first, because qmlEngineAvailable()
 * publishes the pointers it fills in. The emulator runs until cleanupTestCase() stops it.
 */
#include "tests/support/quick/ShellQmlSetup.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

#include "app/ApplicationUtility.h"
#include "app/QmlRegistration.h"
#include "tests/support/ShortTimings.h"
#include "tests/support/TestHome.h"
#include "login/VaskLogin.h"

ShellQmlSetup::ShellQmlSetup(qint64 sampleBigSize, const QString &bridgeName)
    : m_sampleBigSize(sampleBigSize)
    , m_bridgeName(bridgeName)
{
}

// Out of line, where the scoped pointers' types are complete.
ShellQmlSetup::~ShellQmlSetup() = default;

void ShellQmlSetup::applicationAvailable()
{
    // Qt derives default settings and data locations from these names, so they are set before the
    // home is reset.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // Benchmarks measure the program as it is, with its own time-outs.
    if (qEnvironmentVariableIsEmpty("OMBREL_PROGRAM_TIMINGS"))
        ShortTimings::apply();

    const bool ready = m_emulator.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"),
                                         QString::number(m_sampleBigSize), QStringLiteral("--disk"),
                                         TestHome::scratch(QStringLiteral("disk"))});
    // A failed start does not abort the setup: the bridge is still created and carries the failure
    // to QML through its ready flag.
    if (ready) {
        m_emulator.applyClientSettings();
        m_emulator.signIn(QStringLiteral("demo"));
    } else {
        qWarning("The emulator did not start: %s", qPrintable(m_emulator.errorString()));
    }
    // m_emulator is declared before m_bridge, so it is destroyed later and the bridge's pointer
    // stays valid.
    m_bridge.reset(createBridge(&m_emulator, ready));

    Ombrel::initInterface();
    m_login.reset(new VaskLogin(nullptr));
    m_utility.reset(new ApplicationUtility(nullptr));
    Ombrel::registerTypes();
    m_diskEvent = Ombrel::registerEventHub();
}

void ShellQmlSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    Ombrel::configureEngine(engine);
    // Context properties do not transfer ownership, so this setup must outlive the engine's use of
    // these objects.
    engine->rootContext()->setContextProperty(QStringLiteral("LoginProvider"), m_login.data());
    engine->rootContext()->setContextProperty(QStringLiteral("AppUtility"), m_utility.data());
    engine->rootContext()->setContextProperty(QStringLiteral("DiskEvent"), m_diskEvent);
    engine->rootContext()->setContextProperty(m_bridgeName, m_bridge.data());
}

void ShellQmlSetup::cleanupTestCase()
{
    m_emulator.stop();
}
