#pragma once

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>

// `Filter` in QuickFlux: placed inside anything that has a signal
// `dispatched(type, message)` (an AppListener, a QML object declaring that
// signal), it re-emits `dispatched` for the action types it names.
class ActionFilter : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(ActionFilter)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QStringList types READ types WRITE setTypes NOTIFY typesChanged)

public:
    explicit ActionFilter(QObject *parent = nullptr);

    QString type() const { return m_types.value(0); }
    void setType(const QString &type);
    QStringList types() const { return m_types; }
    void setTypes(const QStringList &types);

    void classBegin() override {}
    void componentComplete() override;

public Q_SLOTS:
    void filterAction(const QString &type, const QJSValue &message);
    void filterVariantAction(const QString &type, const QVariant &message);

Q_SIGNALS:
    void dispatched(const QString &type, const QJSValue &message);
    void typeChanged();
    void typesChanged();

private:
    QStringList m_types;
};
