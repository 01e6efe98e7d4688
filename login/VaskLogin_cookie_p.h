#pragma once

#include <QString>
#include <QThread>

class InnerStateHandler;
class QNetworkReply;
class VaskLoginHttp;

// Resumes the previous sign-in: asks the disk's web home page with the stored
// cookies, follows the service's redirects and reads the request token and the
// user name from the page's data object. Reports exactly one outcome per run
// through the state handler.
class VaskLoginCookie : public QThread
{
    Q_OBJECT
public:
    explicit VaskLoginCookie(InnerStateHandler *handler, QObject *parent = nullptr);
    ~VaskLoginCookie() override;

    // The page's data object (the JSON text after "context="), or empty.
    static QString truncateYunData(const QString &page);

protected:
    void run() override;

private:
    void execute(VaskLoginHttp &http);
    void fail(const QString &message);
    // Waits for `reply` and reports a missing reply (as `noReply`), a time-out
    // or a network error to the handler; true when the reply can be read.
    bool awaitReply(VaskLoginHttp &http, QNetworkReply *reply, const QString &noReply);

    InnerStateHandler *m_handler;
};
