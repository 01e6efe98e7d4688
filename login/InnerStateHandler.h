#pragma once

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

// The message by which a login thread reports to the login facade. It travels as
// a posted event so that the facade handles it on the GUI thread.
class InnerEvent : public QEvent
{
public:
    // Of a fixed type: a state this build does not know (the facade answers
    // it with nothing) is still a value of the type, not undefined behaviour.
    enum EventState : int {
        LoginAbort,
        LoginSuccess,
        LoginFailure,
        CaptchaImgUrl,
        RestartThread,
        CookieLoginFailure,
        CookieLoginSuccess,
        CookieLoginTimeout
    };

    static constexpr QEvent::Type innerEventType = QEvent::User;

    InnerEvent(EventState state, const QString &data);
    InnerEvent(EventState state, const QUrl &url);

    EventState state() const { return m_state; }
    QString data() const { return m_data; }
    QUrl url() const { return m_url; }

private:
    EventState m_state;
    QString m_data;
    QUrl m_url;
};

// Posts InnerEvents to its parent (the login facade). Safe to call from any
// thread; returns at once.
class InnerStateHandler : public QObject
{
    Q_OBJECT
public:
    explicit InnerStateHandler(QObject *parent = nullptr);

    void dispatch(InnerEvent::EventState state, const QString &text);
    void dispatch(InnerEvent::EventState state, const QUrl &url);

private:
    void post(InnerEvent *event);

    QMutex m_mutex;
};
