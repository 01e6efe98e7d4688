#include "VaskDirListDelegate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMap>
#include <QMetaEnum>
#include <QVariantMap>

#include <cmath>

#include "FeaturesLogging.h"
#include "VaskActions.h"
#include "VaskFileObjectKeys.h"

namespace {

enum class Nested {
    Dropped,       // objects and arrays are left out
    MapsOnly,      // objects become nested maps, arrays are left out
    MapsAndArrays  // objects become nested maps, arrays stay arrays
};

QString numberText(const QJsonValue &value)
{
    const double number = value.toDouble();
    // Integral values within a double's exact range: plain integer text, which
    // is what fixed notation without fraction gives, only cheaper.
    if (std::fabs(number) < 9007199254740992.0 && number == std::floor(number))
        return QString::number(static_cast<qint64>(number));
    // Larger integers keep their exact digits when the parser stored an integer.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong)
        return QString::number(exact.toLongLong());
    return QString::number(number, 'f', 0);
}

// One JSON member as a map value; false when the member is to be left out.
bool convertValue(const QJsonValue &value, Nested nested, QVariant *out)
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
        if (nested == Nested::Dropped)
            return false;
        *out = value.toObject().toVariantMap();
        return true;
    case QJsonValue::Array:
        if (nested != Nested::MapsAndArrays)
            return false;
        *out = value.toArray().toVariantList();
        return true;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return false;
}

const QStringList &fileEntryKeys()
{
    static const QStringList keys = [] {
        QStringList k {
            VASK_FILE_KEY_SIZE, VASK_FILE_KEY_CATEGORY, VASK_FILE_KEY_UNLIST, VASK_FILE_KEY_IS_DIR,
            VASK_FILE_KEY_DIR_EMPTY, VASK_FILE_KEY_EMPTY, VASK_FILE_KEY_FS_ID,
            VASK_FILE_KEY_SERVER_MTIME, VASK_FILE_KEY_OPER_ID, VASK_FILE_KEY_SERVER_CTIME,
            VASK_FILE_KEY_LOCAL_MTIME, VASK_FILE_KEY_MD5, VASK_FILE_KEY_PATH,
            VASK_FILE_KEY_LOCAL_CTIME, VASK_FILE_KEY_SERVER_FILENAME, VASK_FILE_KEY_OBJECT_KEY,
            VASK_FILE_KEY_THUBMS, VASK_FILE_KEY_THUBMS_ICON, VASK_FILE_KEY_THUBMS_SMALL,
            VASK_FILE_KEY_THUBMS_MIDDLE, VASK_FILE_KEY_THUBMS_LARGE, VASK_FILE_KEY_LEFTTIME};
        // In map order, so each insertion lands at the end of the map.
        k.sort();
        return k;
    }();
    return keys;
}

QVariantMap convertKnownKeys(const QJsonValue &element, Nested nested)
{
    QVariantMap map;
    if (!element.isObject())
        return map;
    const QJsonObject object = element.toObject();
    QVariant converted;
    for (const QString &key : fileEntryKeys()) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (convertValue(it.value(), nested, &converted))
            map.insert(map.cend(), key, converted);
    }
    return map;
}

QVariantList convertKnownKeysInOrder(const QJsonArray &array, Nested nested)
{
    QVariantList list;
    list.reserve(array.size());
    for (const QJsonValue &element : array)
        list.append(convertKnownKeys(element, nested));
    return list;
}

QString retName(VaskBaseRequest::RequestRet ret)
{
    const char *name = QMetaEnum::fromType<VaskBaseRequest::RequestRet>().valueToKey(ret);
    return name ? QString::fromLatin1(name) : QString::number(int(ret));
}

} // namespace

VaskDirListDelegate::VaskDirListDelegate(QObject *parent)
    : QObject(parent)
    , m_dirAction(new VaskActionListDir(this))
    , m_currentPath(QStringLiteral("/"))
    , m_currentPathList({QStringLiteral("/")})
{
    connect(m_dirAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    connect(m_dirAction, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleDirList);
}

VaskDirListDelegate::~VaskDirListDelegate()
{
    // Executors end their requests silently when destroyed; they are cut off
    // from the handlers first so that no list or failure is announced by an
    // object that is going away.
    QObject *executors[] = {m_dirAction, m_categoryAction, m_recycleAction, m_restoreAction};
    for (QObject *executor : executors) {
        if (!executor)
            continue;
        disconnect(executor, nullptr, this, nullptr);
        delete executor;
    }
    m_dirAction = nullptr;
}

QString VaskDirListDelegate::currentPath() const
{
    return m_currentPath;
}

QStringList VaskDirListDelegate::currentPathList() const
{
    return m_currentPathList;
}

QVariantList VaskDirListDelegate::dirList() const
{
    return m_dirList;
}

void VaskDirListDelegate::showRoot()
{
    showDir(QStringLiteral("/"));
}

void VaskDirListDelegate::showDir(const QString &dir)
{
    // An interrupted listing is reported at once (as a failed transfer).
    if (!m_dirAction->isFinished())
        m_dirAction->abort();
    m_dirAction->operationPtr()->setParameters(QStringLiteral("dir"), dir);
    m_dirAction->request();
    setCurrentPath(dir);
}

void VaskDirListDelegate::cdup()
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " cdup for " << m_currentPath;
    if (!m_currentPath.contains(QLatin1Char('/')))
        return;
    if (m_currentPath == QLatin1String("/")) {
        showDir(QStringLiteral("/"));
        return;
    }
    QString s = m_currentPath;
    if (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    if (!s.contains(QLatin1Char('/')))
        s = QStringLiteral("/");
    QStringList parts = s.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    qCDebug(lcFeatures) << Q_FUNC_INFO << "    list " << parts;
    parts.removeLast();
    QString parent = parts.join(QLatin1Char('/'));
    qCDebug(lcFeatures) << Q_FUNC_INFO << "    str " << parent;
    if (!parent.startsWith(QLatin1Char('/')))
        parent.prepend(QLatin1Char('/'));
    showDir(parent);
}

void VaskDirListDelegate::refresh()
{
    showDir(m_currentPath);
}

void VaskDirListDelegate::showVideo(int page)
{
    showCategory(1, page);
}

void VaskDirListDelegate::showMusic(int page)
{
    showCategory(2, page);
}

void VaskDirListDelegate::showImage(int page)
{
    showCategory(3, page);
}

void VaskDirListDelegate::showDoc(int page)
{
    showCategory(4, page);
}

void VaskDirListDelegate::showExe(int page)
{
    showCategory(5, page);
}

void VaskDirListDelegate::showOther(int page)
{
    showCategory(6, page);
}

void VaskDirListDelegate::showBT(int page)
{
    showCategory(7, page);
}

void VaskDirListDelegate::showCategory(int category, int page)
{
    if (page < 1)
        return;
    if (m_categoryAction && !m_categoryAction->isFinished())
        m_categoryAction->abort();
    if (!m_categoryAction) {
        m_categoryAction = new VaskActionCategoryList(this);
        connect(m_categoryAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
        connect(m_categoryAction, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleCategoryList);
    }
    VaskBaseOperationRequest *op = m_categoryAction->operationPtr();
    op->setParameters(QStringLiteral("category"), QString::number(category));
    op->setParameters(QStringLiteral("page"), QString::number(page));
    m_categoryAction->request();
}

void VaskDirListDelegate::showRecycleList(int page)
{
    if (page < 1)
        return;
    if (m_recycleAction && !m_recycleAction->isFinished())
        m_recycleAction->abort();
    if (!m_recycleAction) {
        m_recycleAction = new VaskActionRecycleList(this);
        connect(m_recycleAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
        connect(m_recycleAction, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleRecycleList);
    }
    m_recycleAction->operationPtr()->setParameters(QStringLiteral("page"), QString::number(page));
    m_recycleAction->request();
}

void VaskDirListDelegate::recycleRestore(const QString &fsId)
{
    if (fsId.isEmpty())
        return;
    // The id goes into a JSON array unquoted: anything but digits would change
    // the list the service acts on.
    for (const QChar ch : fsId) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
            qCWarning(lcFeatures) << Q_FUNC_INFO << "Not a file id, nothing restored";
            return;
        }
    }
    if (m_restoreAction && !m_restoreAction->isFinished())
        m_restoreAction->abort();
    if (!m_restoreAction) {
        m_restoreAction = new VaskActionRecycleRestore(this);
        connect(m_restoreAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
        connect(m_restoreAction, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleRecycleRestore);
    }
    m_restoreAction->operationPtr()->appendPostDataParameters(QStringLiteral("fidlist"),
                                                              QStringLiteral("[%1]").arg(fsId));
    m_restoreAction->request();
}

void VaskDirListDelegate::sync()
{
    Q_EMIT dirListChanged(m_dirList);
}

QJsonObject VaskDirListDelegate::parseToJsonObject(const QString &text)
{
    if (text.isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        return QJsonObject();
    }
    const QJsonObject object = document.object();
    const QJsonValue errnoValue = object.value(QLatin1String("errno"));
    const int number = errnoValue.isDouble() ? errnoValue.toInt(-1) : -1;
    if (number != 0) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Error number " << number;
        return QJsonObject();
    }
    return object;
}

QVariantList VaskDirListDelegate::convertDirList(const QJsonArray &list)
{
    // Keyed by path: directories before files, each in UTF-16 order, and a
    // later entry with the same path replaces the earlier one.
    QMap<QString, QVariant> directories;
    QMap<QString, QVariant> files;
    for (const QJsonValue &element : list) {
        const QVariantMap entry = convertKnownKeys(element, Nested::Dropped);
        const QString path = entry.value(VASK_FILE_KEY_PATH).toString();
        const bool isDir = entry.value(VASK_FILE_KEY_IS_DIR).toString() == QLatin1String("1");
        (isDir ? directories : files).insert(path, entry);
    }
    QVariantList result;
    result.reserve(directories.size() + files.size());
    for (auto it = directories.cbegin(); it != directories.cend(); ++it)
        result.append(it.value());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        result.append(it.value());
    return result;
}

QVariantList VaskDirListDelegate::convertCategoryList(const QJsonArray &info)
{
    return convertKnownKeysInOrder(info, Nested::MapsOnly);
}

QVariantList VaskDirListDelegate::convertRecycleList(const QJsonArray &list)
{
    QVariantList result;
    result.reserve(list.size());
    QVariant converted;
    for (const QJsonValue &element : list) {
        QVariantMap map;
        if (element.isObject()) {
            const QJsonObject object = element.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                if (convertValue(it.value(), Nested::MapsAndArrays, &converted))
                    map.insert(it.key(), converted);
            }
        }
        result.append(map);
    }
    return result;
}

template <class Executor>
void VaskDirListDelegate::retireExecutor(QPointer<Executor> &executor)
{
    Executor *reporter = qobject_cast<Executor *>(sender());
    if (!reporter)
        reporter = executor.data();
    if (!reporter)
        return;
    if (!reporter->isFinished())
        reporter->abort();
    reporter->deleteLater();
    if (executor == reporter)
        executor = nullptr;
}

void VaskDirListDelegate::handleDirList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    m_dirList.clear();
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        Q_EMIT finishRequest();
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
    const QJsonObject object = parseToJsonObject(replyData);
    if (object.isEmpty()) {
        sync();
        Q_EMIT requestFailure();
        return;
    }
    m_dirList = convertDirList(object.value(QLatin1String("list")).toArray());
    sync();
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::handleCategoryList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    retireExecutor(m_categoryAction);
    m_dirList.clear();
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        Q_EMIT finishRequest();
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
    const QJsonObject object = parseToJsonObject(replyData);
    if (object.isEmpty()) {
        sync();
        Q_EMIT requestFailure();
        return;
    }
    m_dirList = convertCategoryList(object.value(QLatin1String("info")).toArray());
    sync();
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::handleRecycleList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    retireExecutor(m_recycleAction);
    m_dirList.clear();
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        Q_EMIT finishRequest();
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
    const QJsonObject object = parseToJsonObject(replyData);
    if (object.isEmpty()) {
        sync();
        Q_EMIT requestFailure();
        return;
    }
    m_dirList = convertRecycleList(object.value(QLatin1String("list")).toArray());
    sync();
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::handleRecycleRestore(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    retireExecutor(m_restoreAction);
    if (ret == VaskBaseRequest::RET_SUCCESS) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
        if (parseToJsonObject(replyData).isEmpty())
            Q_EMIT requestFailure();
        else
            Q_EMIT recycleRestoreSuccess();
    }
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::setCurrentPath(const QString &path)
{
    if (path == m_currentPath)
        return;
    m_currentPath = path;
    Q_EMIT currentPathChanged(m_currentPath);

    QStringList components;
    if (path == QLatin1String("/")) {
        components.append(QStringLiteral("/"));
    } else {
        components = path.mid(1).split(QLatin1Char('/'), Qt::KeepEmptyParts);
        components.prepend(QStringLiteral("/"));
    }
    if (components != m_currentPathList) {
        m_currentPathList = components;
        Q_EMIT currentPathListChanged(m_currentPathList);
    }
}
