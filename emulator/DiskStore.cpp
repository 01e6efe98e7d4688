/*
 * Presents the folder tree under one root as a remote disk whose paths start with "/". Requests
 * pass through resolve(), which turns a remote path into a local one and refuses links; listings
 * then collect entries with walk() and let page() sort, cut and write them as JSON. Deleted
 * entries move to a recycle folder in the state directory, with a record list saved after each
 * change. m_mutex guards that list and the renames and moves in the tree, while m_cacheMutex
 * guards the digest and thumbnail caches.
 */
#include "emulator/DiskStore.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "emulator/HttpUtil.h"
#include "emulator/StateFile.h"

namespace {

// Days a deleted entry stays in the recycle bin.
constexpr qint64 kRecycleDays = 10;

struct ThumbSize {
    const char *name;
    int width;
    int height;
};
const ThumbSize kThumbSizes[] = {
    {"icon", 120, 120},
    {"url1", 140, 90},
    {"url2", 360, 270},
    {"url3", 850, 580},
};

// Uses lstat, which looks at the link itself and not at its target. A path that can't be examined
// counts as no link, so callers also check exists() where that matters.
bool isLink(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode);
}

// A link counts as existing even when its target is gone, so a name held by a dangling link is
// never taken for a free one.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Copies a tree when a rename cannot (the recycle area may be on another device).
bool copyTree(const QString &from, const QString &to)
{
    // A link anywhere in the tree makes the whole copy fail. What was copied until then stays in
    // place, and moveTree() clears it away.
    const QFileInfo info(from);
    if (info.isSymLink())
        return false;
    if (info.isDir()) {
        if (!QDir().mkpath(to))
            return false;
        const QFileInfoList children = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &child : children) {
            if (!copyTree(child.filePath(), to + QLatin1Char('/') + child.fileName()))
                return false;
        }
    } else if (!QFile::copy(from, to)) {
        return false;
    }
    // Done after the content is written, since writing would set a new time. A folder can't be
    // opened this way, so only files get their old time back, and a failure here does not fail the
    // copy.
    QFile copied(to);
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    return true;
}

bool moveTree(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // EXDEV means the two paths are on different file systems, the one failure that copying can
    // get round. Any other error would only repeat itself or hide a real problem.
    if (errno != EXDEV)
        return false;
    if (!copyTree(from, to)) {
        // Half a copy must not stay under the target name; the source is still complete at this
        // point because it is deleted only after the whole copy succeeded.
        QFileInfo(to).isDir() ? void(QDir(to).removeRecursively()) : void(QFile::remove(to));
        return false;
    }
    return QFileInfo(from).isDir() ? QDir(from).removeRecursively() : QFile::remove(from);
}

QString joinRemote(const QString &dir, const QString &name)
{
    // The root already ends in a slash: "/" and "a" give "/a", not "//a", which would change the
    // identifier computed from the path.
    return dir == QLatin1String("/") ? QLatin1Char('/') + name : dir + QLatin1Char('/') + name;
}

QString parentOf(const QString &remote)
{
    const int slash = remote.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/", as does the root itself.
    return slash <= 0 ? QStringLiteral("/") : remote.left(slash);
}

// "a.txt" -> "a(1).txt", "a(2).txt", ... the first name not taken.
QString freeName(const QString &localDir, const QString &name)
{
    if (!exists(localDir + QLatin1Char('/') + name))
        return name;
    // Only a dot after the first character starts an extension: "a.tar.gz" becomes "a.tar(1).gz",
    // while ".profile" has none and becomes ".profile(1)".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int i = 1;; ++i) {
        const QString candidate = QStringLiteral("%1(%2)%3").arg(stem).arg(i).arg(ext);
        if (!exists(localDir + QLatin1Char('/') + candidate))
            return candidate;
    }
}

} // namespace

// The root must exist, since canonicalPath() returns an empty string otherwise. Links in the
// root's own path are resolved here once, so resolve() needs to check only the parts below it. The
// signing key is made per store and not saved here.
DiskStore::DiskStore(const QString &root, const QString &stateDir)
    : m_root(QDir(root).canonicalPath())
    , m_stateDir(stateDir)
    , m_signKey(HttpUtil::randomToken(32).toLatin1())
{
    // remove() renames entries into this folder and does not create it itself.
    QDir().mkpath(recycleDir());
    loadRecycle();
}

void DiskStore::setThumbnailOrigin(const QString &origin)
{
    // Goes in front of "/thumbnail" in the links made from now on, so it has to be set before the
    // first listing is written.
    m_thumbOrigin = origin;
}

bool DiskStore::normalizePath(const QString &path, QString *normalized)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    QStringList parts;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // Dot parts are refused, not collapsed, so a path can't climb above the root. Empty parts
        // are dropped: "//a///b/" gives "/a/b", and "/" stays "/". On refusal the output is left
        // untouched.
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
        parts.append(piece);
    }
    *normalized = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return true;
}

bool DiskStore::resolve(const QString &remote, QString *local, QString *normalized) const
{
    QString norm;
    if (!normalizePath(remote, &norm))
        return false;
    // Every part is checked on the way down, not just the last: with root /srv/disk, "/a/b" tests
    // /srv/disk/a and then /srv/disk/a/b. A link in the middle would otherwise lead out of the
    // root unnoticed.
    QString current = m_root;
    if (norm != QLatin1String("/")) {
        const QStringList parts = norm.mid(1).split(QLatin1Char('/'));
        for (const QString &part : parts) {
            current += QLatin1Char('/') + part;
            if (!exists(current) || isLink(current))
                return false;
        }
    }
    const QFileInfo info(current);
    // Sockets, pipes and devices are no part of the disk. Both outputs are optional and are
    // written only on success.
    if (!info.isDir() && !info.isFile())
        return false;
    if (local)
        *local = current;
    if (normalized)
        *normalized = norm;
    return true;
}

int DiskStore::categoryOf(const QString &fileName)
{
    // Built on the first call and then only read, so concurrent callers can share it. Extensions
    // are stored in lowercase because the lookup lowers the name's own: "photo.JPG" finds "jpg"
    // and gives 3.
    static const QHash<QString, int> byExtension = [] {
        QHash<QString, int> h;
        const auto add = [&h](int category, std::initializer_list<const char *> exts) {
            for (const char *e : exts)
                h.insert(QLatin1String(e), category);
        };
        add(1, {"mp4", "mkv", "avi", "mov", "wmv", "flv", "rmvb", "rm", "3gp", "webm", "m4v", "mpg", "mpeg", "ts"});
        add(2, {"mp3", "flac", "wav", "ogg", "aac", "m4a", "wma", "ape", "opus"});
        add(3, {"jpg", "jpeg", "png", "gif", "bmp", "webp", "svg", "tif", "tiff", "ico"});
        add(4, {"txt", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "md", "odt", "ods", "odp", "rtf", "csv", "epub"});
        add(5, {"exe", "msi", "apk", "dmg", "deb", "rpm", "bat", "com", "appimage"});
        add(7, {"torrent"});
        return h;
    }();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Category 6 takes whatever the table does not know, including names without a dot.
    if (dot < 0)
        return 6;
    return byExtension.value(fileName.mid(dot + 1).toLower(), 6);
}

qint64 DiskStore::fsIdOf(const QString &remotePath)
{
    // Stable per path, 15 digits: well inside what a JSON number holds exactly.
    const QByteArray digest = QCryptographicHash::hash(remotePath.toUtf8(), QCryptographicHash::Md5);
    // The first eight digest bytes form a 64-bit number, highest byte first. The remainder runs
    // from 0 to 899999999999999, so adding 100000000000000 gives at most 999999999999999. The id
    // depends on the path alone: a renamed or moved entry gets a new one.
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(digest.at(i));
    return qint64(v % 900000000000000ULL + 100000000000000ULL);
}

QString DiskStore::thumbnailSign(const QString &remote, const QString &size) const
{
    // Signs path and size together, so a link for one size can't be changed to ask for another.
    // The 64 hex digits of the SHA-256 code are cut to 32, and thumbnail() compares against the
    // same cut form.
    const QByteArray text = remote.toUtf8() + '\n' + size.toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(text, m_signKey, QCryptographicHash::Sha256).toHex().left(32));
}

QJsonObject DiskStore::thumbsFor(const QString &remote) const
{
    QJsonObject thumbs;
    for (const ThumbSize &size : kThumbSizes) {
        const QString name = QLatin1String(size.name);
        // All four values go into one arg() call: a percent-encoded path can hold text such as
        // "%2B", which a chain of arg() calls could take for a place marker. The signature covers
        // the unencoded path, so thumbnail() must be given the decoded one.
        thumbs.insert(name, QStringLiteral("%1/thumbnail?size=%2&path=%3&sign=%4")
                                .arg(m_thumbOrigin, name, QString::fromStdString(HttpUtil::percentEncode(remote)),
                                     thumbnailSign(remote, name)));
    }
    return thumbs;
}

// Gets type, size and times from a single statx call that does not follow links. If it fails, the
// entry is returned with only its path, name and file info filled in.
DiskStore::Entry DiskStore::entryFacts(const QString &remote, const QString &localPath)
{
    Entry e;
    e.remote = remote;
    e.info = QFileInfo(localPath);
    e.name = remote == QLatin1String("/") ? QString() : remote.mid(remote.lastIndexOf(QLatin1Char('/')) + 1);
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(localPath).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
        return e;
    e.dir = S_ISDIR(st.stx_mode);
    // Links could lead anywhere on the machine: they are not part of the disk.
    e.plain = e.dir || S_ISREG(st.stx_mode);
    e.size = e.dir ? 0 : qint64(st.stx_size);
    // Whole milliseconds, the remainder cut off: 12 s and 345678901 ns give 12345. The digest
    // cache compares this value, so changes within one second are still noticed.
    e.mtimeMs = qint64(st.stx_mtime.tv_sec) * 1000 + st.stx_mtime.tv_nsec / 1000000;
    const qint64 mtime = qint64(st.stx_mtime.tv_sec);
    e.ctime = (st.stx_mask & STATX_BTIME) ? qint64(st.stx_btime.tv_sec) : 0;
    // Not every file system reports a creation time, and a copied file whose old modification time
    // was put back is created later than it was modified. Both cases fall back to the modification
    // time, so ctime never exceeds it.
    if (e.ctime <= 0 || e.ctime > mtime)
        e.ctime = mtime;
    return e;
}

QJsonObject DiskStore::entry(const QString &remote, const QFileInfo &info)
{
    // Only the path is taken from info; size and times are read afresh.
    return entry(entryFacts(remote, info.filePath()));
}

namespace {
void appendJsonString(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Members into an object, for the single entries kept in records.
struct ObjectWriter {
    QJsonObject &object;
    void member(const char *name, qint64 value) { object.insert(QLatin1String(name), value); }
    void member(const char *name, const QString &value) { object.insert(QLatin1String(name), value); }
    void member(const char *name, const QJsonObject &value) { object.insert(QLatin1String(name), value); }
};

// Members as text, for listings of thousands of entries: no object per entry.
// Every member ends with a comma; the caller turns the last one into '}'.
struct TextWriter {
    std::string &out;
    void name(const char *name)
    {
        // Member names are written without escaping, so they must hold no quotes, backslashes or
        // control characters.
        out += '"';
        out += name;
        out += "\":";
    }
    void member(const char *n, qint64 value)
    {
        name(n);
        out += std::to_string(value);
        out += ',';
    }
    void member(const char *n, const QString &value)
    {
        name(n);
        appendJsonString(out, value);
        out += ',';
    }
    void member(const char *n, const QJsonObject &value)
    {
        name(n);
        out += HttpUtil::toJson(value);
        out += ',';
    }
};
} // namespace

// Holds the one list of members for both output forms, so records and listings can't drift apart.
// A writer needs member() for numbers, strings and objects.
template <class Writer>
void DiskStore::writeEntry(Writer &writer, const Entry &e)
{
    const qint64 mtime = e.mtimeMs / 1000;
    writer.member("fs_id", fsIdOf(e.remote));
    writer.member("path", e.remote);
    writer.member("server_filename", e.name);
    writer.member("isdir", e.dir ? 1 : 0);
    writer.member("size", e.size);
    writer.member("server_mtime", mtime);
    writer.member("server_ctime", e.ctime);
    writer.member("local_mtime", mtime);
    writer.member("local_ctime", e.ctime);
    writer.member("unlist", 0);
    writer.member("oper_id", 0);
    if (e.dir) {
        // Hidden and system entries count as content, the same filter walk() uses, so a folder
        // marked empty also lists as empty.
        const bool empty = QDir(e.info.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        writer.member("category", 6);
        writer.member("dir_empty", empty ? 1 : 0);
        writer.member("empty", 0);
    } else {
        const int category = categoryOf(e.name);
        writer.member("category", category);
        // Reads the whole file unless its digest is cached, which makes this the costly member.
        // page() writes only the entries of the requested page, so the others are not hashed for
        // it.
        writer.member("md5", md5(e.info.filePath(), e.size, e.mtimeMs));
        writer.member("object_key",
                      QString::fromLatin1(QCryptographicHash::hash(e.remote.toUtf8() + QByteArray::number(e.size),
                                                                   QCryptographicHash::Sha1).toHex()));
        if (category == 3)
            writer.member("thumbs", thumbsFor(e.remote));
    }
}

QJsonObject DiskStore::entry(const Entry &e)
{
    QJsonObject object;
    ObjectWriter writer{object};
    writeEntry(writer, e);
    return object;
}

void DiskStore::appendEntryJson(std::string &out, const Entry &e)
{
    out += '{';
    TextWriter writer{out};
    writeEntry(writer, e);
    // Overwrites the comma after the last member. This relies on writeEntry() writing at least one
    // member; with none, the opening brace would be lost.
    out.back() = '}';
}

void DiskStore::walk(const QString &remoteDir, const QString &localDir, bool recursive,
                     const std::function<void(const Entry &)> &visit) const
{
    // Entries arrive in whatever order the directory gives them; page() does the sorting. A folder
    // is visited before its content, and since links are skipped, the recursion can't run in
    // circles.
    QDirIterator it(localDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString local = it.next();
        const Entry e = entryFacts(joinRemote(remoteDir, it.fileName()), local);
        if (!e.plain)
            continue;
        visit(e);
        if (recursive && e.dir)
            walk(e.remote, local, true, visit);
    }
}

DiskStore::Listing DiskStore::page(QVector<Entry> entries, const ListOptions &options, bool dirsFirst)
{
    Listing listing;
    // Pages count from 1, and num 0 asks for everything, whatever the page number.
    if (options.page < 1 || options.num < 0) {
        listing.error = ParamError;
        return listing;
    }
    enum { ByName, ByTime, BySize } order = ByName;
    if (options.order == QLatin1String("time"))
        order = ByTime;
    else if (options.order == QLatin1String("size"))
        order = BySize;
    const bool desc = options.desc;
    // Case-folded names made once, not in every comparison.
    QVector<QString> folded;
    folded.reserve(entries.size());
    for (const Entry &e : qAsConst(entries))
        folded.append(e.name.toCaseFolded());
    // Sorts positions instead of entries: moving an int is cheap, and folded.at(i) keeps belonging
    // to entries.at(i) throughout the sort.
    QVector<int> index(entries.size());
    for (int i = 0; i < index.size(); ++i)
        index[i] = i;
    std::stable_sort(index.begin(), index.end(), [&](int ia, int ib) {
        const Entry &a = entries.at(ia);
        const Entry &b = entries.at(ib);
        // Decided before the direction is applied, so folders stay in front in descending order
        // too.
        if (dirsFirst && a.dir != b.dir)
            return a.dir;
        int cmp = 0;
        if (order == ByTime) {
            // Compares whole seconds, the precision the listing shows; entries of the same second
            // are then ordered by name.
            const qint64 ta = a.mtimeMs / 1000;
            const qint64 tb = b.mtimeMs / 1000;
            cmp = ta < tb ? -1 : (ta > tb ? 1 : 0);
        } else if (order == BySize) {
            cmp = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
        }
        if (cmp == 0)
            cmp = folded.at(ia).compare(folded.at(ib));
        // Paths are unique, so this last step leaves no ties. Without it, equal names from
        // different folders could change places between two requests and appear on two pages or on
        // none.
        if (cmp == 0)
            cmp = QString::compare(a.remote, b.remote);
        return desc ? cmp > 0 : cmp < 0;
    });
    listing.total = entries.size();
    int first = 0;
    int last = entries.size();
    if (options.num > 0) {
        // The product is formed in 64 bits because page and num come from the caller. With 25
        // entries and num 10, page 3 covers 20 to 24 with nothing more to come, and page 4 starts
        // at 25 and gives "[]".
        first = int(qMin<qint64>(qint64(options.page - 1) * options.num, entries.size()));
        last = qMin(first + options.num, entries.size());
    }
    listing.hasMore = last < entries.size();
    std::string &out = listing.entries;
    out.clear();
    // The 400 bytes per entry are only a reservation against repeated growth; longer entries still
    // fit.
    out.reserve(std::size_t(last - first) * 400 + 2);
    out += '[';
    for (int i = first; i < last; ++i) {
        if (i > first)
            out += ',';
        appendEntryJson(out, entries.at(index.at(i)));
    }
    out += ']';
    return listing;
}

DiskStore::Listing DiskStore::list(const QString &dir, const ListOptions &options)
{
    QString local;
    QString norm;
    if (!resolve(dir, &local, &norm) || !QFileInfo(local).isDir()) {
        Listing l;
        l.error = NotFound;
        return l;
    }
    QVector<Entry> entries;
    walk(norm, local, false, [&entries](const Entry &e) { entries.append(e); });
    return page(entries, options, true);
}

DiskStore::Listing DiskStore::categoryList(int category, const ListOptions &options)
{
    if (category < 1 || category > 7) {
        Listing l;
        l.error = ParamError;
        return l;
    }
    QVector<Entry> entries;
    // Scans the whole disk on each call, as no index by category is kept. Folders are left out
    // although their entries also say category 6.
    walk(QStringLiteral("/"), m_root, true, [&](const Entry &e) {
        if (!e.dir && categoryOf(e.name) == category)
            entries.append(e);
    });
    return page(entries, options, false);
}

DiskStore::Listing DiskStore::search(const QString &key, const QString &dir, bool recursive, const ListOptions &options)
{
    QString local;
    QString norm;
    // Trimming serves only to refuse a blank key; the match below uses the key as given,
    // surrounding spaces included.
    if (key.trimmed().isEmpty()) {
        Listing l;
        l.error = ParamError;
        return l;
    }
    if (!resolve(dir, &local, &norm) || !QFileInfo(local).isDir()) {
        Listing l;
        l.error = NotFound;
        return l;
    }
    QVector<Entry> entries;
    walk(norm, local, recursive, [&](const Entry &e) {
        if (e.name.contains(key, Qt::CaseInsensitive))
            entries.append(e);
    });
    return page(entries, options, false);
}

int DiskStore::rename(const QString &path, const QString &newName)
{
    // The new name must be a single path part: a slash or ".." would turn the rename into a move
    // to another folder.
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0))
        || newName == QLatin1String(".") || newName == QLatin1String(".."))
        return InvalidName;
    QMutexLocker locker(&m_mutex);
    QString local;
    QString norm;
    if (!resolve(path, &local, &norm))
        return NotFound;
    if (norm == QLatin1String("/"))
        return InvalidName;
    const QString target = QFileInfo(local).path() + QLatin1Char('/') + newName;
    // Has to come before the exists() test, which would find the entry itself and report its
    // unchanged name as taken.
    if (target == local)
        return Ok;
    // std::rename replaces an existing file without asking, so a taken name must be caught first.
    if (exists(target))
        return AlreadyExists;
    if (std::rename(QFile::encodeName(local).constData(), QFile::encodeName(target).constData()) != 0)
        return InvalidName;
    return Ok;
}

QString DiskStore::recycleDir() const
{
    return m_stateDir + QStringLiteral("/recycle");
}

int DiskStore::remove(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    QString local;
    QString norm;
    if (!resolve(path, &local, &norm))
        return NotFound;
    if (norm == QLatin1String("/"))
        return InvalidName;
    const QFileInfo info(local);
    RecycleRecord record;
    // Taken before the move, while the content is still at its path and its digest can be read.
    // The thumbnail links are dropped because they name a path the content is about to leave.
    record.entry = entry(norm, info);
    record.entry.remove(QStringLiteral("thumbs"));
    record.deletedAt = QDateTime::currentSecsSinceEpoch();
    // Must have the form loadRecycle() accepts, 24 lowercase hex digits, or the record would be
    // skipped at the next start.
    record.storedName = HttpUtil::randomToken(24, true);
    if (!moveTree(local, recycleDir() + QLatin1Char('/') + record.storedName))
        return InvalidName;
    // Recorded only after the move succeeded, newest first; recycleList() and restore() rely on
    // that order.
    m_recycle.prepend(record);
    saveRecycle();
    return Ok;
}

DiskStore::Listing DiskStore::recycleList(const ListOptions &options)
{
    Listing listing;
    if (options.page < 1 || options.num < 0) {
        listing.error = ParamError;
        return listing;
    }
    QMutexLocker locker(&m_mutex);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    listing.total = m_recycle.size();
    const int first = options.num > 0 ? int(qMin<qint64>(qint64(options.page - 1) * options.num, m_recycle.size())) : 0;
    const int last = options.num > 0 ? qMin(first + options.num, m_recycle.size()) : m_recycle.size();
    listing.hasMore = last < m_recycle.size();
    QJsonArray page;
    for (int i = first; i < last; ++i) {
        const RecycleRecord &r = m_recycle.at(i);
        QJsonObject o = r.entry;
        const qint64 daysGone = (now - r.deletedAt) / 86400;
        // An entry deleted 3 days and 5 hours ago is 277200 s old, which gives 3 full days and 7
        // left. The value never drops below 1.
        o.insert(QStringLiteral("leftTime"), qMax<qint64>(1, kRecycleDays - daysGone));
        o.insert(QStringLiteral("delete_time"), r.deletedAt);
        // The folders the entry was deleted from, outermost first.
        const QString parent = parentOf(r.entry.value(QStringLiteral("path")).toString());
        o.insert(QStringLiteral("dir_chain"), QJsonArray::fromStringList(parent.split(QLatin1Char('/'), Qt::SkipEmptyParts)));
        page.append(o);
    }
    listing.entries = HttpUtil::toJson(page);
    return listing;
}

int DiskStore::restore(qint64 fsId)
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < m_recycle.size(); ++i) {
        const RecycleRecord r = m_recycle.at(i);
        // Ids come from paths, so deleting the same path twice leaves two records with one id; the
        // newest stands first and is restored first. A 15-digit id passes through the JSON double
        // unchanged.
        if (qint64(r.entry.value(QStringLiteral("fs_id")).toDouble()) != fsId)
            continue;
        const QString remote = r.entry.value(QStringLiteral("path")).toString();
        QString norm;
        if (!normalizePath(remote, &norm))
            return NotFound;
        // Recreate the folders the entry was in; none of them may be a link.
        QString localDir = m_root;
        const QStringList dirs = parentOf(norm).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &d : dirs) {
            localDir += QLatin1Char('/') + d;
            if (isLink(localDir) || (exists(localDir) && !QFileInfo(localDir).isDir()))
                return AlreadyExists;
            if (!exists(localDir) && !QDir().mkdir(localDir))
                return InvalidName;
        }
        // The old path may have been taken since the deletion. The entry then comes back as
        // "a(1).txt" beside the new "a.txt", and neither is overwritten.
        const QString name = freeName(localDir, norm.mid(norm.lastIndexOf(QLatin1Char('/')) + 1));
        if (!moveTree(recycleDir() + QLatin1Char('/') + r.storedName, localDir + QLatin1Char('/') + name))
            return NotFound;
        m_recycle.removeAt(i);
        saveRecycle();
        return Ok;
    }
    return NotFound;
}

bool DiskStore::findFsId(qint64 fsId, Entry *found)
{
    bool hit = false;
    walk(QStringLiteral("/"), m_root, true, [&](const Entry &e) {
        // The walk can't be stopped early, so the flag keeps the first match and spares the
        // remaining entries the path hash. The root is never visited and can't be found; without a
        // match, found stays untouched.
        if (!hit && fsIdOf(e.remote) == fsId) {
            *found = e;
            hit = true;
        }
    });
    return hit;
}

void DiskStore::loadRecycle()
{
    const QJsonArray list = StateFile::read(m_stateDir + QStringLiteral("/recycle.json"));
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        RecycleRecord r;
        r.entry = o.value(QStringLiteral("entry")).toObject();
        r.deletedAt = qint64(o.value(QStringLiteral("deletedAt")).toDouble());
        r.storedName = o.value(QStringLiteral("stored")).toString();
        // Only records whose content is still there; a stored name is one we made
        // (hex digits), never a path or "..".
        static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{24}$"));
        // A skipped record leaves only the list in memory; the saved file changes with the next
        // saveRecycle(). An item that is no object has an empty stored name and is skipped here as
        // well.
        if (ours.match(r.storedName).hasMatch() && exists(recycleDir() + QLatin1Char('/') + r.storedName))
            m_recycle.append(r);
    }
}

void DiskStore::saveRecycle() const
{
    QJsonArray list;
    for (const RecycleRecord &r : m_recycle) {
        // The member names must match those loadRecycle() reads. remove() and restore() call this
        // with m_mutex held, so the list can't change while it is written.
        list.append(QJsonObject{{QStringLiteral("entry"), r.entry},
                                {QStringLiteral("deletedAt"), r.deletedAt},
                                {QStringLiteral("stored"), r.storedName}});
    }
    StateFile::write(m_stateDir + QStringLiteral("/recycle.json"), list);
}

QString DiskStore::md5(const QString &localPath, const QFileInfo &info)
{
    return md5(localPath, info.size(), info.lastModified().toMSecsSinceEpoch());
}

QString DiskStore::md5(const QString &localPath, qint64 size, qint64 mtimeMs)
{
    {
        // A digest is reused only while size and modification time are unchanged. The lock ends
        // with this block, so hashing a large file does not hold up other threads; two of them may
        // hash the same file and store the same result.
        QMutexLocker locker(&m_cacheMutex);
        const auto it = m_md5.constFind(localPath);
        if (it != m_md5.constEnd() && it->size == size && it->mtimeMs == mtimeMs)
            return it->md5;
    }
    QFile file(localPath);
    // The empty result is not cached, so a file that becomes readable later is hashed then.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    const QString digest = QString::fromLatin1(hash.result().toHex());
    QMutexLocker locker(&m_cacheMutex);
    m_md5.insert(localPath, {size, mtimeMs, digest});
    return digest;
}

void DiskStore::rememberMd5(const QString &localPath, const QFileInfo &info, const QString &md5)
{
    QMutexLocker locker(&m_cacheMutex);
    // The facts must be taken after the last write to the file, otherwise md5() finds a different
    // size or time and hashes the content again.
    m_md5.insert(localPath, {info.size(), info.lastModified().toMSecsSinceEpoch(), md5});
}

bool DiskStore::thumbnail(const QString &remote, const QString &size, const QString &sign, QByteArray *data, QString *mimeType)
{
    const ThumbSize *wanted = nullptr;
    for (const ThumbSize &s : kThumbSizes) {
        if (size == QLatin1String(s.name))
            wanted = &s;
    }
    // Size and signature are checked before the disk is touched, so an unsigned request learns
    // nothing about which paths exist.
    if (!wanted || sign != thumbnailSign(remote, size))
        return false;
    QString local;
    if (!resolve(remote, &local) || !QFileInfo(local).isFile())
        return false;
    const QFileInfo info(local);
    // The modification time is part of the key, so a changed picture misses the cache instead of
    // showing its old thumbnail.
    const QString key = QStringLiteral("%1\n%2\n%3").arg(local, size).arg(info.lastModified().toMSecsSinceEpoch());
    {
        QMutexLocker locker(&m_cacheMutex);
        const auto it = m_thumbs.constFind(key);
        // Only scaled pictures are stored here, which is why the type can be fixed to PNG.
        if (it != m_thumbs.constEnd()) {
            *data = *it;
            *mimeType = QStringLiteral("image/png");
            return true;
        }
    }
    QImageReader reader(local);
    QImage image = reader.read();
    if (image.isNull()) {
        // Not a picture we can scale (an SVG without the plugin, say): the file itself.
        QFile file(local);
        // Files above 33554432 bytes are refused, since the whole content is read into memory.
        // This answer is not cached.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 32 * 1024 * 1024)
            return false;
        *data = file.readAll();
        *mimeType = local.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? QStringLiteral("image/svg+xml")
                                                                              : QStringLiteral("application/octet-stream");
        return true;
    }
    // Small pictures are never enlarged. Larger ones keep their proportions inside the box:
    // 4000x3000 for "url3" (850x580) is limited by its height and becomes 773x580.
    if (image.width() > wanted->width || image.height() > wanted->height)
        image = image.scaled(wanted->width, wanted->height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QBuffer buffer(data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    *mimeType = QStringLiteral("image/png");
    QMutexLocker locker(&m_cacheMutex);
    // Bounds the memory by starting over, not by evicting single items: the cache grows to 257
    // pictures, and the next one clears it first.
    if (m_thumbs.size() > 256)
        m_thumbs.clear();
    m_thumbs.insert(key, *data);
    return true;
}
