/*
 * Holds one setting in memory and carries it to and from QSettings. Until load() first runs,
 * normally at component completion, nothing is written and the default stands in for the value.
 * After that a new value reaches write() directly or through a single-shot timer. Values set by
 * documents and values read from the file both pass through typed(), which fits them to the
 * default's type.
 */
#include "app/StoredSetting.h"

#include <QSettings>

#include "app/AppLogging.h"
#include "core/StoredSettings.h"

StoredSetting::StoredSetting(QObject *parent)
    : QObject(parent)
{
}

StoredSetting::~StoredSetting()
{
    // A delayed write still waiting is done now, or the last change would be lost.
    if (m_writeTimer && m_writeTimer->isActive())
        write();
}

int StoredSetting::writeDelay() const
{
    return m_writeDelay;
}

void StoredSetting::setWriteDelay(int ms)
{
    ms = qMax(0, ms);
    if (ms == m_writeDelay)
        return;
    m_writeDelay = ms;
    Q_EMIT writeDelayChanged();
}

QString StoredSetting::key() const
{
    return m_key;
}

void StoredSetting::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    if (m_loaded)
        load();
}

QVariant StoredSetting::defaultValue() const
{
    return m_default;
}

void StoredSetting::setDefaultValue(const QVariant &value)
{
    if (value == m_default)
        return;
    m_default = value;
    Q_EMIT defaultValueChanged();
    if (!m_loaded) {
        m_value = value;
        Q_EMIT valueChanged();
    }
}

QVariant StoredSetting::value() const
{
    return m_value;
}

void StoredSetting::setValue(const QVariant &value)
{
    const QVariant v = typed(value);
    if (m_loaded && v == m_value)
        return;
    m_value = v;
    if (m_loaded && !m_key.isEmpty()) {
        if (m_writeDelay > 0) {
            if (!m_writeTimer) {
                m_writeTimer = new QTimer(this);
                m_writeTimer->setSingleShot(true);
                connect(m_writeTimer, &QTimer::timeout, this, &StoredSetting::write);
            }
            // Each change restarts the wait: with a delay of 500 ms and changes at 0, 200 and 400
            // ms, there is one write at about 900 ms.
            m_writeTimer->start(m_writeDelay);
        } else {
            write();
        }
    }
    Q_EMIT valueChanged();
}

void StoredSetting::write()
{
    // A direct write makes a delayed one still waiting needless, as both store the current
    // m_value.
    if (m_writeTimer)
        m_writeTimer->stop();
    QSettings settings;
    StoredSettings::setValue(settings, m_key, m_value);
}

void StoredSetting::classBegin()
{
}

void StoredSetting::componentComplete()
{
    load();
}

void StoredSetting::load()
{
    m_loaded = true;
    if (m_key.isEmpty() || !StoredSettings::isKey(m_key)) {
        qCWarning(lcApp) << "StoredSetting: not a key of the settings list:" << m_key;
        return;
    }
    QSettings settings;
    const QVariant stored = typed(StoredSettings::value(settings, m_key, m_default));
    if (stored != m_value) {
        m_value = stored;
        Q_EMIT valueChanged();
    }
}

QVariant StoredSetting::typed(const QVariant &stored) const
{
    // Without a default there is no type to convert to, and the stored one stays. With a default
    // of 5, the text "12" becomes the number 12, while "abc" can't be converted and gives 5.
    if (!m_default.isValid() || !stored.isValid() || stored.userType() == m_default.userType())
        return stored.isValid() ? stored : m_default;
    QVariant converted = stored;
    return converted.convert(m_default.userType()) ? converted : m_default;
}
