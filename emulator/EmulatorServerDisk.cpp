// The disk side of the emulated service: the web API, the share endpoints, the
// file-content endpoint and thumbnails.
#include "emulator/EmulatorServer.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "emulator/DiskStore.h"
#include "emulator/ShareRegistry.h"

namespace {

// Turns parsed requests into calls on the disk store and the share registry, and writes the
// outcome back as JSON, a small page or raw bytes. The JSON handlers first pass apiSession, with
// requirePost before it where data changes, then parse their parameters, then call the store or
// registry; a step that fails has its error reply written and the handler returns at once. Share
// pages, file content and thumbnails do not use apiSession and apply their own conditions. The
// codes here stand beside those of DiskStore and share the same errno field, so the two sets are
// read together by clients.
enum ApiError {
    NotSignedIn = -6,
    BadRequestToken = -4,
    ReadFailed = -10,
};

// Default page sizes where the client sends none.
constexpr int kPageSize = 100;
constexpr int kSharePageSize = 60;

// Empty text gives the fallback; anything but a whole number fails.
bool intValue(const QString &text, int fallback, int *out)
{
    // Lets a handler tell a parameter that was left out from one that is malformed. The fallback
    // is stored without any check, while text such as "abc", "1.5" or a number too large for int
    // returns false, so callers must test the result before using the value.
    if (text.isEmpty()) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    *out = text.toInt(&ok);
    return ok;
}

// "[1,2]" or "[\"1\"]": a JSON array of identifiers.
bool idList(const QString &text, QList<qint64> *ids)
{
    // Appends to ids as it goes, so after a false return the list may hold the items before the
    // bad one; callers must drop it. An empty array succeeds and leaves the list empty, which is
    // why callers that need at least one id test isEmpty themselves.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    for (const QJsonValue &v : doc.array()) {
        qint64 id = 0;
        if (v.isDouble()) {
            // Converting to an integer and back catches fractions: 1.5 becomes 1, which differs
            // from 1.5, so the list is refused. 12.0 survives the round trip and is taken as 12.
            id = qint64(v.toDouble());
            if (double(id) != v.toDouble())
                return false;
        } else if (v.isString()) {
            // The string form is parsed straight to 64 bits without passing through a double, so
            // ids above 2^53 keep all their digits.
            bool ok = false;
            id = v.toString().toLongLong(&ok);
            if (!ok)
                return false;
        } else {
            return false;
        }
        ids->append(id);
    }
    return true;
}

// Builds the plain filename value of the Content-Disposition header. A quote or backslash would
// disturb the quoted string and control characters do not belong in a header, so they become
// underscores, as does everything outside printable ASCII. The walk is per UTF-16 unit: a
// character stored as a surrogate pair gives two underscores.
QString asciiFileName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out.append(c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"') || c == QLatin1Char('\\') ? QLatin1Char('_') : c);
    return out;
}

} // namespace

// Gate for the JSON handlers. When it returns nullopt the error reply is already written, so the
// caller must return without touching the response again.
std::optional<Passport::Session> EmulatorServer::apiSession(Call &call)
{
    const auto session = m_passport.session(call.cookies);
    if (!session) {
        apiError(call, NotSignedIn, QStringLiteral("not signed in"));
        return std::nullopt;
    }
    // The token is read from the query string even on POST calls, and is compared only once the
    // cookies have named a session. A request with neither therefore gets NotSignedIn, not
    // BadRequestToken.
    if (call.param(QStringLiteral("qzstoken")) != session->qzstoken) {
        apiError(call, BadRequestToken, QStringLiteral("qzstoken missing or wrong"));
        return std::nullopt;
    }
    return session;
}

void EmulatorServer::apiList(Call &call)
{
    if (!apiSession(call))
        return;
    DiskStore::ListOptions options;
    options.order = call.param(QStringLiteral("order"), QStringLiteral("name"));
    options.desc = call.param(QStringLiteral("desc")) == QLatin1String("1");
    // Unlike the other listings, num falls back to 0 here and has no lower bound, so 0 reaches the
    // store as the sign that the client named no page size.
    if (!intValue(call.param(QStringLiteral("page")), 1, &options.page) || !intValue(call.param(QStringLiteral("num")), 0, &options.num)) {
        apiError(call, DiskStore::ParamError, QStringLiteral("page and num are numbers"));
        return;
    }
    const DiskStore::Listing listing = m_disk.list(call.param(QStringLiteral("dir"), QStringLiteral("/")), options);
    if (listing.error != DiskStore::Ok) {
        apiError(call, listing.error, QStringLiteral("no such directory"));
        return;
    }
    // The entries are handed over as ready array text and not as a QJsonArray, which is why the
    // reply goes through jsonWithList instead of json.
    jsonWithList(call, QJsonObject{{QStringLiteral("errno"), 0}}, "list", listing.entries);
}

void EmulatorServer::apiCategoryList(Call &call)
{
    if (!apiSession(call))
        return;
    DiskStore::ListOptions options;
    options.order = call.param(QStringLiteral("order"), QStringLiteral("name"));
    options.desc = call.param(QStringLiteral("desc")) == QLatin1String("1");
    int category = 0;
    // The conditions run left to right and stop at the first failure, so num is compared with 1
    // only after it has been parsed. A page below 1 is not refused here; it goes on to the store,
    // whose error is then reported.
    if (!intValue(call.param(QStringLiteral("category")), 0, &category) || !intValue(call.param(QStringLiteral("page")), 1, &options.page)
        || !intValue(call.param(QStringLiteral("num")), kPageSize, &options.num) || options.num < 1) {
        apiError(call, DiskStore::ParamError, QStringLiteral("category, page and num are numbers"));
        return;
    }
    const DiskStore::Listing listing = m_disk.categoryList(category, options);
    if (listing.error != DiskStore::Ok) {
        apiError(call, listing.error, QStringLiteral("no such category"));
        return;
    }
    jsonWithList(call, QJsonObject{{QStringLiteral("errno"), 0}, {QStringLiteral("total"), listing.total}}, "info",
                 listing.entries);
}

void EmulatorServer::apiRecycleList(Call &call)
{
    if (!apiSession(call))
        return;
    DiskStore::ListOptions options;
    if (!intValue(call.param(QStringLiteral("page")), 1, &options.page) || !intValue(call.param(QStringLiteral("num")), kPageSize, &options.num)
        || options.num < 1) {
        apiError(call, DiskStore::ParamError, QStringLiteral("page and num are numbers"));
        return;
    }
    const DiskStore::Listing listing = m_disk.recycleList(options);
    if (listing.error != DiskStore::Ok) {
        apiError(call, listing.error, QStringLiteral("bad page"));
        return;
    }
    jsonWithList(call, QJsonObject{{QStringLiteral("errno"), 0}}, "list", listing.entries);
}

void EmulatorServer::apiRecycleRestore(Call &call)
{
    // The method is checked before the session, so a request that is not a POST is refused
    // whatever its cookies are.
    if (!requirePost(call) || !apiSession(call))
        return;
    QList<qint64> ids;
    if (!idList(call.field(QStringLiteral("fidlist")), &ids) || ids.isEmpty()) {
        apiError(call, DiskStore::ParamError, QStringLiteral("fidlist is a non-empty JSON array of fs_id"));
        return;
    }
    QJsonArray info;
    bool allDone = true;
    // One id that fails does not stop the rest: each gets its own entry in info, in request order.
    // With two ids of which the second fails, the first stays restored and the overall errno is
    // BatchFailed.
    for (qint64 id : ids) {
        const int error = m_disk.restore(id);
        allDone = allDone && error == DiskStore::Ok;
        info.append(QJsonObject{{QStringLiteral("fs_id"), id}, {QStringLiteral("errno"), error}});
    }
    json(call, QJsonObject{{QStringLiteral("errno"), allDone ? 0 : int(DiskStore::BatchFailed)}, {QStringLiteral("info"), info}});
}

void EmulatorServer::apiSearch(Call &call)
{
    if (!apiSession(call))
        return;
    DiskStore::ListOptions options;
    options.order = call.param(QStringLiteral("order"), QStringLiteral("time"));
    // With no order and desc given, results are sorted by time, descending. An explicit desc
    // counts only when it is "1", whereas recursion below is on for anything but "0".
    options.desc = call.param(QStringLiteral("desc"), QStringLiteral("1")) == QLatin1String("1");
    if (!intValue(call.param(QStringLiteral("page")), 1, &options.page) || !intValue(call.param(QStringLiteral("num")), kPageSize, &options.num)
        || options.num < 1) {
        apiError(call, DiskStore::ParamError, QStringLiteral("page and num are numbers"));
        return;
    }
    const bool recursive = call.param(QStringLiteral("recursion"), QStringLiteral("1")) != QLatin1String("0");
    const DiskStore::Listing listing =
        m_disk.search(call.param(QStringLiteral("key")), call.param(QStringLiteral("dir"), QStringLiteral("/")), recursive, options);
    if (listing.error != DiskStore::Ok) {
        apiError(call, listing.error, QStringLiteral("bad search"));
        return;
    }
    jsonWithList(call, QJsonObject{{QStringLiteral("errno"), 0}, {QStringLiteral("more"), listing.hasMore ? 1 : 0}},
                 "list", listing.entries);
}

void EmulatorServer::apiFileManager(Call &call)
{
    if (!requirePost(call) || !apiSession(call))
        return;
    // The operation comes from the query string while the list it works on comes from the form
    // body.
    const QString opera = call.param(QStringLiteral("opera"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(call.field(QStringLiteral("filelist")).toUtf8(), &error);
    if ((opera != QLatin1String("rename") && opera != QLatin1String("delete")) || error.error != QJsonParseError::NoError
        || !doc.isArray() || doc.array().isEmpty()) {
        apiError(call, DiskStore::ParamError, QStringLiteral("opera is rename or delete, filelist a non-empty JSON array"));
        return;
    }
    // Check the whole list before touching anything: a malformed item fails the call.
    const QJsonArray items = doc.array();
    for (const QJsonValue &v : items) {
        // The expected shape depends on the operation: rename takes objects such as
        // {"path":"/a","newname":"b"}, delete takes plain strings such as "/a".
        const bool ok = opera == QLatin1String("rename")
            ? v.isObject() && v.toObject().value(QStringLiteral("path")).isString() && v.toObject().value(QStringLiteral("newname")).isString()
            : v.isString();
        if (!ok) {
            apiError(call, DiskStore::ParamError, QStringLiteral("malformed filelist item"));
            return;
        }
    }
    QJsonArray info;
    bool allDone = true;
    // Items are applied one after another with no rollback, so earlier changes stay when a later
    // one fails, and a later item sees the disk as the earlier ones left it.
    for (const QJsonValue &v : items) {
        const QString path = opera == QLatin1String("rename") ? v.toObject().value(QStringLiteral("path")).toString() : v.toString();
        const int result = opera == QLatin1String("rename")
            ? m_disk.rename(path, v.toObject().value(QStringLiteral("newname")).toString())
            : m_disk.remove(path);
        allDone = allDone && result == DiskStore::Ok;
        info.append(QJsonObject{{QStringLiteral("errno"), result}, {QStringLiteral("path"), path}});
    }
    json(call, QJsonObject{{QStringLiteral("errno"), allDone ? 0 : int(DiskStore::BatchFailed)}, {QStringLiteral("info"), info}});
}

void EmulatorServer::shareSet(Call &call)
{
    if (!requirePost(call) || !apiSession(call))
        return;
    QList<qint64> ids;
    QList<qint64> channels;
    const QString schannel = call.field(QStringLiteral("schannel"));
    const QString password = call.field(QStringLiteral("pwd"));
    static const QRegularExpression fourChars(QStringLiteral("^[A-Za-z0-9]{4}$"));
    // A password is required only for schannel 4. For schannel 0 it is not looked at, and an empty
    // one is passed to the registry further down.
    if (!idList(call.field(QStringLiteral("fid_list")), &ids) || ids.isEmpty()
        || !idList(call.field(QStringLiteral("channel_list"), QStringLiteral("[]")), &channels)
        || (schannel != QLatin1String("0") && schannel != QLatin1String("4"))
        || (schannel == QLatin1String("4") && !fourChars.match(password).hasMatch())) {
        apiError(call, DiskStore::ParamError,
                 QStringLiteral("fid_list is a non-empty JSON array, schannel 0 or 4, a private share needs a four-character pwd"));
        return;
    }
    DiskStore::Entry first;
    // Runs backwards so that every id is checked and the last lookup is that of ids[0], leaving
    // its entry in first. For [7, 9] it looks up 9, then 7, and the share is described by 7. No
    // share is created if one lookup fails.
    for (int i = ids.size() - 1; i >= 0; --i) {
        if (!m_disk.findFsId(ids.at(i), &first)) {
            apiError(call, DiskStore::NotFound, QStringLiteral("no file with fs_id %1").arg(ids.at(i)));
            return;
        }
    }
    // A directory has no file category, so -1 stands in for it.
    const int category = first.info.isDir() ? -1 : DiskStore::categoryOf(first.info.fileName());
    const ShareRegistry::Share share =
        m_shares.create(ids, first.remote, category, schannel == QLatin1String("4") ? password : QString());
    const QString link = m_shares.linkOf(share);
    json(call, QJsonObject{{QStringLiteral("errno"), 0},
                           {QStringLiteral("shareId"), share.shareId},
                           {QStringLiteral("shorturl"), link},
                           {QStringLiteral("ctime"), share.ctime}});
}

void EmulatorServer::shareRecord(Call &call)
{
    if (!apiSession(call))
        return;
    int page = 1;
    int num = kSharePageSize;
    // The page is bounded here because the registry call below returns just a list and a total,
    // with no error code to pass on.
    if (!intValue(call.param(QStringLiteral("page")), 1, &page) || !intValue(call.param(QStringLiteral("num")), kSharePageSize, &num)
        || page < 1 || num < 1) {
        apiError(call, DiskStore::ParamError, QStringLiteral("page and num are positive numbers"));
        return;
    }
    int total = 0;
    const QJsonArray list = m_shares.page(page, num, &total);
    json(call, QJsonObject{{QStringLiteral("errno"), 0}, {QStringLiteral("total"), total}, {QStringLiteral("list"), list}});
}

void EmulatorServer::shareCancel(Call &call)
{
    if (!requirePost(call) || !apiSession(call))
        return;
    QList<qint64> ids;
    if (!idList(call.field(QStringLiteral("shareid_list")), &ids) || ids.isEmpty()) {
        apiError(call, DiskStore::ParamError, QStringLiteral("shareid_list is a non-empty JSON array"));
        return;
    }
    // The registry gives one answer for the whole list, so the reply has no entry per share,
    // unlike the batch calls on files.
    if (!m_shares.cancel(ids)) {
        apiError(call, DiskStore::NotFound, QStringLiteral("share not found"));
        return;
    }
    json(call, QJsonObject{{QStringLiteral("errno"), 0}, {QStringLiteral("err_msg"), QString()}});
}

void EmulatorServer::sharePage(Call &call)
{
    // The share code is whatever follows the first three characters of the path, so "/x/abc" would
    // look up "abc".
    const auto share = m_shares.byCode(call.path.mid(3));
    if (!share) {
        simplePage(call, QStringLiteral("Share not found"), QStringLiteral("<p>This share has been cancelled or does not exist.</p>"));
        // Set after simplePage so that 404 is the status that stands.
        call.res.status = 404;
        return;
    }
    // With no slash in the path lastIndexOf gives -1, the offset becomes 0 and the whole text is
    // the name.
    const QString name = share->typicalPath.mid(share->typicalPath.lastIndexOf(QLatin1Char('/')) + 1);
    // A missing and a wrong code lead to the same form. The form names no method or action, so a
    // browser sends it as a GET to the same address with pwd in the query, which is where this
    // test reads it.
    if (!share->password.isEmpty() && call.param(QStringLiteral("pwd")) != share->password) {
        simplePage(call, QStringLiteral("Nimbrel share"),
                   QStringLiteral("<form><p>Enter the extraction code</p><input name=\"pwd\" maxlength=\"4\"><button>Open</button></form>"));
        return;
    }
    simplePage(call, name, QStringLiteral("<h1>%1</h1><p>Shared from Nimbrel.</p>").arg(name.toHtmlEscaped()));
}

void EmulatorServer::pcsFile(Call &call)
{
    // Errors of this endpoint carry a real HTTP status next to the JSON errno, so a download
    // client can tell a refusal from file content.
    const auto pcsError = [&call](int status, int code, const QString &message) {
        call.res.status = status;
        call.res.set_content(HttpUtil::toJson(QJsonObject{{QStringLiteral("errno"), code},
                                                          {QStringLiteral("err_msg"), message}}),
                             "application/json; charset=utf-8");
    };
    if (call.param(QStringLiteral("method")) != QLatin1String("download")) {
        pcsError(400, DiskStore::ParamError, QStringLiteral("param error"));
        return;
    }
    // Only the session cookies count here; qzstoken is not asked for.
    if (!m_passport.session(call.cookies)) {
        pcsError(403, NotSignedIn, QStringLiteral("access denied: no valid session"));
        return;
    }
    QString local;
    if (!m_disk.resolve(call.param(QStringLiteral("path")), &local) || !QFileInfo(local).isFile()) {
        pcsError(404, DiskStore::NotFound, QStringLiteral("file does not exist"));
        return;
    }
    const QFileInfo info(local);
    const std::uint64_t size = std::uint64_t(info.size());
    const QString name = info.fileName();
    // These headers are set before the range is examined, so a 416 answer carries them too.
    call.res.set_header("Accept-Ranges", "bytes");
    call.res.set_header("Content-Disposition", QStringLiteral("attachment;filename=\"%1\";filename*=utf-8''%2")
                                                   .arg(asciiFileName(name), QString::fromStdString(HttpUtil::percentEncode(name)))
                                                   .toStdString());

    // With ignoreRange armed the header is not even parsed, so neither a 206 nor a 416 can result
    // from what the client asked for.
    HttpUtil::ByteRange range = call.ignoreRange ? HttpUtil::ByteRange() : HttpUtil::parseRange(call.req.get_header_value("Range"), size);
    if (range.kind == HttpUtil::ByteRange::Unsatisfiable) {
        call.res.status = 416;
        call.res.set_header("Content-Range", "bytes */" + std::to_string(size));
        call.res.set_content("", "text/plain");
        return;
    }
    const bool partial = range.kind == HttpUtil::ByteRange::Satisfiable;
    std::uint64_t first = partial ? range.first : 0;
    // Both ends are inclusive. The test for zero keeps the unsigned size - 1 from wrapping round
    // on an empty file.
    std::uint64_t last = partial ? range.last : (size == 0 ? 0 : size - 1);
    std::uint64_t announcedTotal = size;
    if (partial && call.wrongRange) {
        // Serve and announce a neighbouring range instead of the requested one.
        if (last + 1 < size) {
            // The length stays the same in all three cases; only the position or the total is off.
            // For a file of 100 bytes, 0-9 becomes 1-10, 90-99 becomes 89-98, and 0-99, which has
            // no neighbour, keeps its bytes but announces a total of 101.
            ++first;
            ++last;
        } else if (first > 0) {
            --first;
            --last;
        } else {
            announcedTotal = size + 1;
        }
    }
    // Must come before the provider is set up: with first and last both 0, the length last - first
    // + 1 would announce one byte that does not exist.
    if (size == 0) {
        call.res.set_content("", "application/octet-stream");
        return;
    }
    // Once the provider is installed the descriptor belongs to the response and its release
    // callback closes it. A return added between this line and set_content_provider would have to
    // close it first.
    const int fd = ::open(QFile::encodeName(local).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        pcsError(500, ReadFailed, QStringLiteral("cannot read the file"));
        return;
    }
    if (partial) {
        call.res.status = 206;
        call.res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                                 + std::to_string(announcedTotal));
    }
    // One read buffer per answer; the file is never held in memory.
    auto buffer = std::make_shared<std::vector<char>>(256 * 1024);
    // The body is sent after this method has returned, so the lambdas capture by value and share
    // ownership of the buffer; a reference to a local would dangle.
    call.res.set_content_provider(
        std::size_t(last - first + 1), "application/octet-stream",
        [fd, first, buffer](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            const std::size_t want = std::min(length, buffer->size());
            // The offset counts from the start of the body, so first is added to get the file
            // position: a range starting at 1000 reads its second full block at 1000 + 262144. A
            // short read is fine, because the provider is called again with the offset moved on.
            const ssize_t n = ::pread(fd, buffer->data(), want, off_t(first + offset));
            // Covers a read error and also a file that shrank after its size was taken. Returning
            // false aborts the transfer, since the announced length can no longer be met.
            if (n <= 0)
                return false;
            return sink.write(buffer->data(), std::size_t(n));
        },
        [fd](bool) { ::close(fd); });
}

void EmulatorServer::thumbnail(Call &call)
{
    QByteArray data;
    QString mimeType;
    // No session is looked up: path, size and sign go to the store, and any refusal gives the same
    // 404.
    if (!m_disk.thumbnail(call.param(QStringLiteral("path")), call.param(QStringLiteral("size")), call.param(QStringLiteral("sign")),
                          &data, &mimeType)) {
        call.res.status = 404;
        call.res.set_content("no such thumbnail", "text/plain");
        return;
    }
    // Lets a client reuse the picture for an hour without asking again.
    call.res.set_header("Cache-Control", "max-age=3600");
    call.res.set_content(data.constData(), std::size_t(data.size()), mimeType.toStdString());
}
