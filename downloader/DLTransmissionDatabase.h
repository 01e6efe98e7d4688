#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "downloader/DLTaskInfo.h"

class QTimer;

namespace DURovevizadu {

// The engine's task records, keyed by identifier, kept in a JSON file of the
// application data location so unfinished downloads survive a restart.
//
// A subclass names its own file by overriding cfgFile() and must call
// initiate() once more after construction: the constructor can only reach the
// base class's cfgFile().
//
// The file survives a power cut, not only a killed process: a record counts a
// byte only once the partial file's data up to it is on stable storage (the
// partial files of the records about to be stored are synced first), the list
// goes to a temporary file that is synced and renamed over the file, and the
// folder is synced. The list before it stays beside it as "<file>.previous"
// and is read when the newest is empty or damaged.
class DLTransmissionDatabase : public QObject
{
    Q_OBJECT
public:
    explicit DLTransmissionDatabase(QObject *parent = nullptr);
    ~DLTransmissionDatabase() override;

    void initiate();

    virtual QString cfgFile();
    virtual void onAppendTaskInfo(const DLTaskInfo &info);
    virtual int onRemoveTaskInfo(const DLTaskInfo &info);

    void appendTaskInfo(const DLTaskInfo &info);
    void removeTaskInfo(const DLTaskInfo &info);

    QList<DLTaskInfo> list() const;
    QHash<QString, DLTaskInfo> *dataHash();

    // Writes the file now and returns once it is on stable storage.
    void flush();
    void loadFromLocalStorage();
    void saveToLocalStorage();
    // Replaces a record without announcing it (listChanged): a running task's
    // counts change many times a second and are no change of the task list.
    void updateTaskInfo(const DLTaskInfo &info);
    // Writes the file as flush() does, but on a thread of its own so that the
    // transfers never wait for the disk, and at most twice per checkpoint
    // interval however many tasks run: a checkpoint asked for sooner is
    // written when its turn comes, and while the disk is slower than that the
    // newest list waiting replaces older ones. Syncing often keeps little
    // unwritten data for the sync before the finished file takes its name.
    void checkpoint();

    // The path fixed by the last initiate().
    QString filePath() const;

    // Brings a file's data (not its name) to stable storage; true when it is
    // there or the file can't be opened (then nothing of it is ours to keep).
    // A finished partial file is synced before it takes its final name, so
    // the name never stands for bytes a power cut could still take back.
    static bool syncFileData(const QString &path);
    // Makes the names in `folder` durable (a folder that can't be opened holds
    // no name of ours).
    static bool syncFolderNames(const QString &folder);

Q_SIGNALS:
    void listChanged();

private:
    class Writer;
    struct RecordWrite;

    bool moveUnreadableFileAside();
    QByteArray toJson() const;
    void writeCheckpoint();
    // The list as it is now, with the files that must reach the disk first.
    bool prepareWrite(RecordWrite *write);
    void markChanged(const DLTaskInfo &info);
    enum class FileState { Missing, Empty, Unreadable, Records };
    static FileState readRecordFile(const QString &path, QByteArray *content);

    // Records changed since the last write: only their partial files can hold
    // data that is not synced yet.
    QSet<QString> m_changedFiles;
    QSet<QString> m_removedFiles;
    // Partial files whose folder was synced while they were there.
    QSet<QString> m_namedFiles;
    std::unique_ptr<Writer> m_writer;

    QElapsedTimer m_sinceCheckpoint;
    QTimer *m_checkpointTimer = nullptr;

    QHash<QString, DLTaskInfo> m_hash;
    QString m_filePath;
    // The file at m_filePath exists but could not be read as records: it is
    // moved aside before the first write instead of being overwritten.
    bool m_keepAside = false;
    // The file at m_filePath was read or written as a complete list: only
    // then may it become the previous one.
    bool m_newestIsList = false;
};

} // namespace DURovevizadu
