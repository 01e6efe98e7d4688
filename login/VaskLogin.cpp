#include "login/VaskLogin.h"

#include "login/LoginLogging.h"
#include "core/SingletonPointer.h"
#include "service/VaskCookieJar.h"
#include "login/VaskLogin_cookie_p.h"
#include "login/VaskLogin_manually_p.h"
#include "service/VaskTokenProvider.h"

#include <QCoreApplication>

VaskLogin::VaskLogin(QObject *parent)
    : QObject(parent)
    , m_tokenProvider(SingletonPointer<VaskTokenProvider>::instance())
    , m_stateHandler(new InnerStateHandler(this))
{
}

VaskLogin::~VaskLogin()
{
    // A run still going at exit would use the token store and the cookie file
    // while they are torn down: ask it to stop and wait for it. A password run
    // blocked on the captcha may miss a single wake-up, so keep waking it.
    if (m_cookieThread) {
        m_cookieThread->requestInterruption();
        m_cookieThread->quit();
        m_cookieThread->wait();
        delete m_cookieThread;
        m_cookieThread = nullptr;
    }
    if (m_passwordThread) {
        m_passwordThread->requestInterruption();
        while (m_passwordThread->isRunning()) {
            m_passwordThread->cond()->wakeAll();
            m_passwordThread->quit();
            m_passwordThread->wait(50);
        }
        delete m_passwordThread;
        m_passwordThread = nullptr;
    }
}

void VaskLogin::setUserName(const QString &userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    Q_EMIT userNameChanged(m_userName);
}

void VaskLogin::setPassWord(const QString &passWord)
{
    if (m_passWord == passWord)
        return;
    m_passWord = passWord;
    Q_EMIT passWordChanged(m_passWord);
}

void VaskLogin::setCaptchaText(const QString &captchaText)
{
    if (m_captchaText == captchaText)
        return;
    m_captchaText = captchaText;
    Q_EMIT captchaTextChanged(m_captchaText);
}

void VaskLogin::login()
{
    m_unattendedRestarts = 0;
    if (!m_passwordThread)
        m_passwordThread = new VaskLoginManually(m_stateHandler, nullptr);
    m_passwordThread->setUserName(m_userName);
    m_passwordThread->setPassWord(m_passWord);
    m_passwordThread->setCaptchaText(m_captchaText);
    if (m_passwordThread->isRunning()) {
        m_passwordThread->cond()->wakeAll();
        return;
    }
    m_passwordThread->start();
}

void VaskLogin::loginByCookie()
{
    if (!m_cookieThread)
        m_cookieThread = new VaskLoginCookie(m_stateHandler, nullptr);
    if (m_cookieThread->isRunning()) {
        m_cookieThread->requestInterruption();
        m_cookieThread->quit();
        m_cookieThread->wait();
    }
    // Every run posts exactly one outcome. Those of earlier runs not handled yet
    // belong to a login the user has replaced.
    m_staleCookieOutcomes = m_cookieRunsPending;
    ++m_cookieRunsPending;
    m_cookieThread->start();
}

void VaskLogin::logout()
{
    SingletonPointer<VaskCookieJar>::instance()->clear();
    m_tokenProvider->clear();
    Q_EMIT logouted();
}

void VaskLogin::stopPasswordThread()
{
    if (m_passwordThread->isRunning()) {
        m_passwordThread->cond()->wakeAll();
        m_passwordThread->quit();
        m_passwordThread->wait();
    }
    m_passwordThread->deleteLater();
    m_passwordThread = nullptr;
}

void VaskLogin::stopCookieThread()
{
    if (m_cookieThread->isRunning()) {
        m_cookieThread->requestInterruption();
        m_cookieThread->quit();
        m_cookieThread->wait();
    }
    m_cookieThread->deleteLater();
    m_cookieThread = nullptr;
}

void VaskLogin::adoptNewSession()
{
    SingletonPointer<VaskCookieJar>::instance()->reload();
}

bool VaskLogin::event(QEvent *e)
{
    if (e->type() != InnerEvent::innerEventType)
        return QObject::event(e);

    auto *inner = static_cast<InnerEvent *>(e);
    switch (inner->state()) {
    case InnerEvent::LoginAbort:
        // As after a success or a failure, the run has ended: a login asked for
        // right after this must start a new run, not wake one that is ending.
        if (m_passwordThread)
            stopPasswordThread();
        Q_EMIT loginAbort();
        break;
    case InnerEvent::LoginSuccess:
        if (m_passwordThread)
            stopPasswordThread();
        adoptNewSession();
        Q_EMIT loginSuccess();
        break;
    case InnerEvent::LoginFailure:
        if (m_passwordThread)
            stopPasswordThread();
        Q_EMIT loginFailure(inner->data());
        break;
    case InnerEvent::CaptchaImgUrl:
        m_unattendedRestarts = 0;
        m_captchaImgUrl = inner->url();
        Q_EMIT captchaImgUrlChanged(m_captchaImgUrl);
        break;
    case InnerEvent::RestartThread:
        qCDebug(lcLogin) << Q_FUNC_INFO << "+++++ re-start thread";
        // A restart the user takes part in (a new captcha to answer) is fine; a
        // service that keeps asking for restarts on its own would loop for ever.
        if (++m_unattendedRestarts > kMaxUnattendedRestarts) {
            if (m_passwordThread)
                stopPasswordThread();
            Q_EMIT loginFailure(QCoreApplication::translate("VaskLogin", "The login keeps restarting without a captcha to answer"));
            break;
        }
        if (m_passwordThread) {
            if (m_passwordThread->isRunning()) {
                m_passwordThread->cond()->wakeAll();
                m_passwordThread->quit();
                m_passwordThread->wait();
            }
            m_passwordThread->start();
        }
        break;
    case InnerEvent::CookieLoginFailure:
    case InnerEvent::CookieLoginTimeout:
    case InnerEvent::CookieLoginSuccess: {
        if (m_cookieRunsPending > 0)
            --m_cookieRunsPending;
        if (m_staleCookieOutcomes > 0) {
            --m_staleCookieOutcomes;
            break;
        }
        if (m_cookieThread)
            stopCookieThread();
        if (inner->state() == InnerEvent::CookieLoginSuccess) {
            adoptNewSession();
            Q_EMIT loginByCookieSuccess();
        } else {
            Q_EMIT loginByCookieFailure(inner->data());
        }
        break;
    }
    default:
        break;
    }
    return true;
}
