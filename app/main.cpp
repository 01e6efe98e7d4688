#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScopedPointer>
#include <QTextStream>
#include <QUrl>

#include "app/AppLogging.h"
#include "app/ApplicationUtility.h"
#include "downloader/DLAllocatorTuning.h"
#include "app/QmlRegistration.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "login/VaskLogin.h"
#include "app/WindowSwitcher.h"

int main(int argc, char *argv[])
{
    // The one option of the program's own: answered before anything opens a
    // display, reads a setting or touches the data folder.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "ombrel " << QStringLiteral(OMBREL_VERSION) << '\n';
            return 0;
        }
    }
    // Before Qt's network thread allocates its first buffers.
    DURovevizadu::tuneAllocatorForTransfers();
    QScopedPointer<QGuiApplication> app(new QGuiApplication(argc, argv));
    Ombrel::applyDefaultLogRules();
    QGuiApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QGuiApplication::setApplicationName(QStringLiteral("Ombrel"));
    Ombrel::installTranslations(app.data());
    // Before the login facade reads the stored session: a second copy leaves
    // every file to the first.
    Ombrel::SingleInstance instance;
    switch (instance.claim()) {
    case Ombrel::SingleInstance::First:
        break;
    case Ombrel::SingleInstance::Raised:
        QTextStream(stdout) << QCoreApplication::translate(
            "main", "Ombrel already runs; its window was brought to the front.")
                            << '\n';
        return 0;
    case Ombrel::SingleInstance::AlreadyRunning: {
        const QString text = QCoreApplication::translate("main", "Ombrel already runs.");
        QTextStream(stderr) << text << '\n';
        Ombrel::notifyDesktop(text);
        return 1;
    }
    }
    QObject::connect(&instance, &Ombrel::SingleInstance::activationRequested, &Ombrel::bringWindowsToFront);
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
