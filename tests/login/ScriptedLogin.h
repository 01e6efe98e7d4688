#pragma once

#include <QByteArray>
#include <QList>

#include "tests/support/TestHttpServer.h"

// The login's side of a scripted peer: replies the emulator cannot be made to
// send (an empty disk page, a login reply with a given error code, ...).
namespace ScriptedLogin {

// Points the client's endpoint settings at `server` (both its ports) and
// trusts its certificate.
void applyClientSettings(const TestHttpServer &server);

// The canned passport sequence of a service that wants no captcha, answering
// the login form with `loginReplies` in turn (the last one repeats), and a
// disk page `page`. Its login token is "scripted-token".
void scriptPasswordLogin(TestHttpServer &server, const QList<QByteArray> &loginReplies, const QByteArray &page);

} // namespace ScriptedLogin
