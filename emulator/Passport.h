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
        QString bduss;
        QString stoken;
        QString qzstoken;
    };

    // The session cookies the service sets and checks.
    static const char *sessionCookieName();  // "NSID"
    static const char *sessionCheckCookieName(); // "NSCHECK"

    Passport();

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
    void expire(const QString &bduss);

private:
    mutable QMutex m_mutex;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_loginTokens; // token -> user name (empty until logincheck)
    QStringList m_tokenOrder;
    QHash<QString, QString> m_captchas; // code -> answer
    QStringList m_captchaOrder;
    QHash<QString, Session> m_sessions; // NSID -> session
};
