#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScopedPointer>
#include <QUrl>

#include "AppLogging.h"
#include "ApplicationUtility.h"
#include "DLAllocatorTuning.h"
#include "QmlRegistration.h"
#include "VaskLogin.h"
#include "WindowSwitcher.h"

int main(int argc, char *argv[])
{
    // Before Qt's network thread allocates its first buffers.
    DURovevizadu::tuneAllocatorForTransfers();
    QScopedPointer<QGuiApplication> app(new QGuiApplication(argc, argv));
    Ombrel::applyDefaultLogRules();
    QGuiApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QGuiApplication::setApplicationName(QStringLiteral("Ombrel"));
    // Creating the facade creates the token store, which reads the stored session.
    QScopedPointer<VaskLogin> login(new VaskLogin(nullptr));
    Ombrel::initInterface();

    QScopedPointer<ApplicationUtility> utility(new ApplicationUtility(nullptr));

    Ombrel::registerTypes();
    QObject *diskEvent = Ombrel::registerEventHub();

    QScopedPointer<QQmlApplicationEngine> engine(new QQmlApplicationEngine(nullptr));
    Ombrel::configureEngine(engine.data());
    engine->rootContext()->setContextProperty(QStringLiteral("LoginProvider"), login.data());
    engine->rootContext()->setContextProperty(QStringLiteral("AppUtility"), utility.data());
    engine->rootContext()->setContextProperty(QStringLiteral("DiskEvent"), diskEvent);

    Ombrel::connectWindowSwitching(login.data(), engine.data());
    Ombrel::showFirstWindow(engine.data());
    const int code = app->exec();

    engine.reset();
    utility.reset();
    login.reset();
    app.reset();
    return code;
}
