#pragma once

#include <QObject>
#include <QTimer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>

// One value of the settings file for the documents, under a key of the list in
// core/StoredSettings (so a key once stored under another name still reads):
//
//   StoredSetting { id: lastFolder; key: "VASK_LIB/KEY_LAST_FOLDER"; defaultValue: "" }
//   ... lastFolder.value ...          lastFolder.value = chosen
//
// The stored value is read once the object is complete and comes as the type
// of `defaultValue` (the settings file keeps text: "false" must not be a true
// string in a binding). Setting `value` writes it at once, or, with
// `writeDelay` (ms), once the value has stayed that long (a window's size
// changes at every step of a drag) and at the latest when the object goes.
class StoredSetting : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int writeDelay READ writeDelay WRITE setWriteDelay NOTIFY writeDelayChanged)
public:
    explicit StoredSetting(QObject *parent = nullptr);
    ~StoredSetting() override;

    QString key() const;
    void setKey(const QString &key);
    QVariant defaultValue() const;
    void setDefaultValue(const QVariant &value);
    QVariant value() const;
    void setValue(const QVariant &value);
    int writeDelay() const;
    void setWriteDelay(int ms);

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void keyChanged();
    void defaultValueChanged();
    void valueChanged();
    void writeDelayChanged();

private:
    void load();
    void write();
    QVariant typed(const QVariant &stored) const;

    QString m_key;
    QVariant m_default;
    QVariant m_value;
    bool m_loaded = false;
    QTimer *m_writeTimer = nullptr; // made with the first delayed write
    int m_writeDelay = 0;
};
