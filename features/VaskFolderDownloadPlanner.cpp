/*
 * Works through one batch at a time as a queue of folders to list, a set of listings in flight and
 * a list of held files. beginBatch() sorts the chosen entries into these, listMore() starts
 * requests up to the limit, and onListed() feeds subfolders back into the queue and files to
 * addFile(). After each of these rounds settleIfDone() checks whether queue and set are both
 * empty, then asks about held files or ends the batch. All batch state is shared by these methods
 * and cleared by resetBatch(), so a later batch may start only when no listing is in flight.
 */
#include "features/VaskFolderDownloadPlanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "features/FeaturesLogging.h"
#include "service/VaskActions.h"
#include "service/VaskFileObjectKeys.h"
#include "service/VaskReplyReader.h"

using DURovevizadu::DLRequest;
using DURovevizadu::DLTask;

namespace {

QString filesText(int n)
{
    return n == 1 ? VaskFolderDownloadPlanner::tr("1 file") : VaskFolderDownloadPlanner::tr("%1 files").arg(n);
}

// The last component of an absolute remote path; empty for the root or a
// path that is not absolute.
QString remoteName(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    // In "/docs/a.txt" the last slash is at index 5, leaving "a.txt"; a path ending in a slash
    // leaves an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

VaskFolderDownloadPlanner::VaskFolderDownloadPlanner(QObject *parent)
    : QObject(parent)
{
}

VaskFolderDownloadPlanner::~VaskFolderDownloadPlanner()
{
    stopListings();
}

QObject *VaskFolderDownloadPlanner::downloader() const
{
    return m_downloader.data();
}

void VaskFolderDownloadPlanner::setDownloader(QObject *downloader)
{
    if (m_downloader == downloader)
        return;
    m_downloader = downloader;
    Q_EMIT downloaderChanged();
}

int VaskFolderDownloadPlanner::maxListings() const
{
    return m_maxListings;
}

void VaskFolderDownloadPlanner::setMaxListings(int count)
{
    // The lower bound of 1 keeps a batch from stalling with folders queued and none allowed to
    // run. A raised limit takes effect at once through listMore(); a lowered one lets running
    // listings finish and only holds back new ones.
    count = qBound(1, count, 16);
    if (count == m_maxListings)
        return;
    m_maxListings = count;
    Q_EMIT maxListingsChanged();
    listMore();
}

bool VaskFolderDownloadPlanner::running() const
{
    return m_running;
}

int VaskFolderDownloadPlanner::filesAdded() const
{
    return m_filesAdded;
}

int VaskFolderDownloadPlanner::foldersListed() const
{
    return m_foldersListed;
}

bool VaskFolderDownloadPlanner::start(const QVariantList &entries, const QString &savePath)
{
    if (entries.isEmpty())
        return true;
    const QFileInfo folder(DLRequest::localPath(savePath));
    if (savePath.isEmpty() || !folder.isDir() || !folder.isWritable()) {
        Q_EMIT failed(tr("The folder \"%1\" cannot be written to; nothing was downloaded.")
                        .arg(DLRequest::localPath(savePath)));
        return false;
    }
    if (!m_downloader) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "No download delegate set";
        Q_EMIT failed(tr("Downloads cannot be started now; nothing was downloaded."));
        return false;
    }
    // Stored as an absolute path, so a batch that waits does not depend on the working directory
    // at its turn.
    m_waiting.append(Batch{entries, folder.absoluteFilePath()});
    if (!m_running) {
        // Set before beginBatch(), because listMore() and settleIfDone() do nothing while it is
        // false.
        m_running = true;
        Q_EMIT runningChanged();
        beginBatch(m_waiting.takeFirst());
    }
    return true;
}

void VaskFolderDownloadPlanner::beginBatch(const Batch &batch)
{
    resetBatch();
    m_saveDir = batch.savePath;
    QSet<QString> seen;
    for (const QVariant &value : batch.entries) {
        const QVariantMap entry = value.toMap();
        const QString path = entry.value(VASK_FILE_KEY_PATH).toString();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const QString name = remoteName(path);
        if (!DLTask::isPlainFileName(name)) {
            qCWarning(lcFeatures) << Q_FUNC_INFO << "Not a plain file name, skipped";
            ++m_unsafeNames;
            continue;
        }
        const QString local = m_saveDir + QLatin1Char('/') + name;
        // Compared as text: a number 1 also reads "1", but a boolean true reads "true" and would
        // be treated as a file.
        if (entry.value(VASK_FILE_KEY_IS_DIR).toString() == QLatin1String("1")) {
            // For a chosen folder the local path is also the group, which its whole subtree
            // inherits; the files chosen directly get an empty group.
            if (makeFolder(local, path))
                m_toList.append(Folder{path, local, local});
        } else {
            addFile(File{path, m_saveDir, name, QString()});
        }
    }
    Q_EMIT progressChanged();
    listMore();
    // A batch of plain files has nothing to list, so it can ask about clashes or finish right
    // here, before start() has returned to its caller.
    settleIfDone();
}

// An existing real folder is reused, so its contents are merged with the download. mkdir() makes a
// single level only, which is enough because a subfolder is reached through the listing of a
// parent that already passed this check.
bool VaskFolderDownloadPlanner::makeFolder(const QString &local, const QString &remote)
{
    const QFileInfo info(local);
    // A link would take the files wherever it points, out of the chosen folder.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "The local folder is taken by a link or a file, skipped";
        m_notMade.append(remote);
        return false;
    }
    if (!info.exists() && !QDir().mkdir(local)) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Could not make the local folder";
        m_notMade.append(remote);
        return false;
    }
    return true;
}

void VaskFolderDownloadPlanner::listMore()
{
    while (m_running && !m_toList.isEmpty() && m_listing.size() < m_maxListings) {
        const Folder folder = m_toList.takeFirst();
        auto *executor = new VaskActionListDir(this);
        executor->operationPtr()->setParameters(QStringLiteral("dir"), folder.remote);
        // Recorded before request(), since the result handler ignores an executor it does not find
        // here.
        m_listing.insert(executor, folder);
        connect(executor, &VaskBaseRequest::requestResult, this,
                [this, executor](VaskBaseRequest::RequestRet ret, const QString &replyData) {
                    if (!m_listing.contains(executor))
                        return;
                    // Taken out before onListed(), so the freed place counts for listMore() and
                    // settleIfDone() does not wait for a listing that is over. The executor is
                    // still emitting its signal, hence deleteLater() instead of delete.
                    const Folder listed = m_listing.take(executor);
                    executor->deleteLater();
                    onListed(executor, listed, ret, replyData);
                });
        executor->request();
    }
}

void VaskFolderDownloadPlanner::onListed(VaskActionListDir *, const Folder &folder, VaskBaseRequest::RequestRet ret,
                                         const QString &replyData)
{
    QVariantList entries;
    if (ret != VaskBaseRequest::RET_SUCCESS
        || !VaskReplyReader::readList(replyData, QLatin1String("list"), VaskReplyReader::Shape::Directory, &entries,
                                      Q_FUNC_INFO)) {
        // One failed listing ends the whole batch. fail() may already have begun the next waiting
        // batch when it returns, so nothing after it may touch the batch state.
        fail(tr("The folder \"%1\" could not be listed, so the download of its folder stopped. %2 added to the "
                "downloads before stay there.")
                 .arg(folder.remote, filesText(m_filesAdded)));
        return;
    }
    ++m_foldersListed;
    // The closing slash makes the match end at a folder boundary: for "/docs", the entry
    // "/docs/a.txt" gives "a.txt", while "/docs2/a.txt" does not match and gets an empty name.
    const QString prefix = folder.remote.endsWith(QLatin1Char('/')) ? folder.remote : folder.remote + QLatin1Char('/');
    for (const QVariant &value : qAsConst(entries)) {
        const QVariantMap entry = value.toMap();
        const QString path = entry.value(VASK_FILE_KEY_PATH).toString();
        const QString name = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
        // Only a plain name right inside the folder listed: anything else could
        // lead out of the folder the user chose.
        if (!DLTask::isPlainFileName(name)) {
            qCWarning(lcFeatures) << Q_FUNC_INFO << "An entry that is not a plain name in its folder, skipped";
            ++m_unsafeNames;
            continue;
        }
        const QString local = folder.local + QLatin1Char('/') + name;
        if (entry.value(VASK_FILE_KEY_IS_DIR).toString() == QLatin1String("1")) {
            if (makeFolder(local, path))
                m_toList.append(Folder{path, local, folder.group});
        } else {
            addFile(File{path, folder.local, name, folder.group});
        }
    }
    Q_EMIT progressChanged();
    listMore();
    settleIfDone();
}

void VaskFolderDownloadPlanner::addFile(const File &file)
{
    const QFileInfo target(file.saveDir + QLatin1Char('/') + file.name);
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is
    // needed to see that such a name is taken too.
    if (target.exists() || target.isSymLink()) {
        m_clashes.append(file);
        return;
    }
    createTask(file);
}

bool VaskFolderDownloadPlanner::createTask(const File &file)
{
    if (!m_downloader)
        return false;
    // The downloader is a plain QObject called by method name and argument types; renaming its
    // methods or changing their parameters shows up only at run time, as false here. A call that
    // went through counts as a file added, whatever becomes of the download.
    const bool made = file.group.isEmpty()
        ? QMetaObject::invokeMethod(m_downloader.data(), "download", Q_ARG(QString, file.from),
                                    Q_ARG(QString, file.saveDir), Q_ARG(QString, file.name))
        : QMetaObject::invokeMethod(m_downloader.data(), "downloadInGroup", Q_ARG(QString, file.from),
                                    Q_ARG(QString, file.saveDir), Q_ARG(QString, file.name),
                                    Q_ARG(QString, file.group));
    if (!made) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "The downloader did not take the file";
        return false;
    }
    ++m_filesAdded;
    return true;
}

void VaskFolderDownloadPlanner::settleIfDone()
{
    if (!m_running || !m_toList.isEmpty() || !m_listing.isEmpty())
        return;
    if (!m_clashes.isEmpty()) {
        if (!m_askedAboutClashes) {
            // Set before the signal, because resolveClashes() refuses an answer without it and a
            // slot may answer directly. Until then the batch stays running and those behind it
            // wait.
            m_askedAboutClashes = true;
            Q_EMIT clashesFound(m_clashes.size(), m_clashes.first().name);
        }
        return;
    }
    endBatch();
}

void VaskFolderDownloadPlanner::resolveClashes(int choice)
{
    if (!m_running || !m_askedAboutClashes || m_clashes.isEmpty())
        return;
    // The held list is copied and emptied first, so a second answer finds nothing to do and no
    // file is handled twice.
    const QList<File> held = m_clashes;
    m_clashes.clear();
    for (const File &file : held) {
        if (choice == CLASH_KEEP_BOTH) {
            createTask(file);
        } else if (choice == CLASH_REPLACE) {
            // The user's file must survive a download that then fails: it goes
            // to the trash, and when it cannot, it stays and this one is skipped.
            const QString path = file.saveDir + QLatin1Char('/') + file.name;
            if (moveToTrash(path))
                createTask(file);
            else
                m_notTrashed.append(file.name);
        } else {
            // Any number other than the two above skips the file, unknown values included.
            ++m_skippedClashes;
        }
    }
    Q_EMIT progressChanged();
    endBatch();
}

bool VaskFolderDownloadPlanner::moveToTrash(const QString &path)
{
    // Qt 5.15 reports success even when the home trash cannot be made (a
    // "Trash" that is a plain file): the file then lands in a "files" folder
    // of the working directory. Only a trash that is a folder, and a place in
    // it given as a whole path, count.
    const QFileInfo homeTrash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + QStringLiteral("/Trash"));
    // A trash folder that does not exist yet passes; only a name taken by something else is
    // refused.
    if (homeTrash.exists() && !homeTrash.isDir()) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "The trash is not a folder, nothing replaced";
        return false;
    }
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Could not move the file to the trash";
        return false;
    }
    if (!QFileInfo(inTrash).isAbsolute()) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "The trash put the file somewhere unknown, moved back";
        QFile::rename(inTrash, path);
        return false;
    }
    return true;
}

void VaskFolderDownloadPlanner::cancel()
{
    m_waiting.clear();
    if (!m_running)
        return;
    // Listings still on their way are cut off, so no file of them is added;
    // held clashes were never made into tasks and are dropped with the rest.
    stopListings();
    m_toList.clear();
    m_clashes.clear();
    // Copied before the signals, as a slot on runningChanged may call start(), which resets the
    // counter that finished() still has to report.
    const int added = m_filesAdded;
    m_running = false;
    Q_EMIT runningChanged();
    Q_EMIT finished(added, tr("Folder download stopped. %1 added to the downloads before stay there.")
                             .arg(filesText(added)));
}

// Describes the current counters, so it must run before resetBatch(). Three files added and one
// clash skipped read "3 files added to the downloads. 1 file already there skipped."; parts with
// nothing to report are left out.
QString VaskFolderDownloadPlanner::summary() const
{
    QStringList parts;
    parts << tr("%1 added to the downloads.").arg(filesText(m_filesAdded));
    if (m_skippedClashes > 0)
        parts << tr("%1 already there skipped.").arg(filesText(m_skippedClashes));
    if (!m_notTrashed.isEmpty())
        parts << tr("Not replaced, as the trash could not take them: %1 (first: \"%2\").")
                     .arg(filesText(m_notTrashed.size()), m_notTrashed.first());
    if (m_unsafeNames > 0)
        parts << (m_unsafeNames == 1 ? tr("1 entry with a name that cannot be saved here skipped.")
                                     : tr("%1 entries with names that cannot be saved here skipped.").arg(m_unsafeNames));
    if (!m_notMade.isEmpty())
        parts << tr("The folder \"%1\" could not be made here and was skipped.").arg(m_notMade.first());
    return parts.join(QLatin1Char(' '));
}

void VaskFolderDownloadPlanner::endBatch()
{
    const int added = m_filesAdded;
    const QString message = summary();
    if (!m_waiting.isEmpty()) {
        // While batches wait, running stays true and runningChanged is not emitted between them.
        // beginBatch() may settle at once and come back into this method, one call inside the
        // other.
        Q_EMIT finished(added, message);
        beginBatch(m_waiting.takeFirst());
        return;
    }
    m_running = false;
    Q_EMIT runningChanged();
    Q_EMIT finished(added, message);
}

void VaskFolderDownloadPlanner::fail(const QString &message)
{
    stopListings();
    m_toList.clear();
    m_clashes.clear();
    // Unlike endBatch(), running drops to false and rises again when another batch waits, so
    // observers see the failure as a real stop.
    m_running = false;
    Q_EMIT runningChanged();
    Q_EMIT failed(message);
    if (!m_waiting.isEmpty()) {
        m_running = true;
        Q_EMIT runningChanged();
        beginBatch(m_waiting.takeFirst());
    }
}

void VaskFolderDownloadPlanner::stopListings()
{
    // The map is emptied and the signals are cut before abort(), so a result emitted by the abort
    // cannot reach onListed() or change the map during this loop.
    const QList<VaskActionListDir *> executors = m_listing.keys();
    m_listing.clear();
    for (VaskActionListDir *executor : executors) {
        disconnect(executor, nullptr, this, nullptr);
        if (!executor->isFinished())
            executor->abort();
        executor->deleteLater();
    }
}

void VaskFolderDownloadPlanner::resetBatch()
{
    // m_listing is left out because every way into beginBatch() has already emptied it; the
    // waiting batches, the downloader and the listing limit outlive a batch.
    m_saveDir.clear();
    m_toList.clear();
    m_clashes.clear();
    m_askedAboutClashes = false;
    m_filesAdded = 0;
    m_foldersListed = 0;
    m_unsafeNames = 0;
    m_skippedClashes = 0;
    m_notTrashed.clear();
    m_notMade.clear();
}
