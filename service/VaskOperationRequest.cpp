/*
 * Describes requests to the service as data: an address, query parameters and form values, without
 * sending anything. Each operation class supplies its type and default parameters, which
 * initiate() collects into the base class. Callers then adjust the declared parameters, add form
 * values, and get the final address from initUrl(). The order matters: before initiate() no
 * defaults are declared, so setParameters() ignores their names. Form values stay apart from the
 * address and are read back through their own getters.
 */
#include "service/VaskOperationRequest.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSharedData>
#include <QUrlQuery>

#include "service/ServiceLogging.h"
#include "core/SingletonPointer.h"
#include "service/VaskEndpoints.h"
#include "service/VaskTokenProvider.h"

// The state behind a request. Copies of a request share one instance until one of them is written
// to, which then gets its own.
class VaskBaseOperationRequestPriv : public QSharedData
{
public:
    QString baseUrl = VaskBaseOperationRequest::apiBaseUrl();
    // While this is empty, initUrl() uses the base address alone.
    QString urlPath;
    VaskBaseOperationRequest::OperationType operationType = VaskBaseOperationRequest::OPERATION_UNDEFINED;
    bool initiated = false;
    // A hash holds one value per name and has no fixed order, so the order of the query items in
    // the address must not be relied on.
    QHash<QString, QString> parameters;
    QHash<QString, QString> postDataParameters;
};

// Does not call initiate(): during base construction a virtual call would not reach the operation
// class, so the caller has to do it afterwards.
VaskBaseOperationRequest::VaskBaseOperationRequest()
    : d(new VaskBaseOperationRequestPriv)
{
}

// The copy operations and the destructor are defaulted here, not in the header, because they need
// the complete private type.
VaskBaseOperationRequest::VaskBaseOperationRequest(const VaskBaseOperationRequest &other) = default;

VaskBaseOperationRequest &VaskBaseOperationRequest::operator=(const VaskBaseOperationRequest &other) = default;

VaskBaseOperationRequest::~VaskBaseOperationRequest() = default;

VaskBaseOperationRequest::OperationType VaskBaseOperationRequest::initOperationType()
{
    return OPERATION_UNDEFINED;
}

// Fallback for an operation that declares no parameters of its own; it only logs, and the request
// remains usable.
void VaskBaseOperationRequest::initParameters()
{
    qCWarning(lcService) << Q_FUNC_INFO << "Empty parameters!";
}

// Calling this again restores the defaults: a "page" set to "2" returns to "1" in an operation
// that declares it, while other parameters and the form values stay. Times and tokens that the
// defaults include are read at this moment, not when the address is built.
void VaskBaseOperationRequest::initiate()
{
    d->operationType = initOperationType();
    initParameters();
    d->initiated = true;
}

bool VaskBaseOperationRequest::isInitiated() const
{
    return d->initiated;
}

// Before initiate() this logs a warning and still returns the stored value, OPERATION_UNDEFINED.
VaskBaseOperationRequest::OperationType VaskBaseOperationRequest::operationType()
{
    if (!d->initiated)
        qCWarning(lcService) << Q_FUNC_INFO << "Please call initiate first!!!";
    return d->operationType;
}

void VaskBaseOperationRequest::setBaseUrl(const QString &url)
{
    d->baseUrl = url;
}

QString VaskBaseOperationRequest::baseUrl() const
{
    return d->baseUrl;
}

// An empty path leaves the former one in place, even when a subPath is given. The two parts are
// joined without a separator: "/a" and "b" give "/ab", so the caller supplies any slash between
// them.
void VaskBaseOperationRequest::setUrlPath(const QString &path, const QString &subPath)
{
    if (path.isEmpty())
        return;
    d->urlPath = subPath.isEmpty() ? path : path + subPath;
}

QString VaskBaseOperationRequest::urlPath() const
{
    return d->urlPath;
}

// Declares a parameter, or overwrites it if present, and returns the request so that declarations
// can be chained. Unlike setParameters(), it accepts new names.
VaskBaseOperationRequest &VaskBaseOperationRequest::operator()(const QString &key, const QString &value)
{
    d->parameters.insert(key, value);
    return *this;
}

// Changes only parameters already declared; another name is dropped without a log entry. For
// example, "num" takes effect on VaskOpSearch but not on VaskOpRecycleList, which does not declare
// it.
void VaskBaseOperationRequest::setParameters(const QString &key, const QString &value)
{
    // Checked on the const side first so an ignored name never detaches shared data.
    const VaskBaseOperationRequestPriv *cd = d.constData();
    if (!cd->parameters.contains(key))
        return;
    d->parameters.insert(key, value);
}

// The default is returned only for an undeclared name. A parameter declared with an empty value
// gives that empty value.
QString VaskBaseOperationRequest::parameter(const QString &key, const QString &defaultValue) const
{
    return d->parameters.value(key, defaultValue);
}

QHash<QString, QString> VaskBaseOperationRequest::parameters() const
{
    return d->parameters;
}

// Keys are stored with their white space trimmed and collapsed, so " a  b " must be looked up as
// "a b". Adding a key again replaces its value.
void VaskBaseOperationRequest::appendPostDataParameters(const QString &key, const QString &value)
{
    if (key.isEmpty())
        return;
    d->postDataParameters.insert(key.simplified(), simplifiedFormValue(value));
}

QString VaskBaseOperationRequest::postDataParameter(const QString &key, const QString &defaultValue) const
{
    return d->postDataParameters.value(key, defaultValue);
}

QHash<QString, QString> VaskBaseOperationRequest::postDataParameters() const
{
    return d->postDataParameters;
}

// Joins base address, path and query. A missing initiate() is only logged, and the address is
// built from whatever is set.
QUrl VaskBaseOperationRequest::initUrl() const
{
    if (!d->initiated)
        qCWarning(lcService) << Q_FUNC_INFO << "Please call initiate first!!!";

    QString text = d->baseUrl;
    if (!d->urlPath.isEmpty()) {
        // Inserts a slash only when the path lacks one: "list" and "/list" both end up as base +
        // "/list". The two-argument arg() fills both places in one pass, so a percent sequence in
        // the base is not mistaken for a placeholder.
        text = d->urlPath.startsWith(QLatin1Char('/'))
                   ? QStringLiteral("%1%2").arg(text, d->urlPath)
                   : QStringLiteral("%1/%2").arg(text, d->urlPath);
    }
    QUrl url(text, QUrl::TolerantMode);
    if (!d->parameters.isEmpty()) {
        // Values go out fully percent-encoded: left to QUrlQuery, a "+" would be
        // read back as a space and a "%41" as "A" by the service.
        QUrlQuery query;
        for (auto it = d->parameters.constBegin(); it != d->parameters.constEnd(); ++it) {
            // Only white space at the ends of a value is removed: " a+b " goes out as "a%2Bb".
            // Parameters with empty values are sent too, as "name=".
            query.addQueryItem(it.key(),
                               QString::fromLatin1(QUrl::toPercentEncoding(it.value().trimmed())));
        }
        url.setQuery(query);
    }
    return url;
}

// Compares address parts, operation type and initiated state; parameters and form values take no
// part.
bool VaskBaseOperationRequest::operator==(const VaskBaseOperationRequest &other) const
{
    return d->baseUrl == other.d->baseUrl && d->urlPath == other.d->urlPath
           && d->operationType == other.d->operationType && d->initiated == other.d->initiated;
}

bool VaskBaseOperationRequest::operator!=(const VaskBaseOperationRequest &other) const
{
    return !(*this == other);
}

QString VaskBaseOperationRequest::apiBaseUrl()
{
    return VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/api"));
}

QString VaskBaseOperationRequest::shareSetUrl()
{
    return VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Http, QStringLiteral("/share/set"));
}

QString VaskBaseOperationRequest::shareRecordUrl()
{
    return VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/share/record"));
}

QString VaskBaseOperationRequest::shareCancelUrl()
{
    return VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/share/cancel"));
}

QString VaskBaseOperationRequest::pcsFileUrl()
{
    return VaskEndpoints::url(VaskEndpoints::PcsHost, VaskEndpoints::Http, QStringLiteral("/rest/2.0/pcs/file"));
}

// Tidies white space in a form value. Plain text is trimmed and its inner runs become single
// spaces; in valid JSON that happens only outside string literals. For example, [  "/a  b",
// "/c"] becomes [ "/a  b", "/c"], with both spaces in the first path intact.
QString VaskBaseOperationRequest::simplifiedFormValue(const QString &value)
{
    // Serves as the result for anything but valid JSON, and lets the bracket test below ignore
    // leading white space.
    const QString plain = value.simplified();
    // Form values are mostly JSON arrays of remote paths. Collapsing the white
    // space inside a path would name another file (a delete could hit the wrong
    // one), so string literals of a JSON value are kept as they are.
    if (!value.contains(QLatin1Char('"'))
        || !(plain.startsWith(QLatin1Char('[')) || plain.startsWith(QLatin1Char('{')))) {
        return plain;
    }
    QJsonParseError error;
    // Parsed only for the error; the document itself is discarded. The scan below finds the ends
    // of strings by their quotes, which works only if the text is well formed.
    QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return plain;

    QString out;
    out.reserve(value.size());
    bool inString = false;
    bool escaped = false;
    bool pendingSpace = false;
    for (const QChar ch : value) {
        if (inString) {
            out.append(ch);
            // A backslash protects exactly one character. In \" the quote does not end the string;
            // in \\" the second backslash clears the flag, so the quote does.
            if (escaped)
                escaped = false;
            else if (ch == QLatin1Char('\\'))
                escaped = true;
            else if (ch == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (ch.isSpace()) {
            pendingSpace = true;
            continue;
        }
        // A run of white space is written as one space when the next character arrives. Leading
        // white space is dropped because out is still empty, trailing because no character
        // follows.
        if (pendingSpace && !out.isEmpty())
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(ch);
        if (ch == QLatin1Char('"'))
            inString = true;
    }
    return out;
}

// Milliseconds since the Unix epoch in decimal, used for the "t" parameter.
QString VaskBaseOperationRequest::currentTimeText()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Reads the provider's value at the time of the call, so a request keeps the one it got during
// initiate() even if the provider's changes later.
QString VaskBaseOperationRequest::storedQzstoken()
{
    return SingletonPointer<VaskTokenProvider>::instance()->qzstoken();
}

// --- the operations -------------------------------------------------------

VaskBaseOperationRequest::OperationType VaskOpListDir::initOperationType()
{
    return OPERATION_GET;
}

// Lists the root folder unless "dir" is changed. This is the only operation here that fills
// "qzstoken" itself; the others that declare it leave it empty.
void VaskOpListDir::initParameters()
{
    (*this)(QStringLiteral("dir"), QStringLiteral("/"))
        (QStringLiteral("order"), QStringLiteral("time"))
        (QStringLiteral("desc"), QStringLiteral("1"))
        (QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("qzstoken"), storedQzstoken())
        (QStringLiteral("t"), currentTimeText());
}

VaskBaseOperationRequest::OperationType VaskOpCategoryList::initOperationType()
{
    return OPERATION_GET;
}

// The empty "qzstoken" is declared so that setParameters() will accept a value for it later.
// Further pages are requested by changing "page".
void VaskOpCategoryList::initParameters()
{
    (*this)(QStringLiteral("category"), QStringLiteral("3"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("num"), QStringLiteral("100"))
        (QStringLiteral("order"), QStringLiteral("name"))
        (QStringLiteral("desc"), QStringLiteral("0"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("showempty"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("page"), QStringLiteral("1"))
        (QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

VaskBaseOperationRequest::OperationType VaskOpRecycleList::initOperationType()
{
    return OPERATION_GET;
}

void VaskOpRecycleList::initParameters()
{
    (*this)(QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("page"), QStringLiteral("1"))
        (QStringLiteral("desc"), QStringLiteral("1"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

VaskBaseOperationRequest::OperationType VaskOpRecycleRestore::initOperationType()
{
    return OPERATION_POST;
}

// Although this is a POST, these parameters go into the address through initUrl(); the form values
// are added separately with appendPostDataParameters().
void VaskOpRecycleRestore::initParameters()
{
    (*this)(QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("t"), currentTimeText())
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("async"), QStringLiteral("1"))
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

VaskBaseOperationRequest::OperationType VaskOpSearch::initOperationType()
{
    return OPERATION_GET;
}

// "key" starts empty and has to be set after initiate() for the search to carry a term.
void VaskOpSearch::initParameters()
{
    (*this)(QStringLiteral("recursion"), QStringLiteral("1"))
        (QStringLiteral("order"), QStringLiteral("time"))
        (QStringLiteral("desc"), QStringLiteral("1"))
        (QStringLiteral("showempty"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("page"), QStringLiteral("1"))
        (QStringLiteral("num"), QStringLiteral("100"))
        (QStringLiteral("key"), QString())
        (QStringLiteral("t"), currentTimeText())
        (QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

namespace {
// The query common to rename and delete, which differ only in "opera". A change here affects both.
void declareFileManagerParameters(VaskBaseOperationRequest &op, const QString &opera)
{
    op(QStringLiteral("opera"), opera)
        (QStringLiteral("async"), QStringLiteral("2"))
        (QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("app_id"), QStringLiteral("250528"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("clienttype"), QStringLiteral("0"));
}

// Public and private sharing declare the same query, so nothing in these defaults tells the two
// apart.
void declareShareSetParameters(VaskBaseOperationRequest &op)
{
    op(QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("app_id"), QStringLiteral("250528"))
        (QStringLiteral("qzstoken"), QString());
}
} // namespace

VaskBaseOperationRequest::OperationType VaskOpFileRename::initOperationType()
{
    return OPERATION_POST;
}

void VaskOpFileRename::initParameters()
{
    declareFileManagerParameters(*this, QStringLiteral("rename"));
}

VaskBaseOperationRequest::OperationType VaskOpFileDelete::initOperationType()
{
    return OPERATION_POST;
}

void VaskOpFileDelete::initParameters()
{
    declareFileManagerParameters(*this, QStringLiteral("delete"));
}

VaskBaseOperationRequest::OperationType VaskOpPubShare::initOperationType()
{
    return OPERATION_POST;
}

void VaskOpPubShare::initParameters()
{
    declareShareSetParameters(*this);
}

VaskBaseOperationRequest::OperationType VaskOpPrivShare::initOperationType()
{
    return OPERATION_POST;
}

void VaskOpPrivShare::initParameters()
{
    declareShareSetParameters(*this);
}

VaskBaseOperationRequest::OperationType VaskOpShareRecord::initOperationType()
{
    return OPERATION_GET;
}

void VaskOpShareRecord::initParameters()
{
    (*this)(QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("page"), QStringLiteral("1"))
        (QStringLiteral("order"), QStringLiteral("ctime"))
        (QStringLiteral("desc"), QStringLiteral("1"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

VaskBaseOperationRequest::OperationType VaskOpCancelShare::initOperationType()
{
    return OPERATION_POST;
}

void VaskOpCancelShare::initParameters()
{
    (*this)(QStringLiteral("channel"), QStringLiteral("chunlei"))
        (QStringLiteral("clienttype"), QStringLiteral("0"))
        (QStringLiteral("web"), QStringLiteral("1"))
        (QStringLiteral("qzstoken"), QString())
        (QStringLiteral("app_id"), QStringLiteral("250528"));
}

VaskBaseOperationRequest::OperationType VaskOpDownload::initOperationType()
{
    return OPERATION_GET;
}

// Declares just these three names, so setting "qzstoken" or "channel" on a download has no effect.
// "path" must be filled in before initUrl() is called.
void VaskOpDownload::initParameters()
{
    (*this)(QStringLiteral("method"), QStringLiteral("download"))
        (QStringLiteral("app_id"), QStringLiteral("250528"))
        (QStringLiteral("path"), QString());
}
