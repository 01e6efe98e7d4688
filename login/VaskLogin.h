#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "login/InnerStateHandler.h"

class VaskLoginCookie;
class VaskLoginManually;
class VaskTokenProvider;

// The one login object the interface sees (context property "LoginProvider").
// It holds what the user typed, runs the cookie login and the password login on
// their own threads and turns what they report into signals on the GUI thread.
class VaskLogin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString passWord READ passWord WRITE setPassWord NOTIFY passWordChanged)
    // Written by the interface; the READ only exists because a property without
    // one is invalid for QML.
    Q_PROPERTY(QString captchaText READ captchaText WRITE setCaptchaText)
    Q_PROPERTY(QUrl captchaImgUrl READ captchaImgUrl NOTIFY captchaImgUrlChanged)

public:
    explicit VaskLogin(QObject *parent = nullptr);
    ~VaskLogin() override;

    QString userName() const { return m_userName; }
    QString passWord() const { return m_passWord; }
    QString captchaText() const { return m_captchaText; }
    QUrl captchaImgUrl() const { return m_captchaImgUrl; }

    Q_INVOKABLE void login();
    Q_INVOKABLE void loginByCookie();
    Q_INVOKABLE void logout();

    bool event(QEvent *e) override;

public Q_SLOTS:
    void setUserName(const QString &userName);
    void setPassWord(const QString &passWord);
    void setCaptchaText(const QString &captchaText);

Q_SIGNALS:
    void logouted();
    void loginAbort();
    void loginSuccess();
    void loginFailure(const QString &message);
    void loginByCookieSuccess();
    void loginByCookieFailure(const QString &message);
    void userNameChanged(const QString &userName);
    void passWordChanged(const QString &passWord);
    void captchaTextChanged(const QString &captchaText);
    void captchaImgUrlChanged(const QUrl &captchaImgUrl);

private:
    void stopPasswordThread();
    void stopCookieThread();
    // Gives the process-wide jar the cookies a login just wrote, so that later
    // downloads send the new session and exit never writes an older list back.
    void adoptNewSession();

    VaskTokenProvider *m_tokenProvider;
    InnerStateHandler *m_stateHandler;
    VaskLoginCookie *m_cookieThread = nullptr;
    VaskLoginManually *m_passwordThread = nullptr;
    QString m_userName;
    QString m_passWord;
    QString m_captchaText;
    QUrl m_captchaImgUrl;
    // Outcomes still to come from cookie runs that a newer loginByCookie()
    // replaced; they must not end the newer run.
    int m_cookieRunsPending = 0;
    int m_staleCookieOutcomes = 0;
    int m_unattendedRestarts = 0;
    static constexpr int kMaxUnattendedRestarts = 3;
};
