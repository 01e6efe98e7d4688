#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// Accounts, sign-in sessions and the short-lived values of the passport
// sequence (login tokens and captcha codes). Thread-safe: every server thread
// goes through one instance.
class Passport
{
public:
    struct Account {
        QString username;
        QString password;
        bool captcha = false;
    };

    struct Session {
        QString username;
        QString id;     // the value of the session cookie
        QString check;  // the value of the check cookie
        QString qzstoken;
        qint64 created = 0; // seconds since 1970
    };

    // The session cookies the service sets and checks.
    static const char *sessionCookieName();      // "NSID"
    static const char *sessionCheckCookieName(); // "NSCHECK"
    // A cookie of the service's own beside the session, checked by nobody.
    static const char *preferenceCookieName();   // "NPREF"

    static constexpr qint64 kDefaultSessionSeconds = 7 * 24 * 3600;

    // Sessions are kept in "sessions.json" of `stateDir` (owner-only) when one
    // is given, so a restarted emulator still knows them; each is valid for
    // `sessionSeconds` from its creation.
    explicit Passport(const QString &stateDir = QString(), qint64 sessionSeconds = kDefaultSessionSeconds);

    // Adds the accounts of a JSON fixture: an array (or {"accounts": [...]}) of
    // {"username", "password", "captcha"}. Returns an empty text on success.
    QString loadAccounts(const QString &filePath);
    std::optional<Account> account(const QString &username) const;

    // Login tokens of "getapi"; "logincheck" tells which user a token is for.
    QString issueLoginToken();
    bool isLoginToken(const QString &token) const;
    void bindUser(const QString &token, const QString &username);
    QString userOfToken(const QString &token) const;

    // A captcha round: a code (safe in an address) and the answer its image shows.
    QString newCaptcha();
    QString captchaAnswer(const QString &code) const;
    void dropCaptcha(const QString &code);

    Session createSession(const QString &username);
    // The session named by the cookies of a request, if both cookies match.
    std::optional<Session> session(const QMap<QString, QString> &cookies) const;
    void expire(const QString &id);

private:
    bool isCurrent(const Session &session) const;
    void loadSessions();
    void saveSessions() const;

    mutable QMutex m_mutex;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_loginTokens; // token -> user name (empty until logincheck)
    QStringList m_tokenOrder;
    QHash<QString, QString> m_captchas; // code -> answer
    QStringList m_captchaOrder;
    QHash<QString, Session> m_sessions; // NSID -> session
    QString m_sessionFile;
    qint64 m_sessionSeconds = kDefaultSessionSeconds;
};
