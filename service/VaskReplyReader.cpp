#include "VaskReplyReader.h"

#include <QHash>
#include <QVector>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ServiceLogging.h"
#include "VaskFileObjectKeys.h"

namespace {

// The file entry keys. Maps take the constant's text: 10,000 entries share 22
// key strings instead of holding a copy each.
const QHash<QString, QString> &fileKeys()
{
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> k;
        for (const QString &key : {VASK_FILE_KEY_SIZE, VASK_FILE_KEY_CATEGORY, VASK_FILE_KEY_UNLIST,
                                   VASK_FILE_KEY_IS_DIR, VASK_FILE_KEY_DIR_EMPTY, VASK_FILE_KEY_EMPTY,
                                   VASK_FILE_KEY_FS_ID, VASK_FILE_KEY_SERVER_MTIME, VASK_FILE_KEY_OPER_ID,
                                   VASK_FILE_KEY_SERVER_CTIME, VASK_FILE_KEY_LOCAL_MTIME, VASK_FILE_KEY_MD5,
                                   VASK_FILE_KEY_PATH, VASK_FILE_KEY_LOCAL_CTIME, VASK_FILE_KEY_SERVER_FILENAME,
                                   VASK_FILE_KEY_OBJECT_KEY, VASK_FILE_KEY_THUBMS, VASK_FILE_KEY_THUBMS_ICON,
                                   VASK_FILE_KEY_THUBMS_SMALL, VASK_FILE_KEY_THUBMS_MIDDLE,
                                   VASK_FILE_KEY_THUBMS_LARGE, VASK_FILE_KEY_LEFTTIME})
            k.insert(key, key);
        return k;
    }();
    return keys;
}

// "0" to "1023" made once: most numbers of an entry are flags and categories,
// and sharing their text saves an allocation each.
const QString *smallNumberText(qint64 n)
{
    static const QVector<QString> texts = [] {
        QVector<QString> t;
        t.reserve(1024);
        for (int i = 0; i < 1024; ++i)
            t.append(QString::number(i));
        return t;
    }();
    return n >= 0 && n < texts.size() ? &texts.at(int(n)) : nullptr;
}

QVariantMap entry(const QJsonValue &element, VaskReplyReader::Shape shape)
{
    QVariantMap map;
    const QJsonObject object = element.toObject();
    const QHash<QString, QString> &known = fileKeys();
    // Members come in key order, so the map is filled by appending.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QString key = it.key();
        if (shape != VaskReplyReader::Shape::Every) {
            const auto k = known.constFind(key);
            if (k == known.constEnd())
                continue;
            key = k.value();
        }
        QVariant value;
        if (VaskReplyReader::convert(it.value(), shape, &value))
            map.insert(map.cend(), key, value);
    }
    return map;
}

struct DirItem {
    QString path;
    bool isDir = false;
    int sequence = 0;
    QVariantMap map;
};

// Directories first, then files, each by path in UTF-16 order; of two entries
// with the same path (and kind) the later one stays.
QVariantList directoryOrder(std::vector<DirItem> &items)
{
    std::sort(items.begin(), items.end(), [](const DirItem &a, const DirItem &b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        const int c = QStringView(a.path).compare(QStringView(b.path));
        return c != 0 ? c < 0 : a.sequence < b.sequence;
    });
    QVariantList list;
    list.reserve(int(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const DirItem &item = items[i];
        if (i + 1 < items.size() && items[i + 1].isDir == item.isDir && items[i + 1].path == item.path)
            continue;
        list.append(item.map);
    }
    return list;
}

} // namespace

bool VaskReplyReader::validate(const QString &text, QJsonObject *object, const char *caller, bool withErrorText)
{
    *object = QJsonObject();
    if (text.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcService) << caller << "Parse json error => " << error.errorString();
        return false;
    }
    const QJsonObject top = document.object();
    const QJsonValue errnoValue = top.value(QLatin1String("errno"));
    const int number = errnoValue.isDouble() ? errnoValue.toInt(-1) : -1;
    if (number != 0 || !document.isObject()) {
        if (withErrorText)
            qCDebug(lcService) << caller << "Error number " << number << " text "
                               << top.value(QLatin1String("err_msg")).toString();
        else
            qCDebug(lcService) << caller << "Error number " << number;
        return false;
    }
    *object = top;
    return true;
}

QString VaskReplyReader::numberText(const QJsonValue &number)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    const double d = number.toDouble();
    if (d > -kExact && d < kExact && d == std::floor(d)) {
        const qint64 n = qint64(d);
        if (const QString *shared = smallNumberText(n))
            return *shared;
        return QString::number(n);
    }
    // Qt keeps integral values that fit 64 bits as integers; only toVariant()
    // hands them out exactly (toDouble() rounds above 2^53).
    const QVariant v = number.toVariant();
    if (v.userType() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    return QString::number(d, 'f', 0);
}

bool VaskReplyReader::convert(const QJsonValue &value, Shape shape, QVariant *out)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        *out = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case QJsonValue::Double:
        *out = numberText(value);
        return true;
    case QJsonValue::String:
        *out = value.toString();
        return true;
    case QJsonValue::Object:
        if (shape == Shape::Directory)
            return false;
        *out = value.toObject().toVariantMap();
        return true;
    case QJsonValue::Array:
        if (shape != Shape::Every)
            return false;
        *out = value.toArray().toVariantList();
        return true;
    default:
        return false;
    }
}

QVariantList VaskReplyReader::entries(const QJsonObject &reply, QLatin1String member, Shape shape)
{
    const QJsonArray array = reply.value(member).toArray();
    if (shape != Shape::Directory) {
        QVariantList list;
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(entry(element, shape));
        return list;
    }
    std::vector<DirItem> items;
    items.reserve(size_t(array.size()));
    for (const QJsonValue &element : array) {
        DirItem item;
        item.map = entry(element, shape);
        item.path = item.map.value(VASK_FILE_KEY_PATH).toString();
        item.isDir = item.map.value(VASK_FILE_KEY_IS_DIR).toString() == QLatin1String("1");
        item.sequence = int(items.size());
        items.push_back(std::move(item));
    }
    return directoryOrder(items);
}
