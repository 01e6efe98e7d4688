#pragma once

// Helpers shared by the feature tests: reading what the emulator received, and
// finding the identifiers of the files it serves.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "service/VaskActions.h"

namespace FeatureTest {

// The requests the emulator logged for paths starting with `path`, oldest first.
inline QJsonArray requests(EmulatorProcess &emu, const QString &path)
{
    const QByteArray body = emu.control(QStringLiteral("/_emulator/requests?path=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(path)));
    return QJsonDocument::fromJson(body).array();
}

inline void clearRequests(EmulatorProcess &emu)
{
    emu.control(QStringLiteral("/_emulator/requests/clear"));
}

// A form body (application/x-www-form-urlencoded) as name -> decoded value.
inline QHash<QString, QString> formFields(const QString &body)
{
    QHash<QString, QString> fields;
    const QStringList pairs = body.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        QByteArray name = pair.left(eq).toUtf8();
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1).toUtf8();
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
    }
    return fields;
}

inline QString headerValue(const QJsonObject &request, const QString &name)
{
    const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return QString();
}

// The listing of a remote directory as the service sends it.
inline QJsonArray listDir(const QString &dir)
{
    VaskActionListDir executor;
    executor.operationPtr()->setParameters(QStringLiteral("dir"), dir);
    QSignalSpy result(&executor, &VaskBaseRequest::requestResult);
    executor.request();
    if (!result.wait(10000))
        return QJsonArray();
    const QJsonObject reply = QJsonDocument::fromJson(result.at(0).at(1).toString().toUtf8()).object();
    return reply.value(QStringLiteral("list")).toArray();
}

// The fs_id of a remote file as decimal text, or empty when it is not listed.
inline QString fsIdOf(const QString &remotePath)
{
    const int slash = remotePath.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash <= 0 ? QStringLiteral("/") : remotePath.left(slash);
    const QJsonArray list = listDir(dir);
    for (const QJsonValue &v : list) {
        const QJsonObject entry = v.toObject();
        if (entry.value(QStringLiteral("path")).toString() == remotePath)
            return QString::number(entry.value(QStringLiteral("fs_id")).toDouble(), 'f', 0);
    }
    return QString();
}

// Records, in emission order, the names of the signals a class declares itself
// (not those of QObject), with their arguments, so a test can compare whole
// sequences such as "startRequest,finishRequest,pubShareLink".
class SignalLog : public QObject
{
    Q_OBJECT
public:
    explicit SignalLog(QObject *watched, QObject *parent = nullptr)
        : QObject(parent)
    {
        const QMetaObject *meta = watched->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Every class between the watched one and QObject, so a subclass's own
        // signals and its bases' are all seen.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            m_spies.insert(i, new QSignalSpy(watched, method));
            QObject::connect(watched, method, this, slot);
        }
    }
    ~SignalLog() override { qDeleteAll(m_spies); }

    QStringList names() const { return m_names; }
    QString joined() const { return m_names.join(QLatin1Char(',')); }
    int count(const QString &name) const { return m_names.count(name); }
    // Arguments of the n-th emission of `name` (0-based).
    QList<QVariant> args(const QString &name, int n = 0) const
    {
        int seen = 0;
        for (int i = 0; i < m_names.size(); ++i) {
            if (m_names.at(i) != name)
                continue;
            if (seen++ == n)
                return m_args.at(i);
        }
        return {};
    }
    void clear()
    {
        m_names.clear();
        m_args.clear();
    }

private Q_SLOTS:
    void record()
    {
        const int index = senderSignalIndex();
        QSignalSpy *spy = m_spies.value(index);
        m_names.append(QString::fromLatin1(sender()->metaObject()->method(index).name()));
        m_args.append(spy && !spy->isEmpty() ? spy->takeLast() : QList<QVariant>());
    }

private:
    QHash<int, QSignalSpy *> m_spies;
    QStringList m_names;
    QList<QList<QVariant>> m_args;
};

} // namespace FeatureTest
