#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

class AppDispatcher;

// `ActionCreator` in QuickFlux: each signal declared on it is dispatched, when
// emitted, as the action named after the signal with an empty message. Functions
// declared beside them dispatch their own actions through AppDispatcher.
class ActionCreator : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit ActionCreator(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    void dispatchSignal(const QString &name);

private:
    QPointer<AppDispatcher> m_dispatcher;
};

// Forwards one declared signal of an ActionCreator; one per signal.
class ActionCreatorRelay final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionCreatorRelay)

public:
    ActionCreatorRelay(const QString &name, ActionCreator *creator);

public Q_SLOTS:
    void relay();

private:
    QString m_name;
    ActionCreator *m_creator;
};
