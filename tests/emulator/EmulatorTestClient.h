#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

// What one request to the emulator gave back.
struct HttpReply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    bool timedOut = false;
    qint64 elapsedMs = 0;

    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerValues(const QByteArray &name) const;
    QJsonObject json() const;
    // name -> value of every Set-Cookie.
    QList<QPair<QByteArray, QByteArray>> setCookies() const;
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Blocking requests through a QNetworkAccessManager, redirects not followed,
// for tests that look at exactly what the service answers.
class EmulatorTestClient
{
public:
    HttpReply request(const QByteArray &verb, const QString &url, const HeaderList &headers = {},
                      const QByteArray &body = QByteArray(), int timeoutMs = 20000);
    HttpReply get(const QString &url, const QByteArray &cookie = QByteArray(), const HeaderList &headers = {});
    HttpReply head(const QString &url, const QByteArray &cookie = QByteArray());
    // A form POST; `form` is the already encoded body.
    HttpReply post(const QString &url, const QByteArray &cookie, const QByteArray &form);

    // name=value pairs, each percent-encoded as a form field.
    static QByteArray form(const QList<QPair<QString, QString>> &fields);

    EmulatorTestClient();

private:
    QNetworkAccessManager m_manager;
};
