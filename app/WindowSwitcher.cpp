/*
 * Opens the login and main windows and moves the program between them. At start the cookie file
 * decides the route: with a cookie in it the engine loads the login document itself, without one
 * the window is built by hand so that its state can be set first. After that the login object's
 * signals take over: either success signal loads the main document, and logouted builds a new
 * login form.
 */
#include "app/WindowSwitcher.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QUrl>

#include "app/AppLogging.h"
#include "service/VaskCookieJar.h"
#include "login/VaskLogin.h"

namespace Ombrel {

QObject *createLoginForm(QQmlApplicationEngine *engine, const QString &loginDocument)
{
    QQmlComponent component(engine, QUrl(loginDocument));
    QObject *window = component.beginCreate(engine->rootContext());
    if (!window) {
        qCWarning(lcApp) << Q_FUNC_INFO << "Can't create the login window" << component.errorString();
        return nullptr;
    }
    // Must come before completeCreate(), which runs the document's Component.onCompleted handlers:
    // they already see this state.
    window->setProperty("st", QStringLiteral("ShowLoginView"));
    component.completeCreate();
    return window;
}

bool hasStoredSession()
{
    // An instance of its own reads the file as it is now; the process-wide jar
    // keeps what it holds.
    const VaskCookieJar jar;
    return !jar.cookieList().isEmpty();
}

QObject *showFirstWindow(QQmlApplicationEngine *engine, const QString &loginDocument)
{
    if (!hasStoredSession()) {
        QObject *window = createLoginForm(engine, loginDocument);
        // Gone with the engine, like the documents the engine loads itself.
        if (window)
            window->setParent(engine);
        return window;
    }
    engine->load(QUrl(loginDocument));
    const auto roots = engine->rootObjects();
    // load() returns nothing, so the new window is taken from the end of the engine's root list,
    // which stays empty when the document fails to load.
    return roots.isEmpty() ? nullptr : roots.last();
}

void connectWindowSwitching(VaskLogin *login, QQmlApplicationEngine *engine, const QString &loginDocument,
                            const QString &mainDocument)
{
    const QUrl mainUrl(mainDocument);
    auto showMainWindow = [engine, mainUrl] { engine->load(mainUrl); };
    QObject::connect(login, &VaskLogin::loginSuccess, engine, showMainWindow, Qt::DirectConnection);
    QObject::connect(login, &VaskLogin::loginByCookieSuccess, engine, showMainWindow, Qt::DirectConnection);
    QObject::connect(
        login, &VaskLogin::logouted, engine, [engine, loginDocument] { createLoginForm(engine, loginDocument); },
        Qt::DirectConnection);
}

} // namespace Ombrel
