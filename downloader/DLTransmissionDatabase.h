#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include "DLTaskInfo.h"

class QTimer;

namespace DURovevizadu {

// The engine's task records, keyed by identifier, kept in a JSON file of the
// application data location so unfinished downloads survive a restart.
//
// A subclass names its own file by overriding cfgFile() and must call
// initiate() once more after construction: the constructor can only reach the
// base class's cfgFile().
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

    void flush();
    void loadFromLocalStorage();
    void saveToLocalStorage();
    // Replaces a record without announcing it (listChanged): a running task's
    // counts change many times a second and are no change of the task list.
    void updateTaskInfo(const DLTaskInfo &info);
    // Writes the file atomically but without syncing it to the disk, at most
    // twice per checkpoint interval however many tasks run: a checkpoint asked
    // for sooner is written when its turn comes.
    void checkpoint();

    // The path fixed by the last initiate().
    QString filePath() const;

Q_SIGNALS:
    void listChanged();

private:
    bool moveUnreadableFileAside();
    QByteArray toJson() const;
    void writeCheckpoint();

    QElapsedTimer m_sinceCheckpoint;
    QTimer *m_checkpointTimer = nullptr;

    QHash<QString, DLTaskInfo> m_hash;
    QString m_filePath;
    // The file at m_filePath exists but could not be read as records: it is
    // moved aside before the first write instead of being overwritten.
    bool m_keepAside = false;
};

} // namespace DURovevizadu
