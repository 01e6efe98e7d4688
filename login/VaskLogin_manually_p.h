#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

class InnerStateHandler;
class QNetworkRequest;
class VaskLoginHttp;
class VaskTokenProvider;

// Signs a user in with user name and password against the passport endpoints,
// handing a captcha to the interface and blocking until the answer arrives when
// the service asks for one. Every run starts at the portal visit and ends with
// one of LoginSuccess, LoginFailure, LoginAbort or RestartThread.
class VaskLoginManually : public QThread
{
    Q_OBJECT
public:
    // A login reply without a readable error code starts the sequence over; past
    // this many times in one run the login gives up instead of looping for ever.
    static constexpr int maxSequenceRestarts = 3;

    explicit VaskLoginManually(InnerStateHandler *handler, QObject *parent = nullptr);
    ~VaskLoginManually() override;

    // The facade writes these on the GUI thread while the run may read them.
    QString userName() const;
    void setUserName(const QString &userName);
    QString passWord() const;
    void setPassWord(const QString &passWord);
    QString captchaText() const;
    void setCaptchaText(const QString &captchaText);

    QWaitCondition *cond();

    void fillRequest(QNetworkRequest *request) const;
    QString truncateCallback(const QString &text) const;
    QString truncateYunData(const QString &page) const;
    int getErrorFromPostData(const QByteArray &data) const;
    QString getCodeStringFromPostData(const QByteArray &data) const;

    // The login form in its fixed field order, every value percent-encoded.
    QByteArray loginForm(const QString &tt) const;

protected:
    void run() override;

private:
    enum class Sequence { Succeeded, Ended, StartOver };
    enum class Method { Get, Head, Post };

    struct Fetched {
        QByteArray body;
        QVariant status;
        QUrl location;
    };

    Sequence runSequence(VaskLoginHttp &http);
    bool fetch(VaskLoginHttp &http, Method method, const QUrl &url, Fetched *out,
               const QByteArray &postBody = QByteArray(),
               const QString &noReplyText = QStringLiteral("Can't visit http server"));
    bool decodeJsonp(const QByteArray &body, QJsonObject *object);
    // A GET whose answer is a JSONP callback; false once the failure is reported.
    bool fetchJsonp(VaskLoginHttp &http, const QUrl &url, QJsonObject *object);
    bool waitForCaptchaAnswer();

    void post(int state, const QString &text);

    InnerStateHandler *m_handler;
    VaskTokenProvider *m_tokens;
    QWaitCondition m_cond;
    QMutex m_waitMutex;
    mutable QMutex m_inputMutex;
    QString m_userName;
    QString m_passWord;
    QString m_captchaText;
};
