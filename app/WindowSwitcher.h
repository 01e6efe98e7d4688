#pragma once

#include <QString>

class QObject;
class QQmlApplicationEngine;
class VaskLogin;

namespace Ombrel {

// Switches between the login window and the main window on the login facade's
// signals. The handlers are direct connections made before any document exists,
// so they run before the documents' own handlers: the next window is shown
// before the current one closes, and a visible window exists at every moment.
//   loginSuccess, loginByCookieSuccess -> load the main window document
//   logouted -> create a new login window that starts on its form
void connectWindowSwitching(VaskLogin *login, QQmlApplicationEngine *engine,
                            const QString &loginDocument = QStringLiteral("qrc:/Login/main.qml"),
                            const QString &mainDocument = QStringLiteral("qrc:/main.qml"));

// A new login window whose state "st" is "ShowLoginView" from before its
// completion, so it shows the form and does not try the stored cookies.
QObject *createLoginForm(QQmlApplicationEngine *engine, const QString &loginDocument);

// True when the cookie file holds at least one cookie: only then is there a
// session to resume.
bool hasStoredSession();

// The first window of a start: the login window, which tries the stored session
// when there is one and otherwise starts on its form (a first start has nothing
// to resume, and a "LOGIN FAILURE" before the user typed anything is noise).
QObject *showFirstWindow(QQmlApplicationEngine *engine,
                         const QString &loginDocument = QStringLiteral("qrc:/Login/main.qml"));

} // namespace Ombrel
