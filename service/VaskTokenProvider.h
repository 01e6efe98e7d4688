/*
 * Keeps the login values in memory between one read of the settings, in the constructor, and the
 * writes made by flush(), clear() and the destructor. The setters change members only.
 */
#pragma once

#include <QObject>
#include <QString>

class QSettings;

// The small values the login obtains and the service requests need, kept in the
// application's settings between runs (group VASK_LIB). `key` is memory-only.
class VaskTokenProvider : public QObject
{
    Q_OBJECT
public:
    explicit VaskTokenProvider(QObject *parent = nullptr);
    // Writes the values once more, so one set without a later flush() still gets stored.
    ~VaskTokenProvider() override;

    QString codeString() const { return m_codeString; }
    QString token() const { return m_token; }
    QString pubkey() const { return m_pubkey; }
    QString key() const { return m_key; }
    QString qzstoken() const { return m_qzstoken; }
    QString uidStr() const { return m_uidStr; }

    void setCodeString(const QString &value) { m_codeString = value; }
    void setToken(const QString &value) { m_token = value; }
    void setPubkey(const QString &value) { m_pubkey = value; }
    void setKey(const QString &value) { m_key = value; }
    void setQzstoken(const QString &value) { m_qzstoken = value; }
    void setUidStr(const QString &value) { m_uidStr = value; }

    void flush();
    void clear();

private:
    void writeValues();

    // Child of the constructor's `parent`, not of this object; without a parent the destructor
    // deletes it.
    QSettings *m_settings = nullptr;
    QString m_codeString;
    QString m_token;
    QString m_pubkey;
    QString m_key;
    QString m_qzstoken;
    QString m_uidStr;
};
