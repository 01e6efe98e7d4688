#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "service/VaskActions.h"
#include "service/VaskBaseRequest.h"
#include "service/VaskExecutorSlot.h"

// Creates public and password-protected share links, lists one page of the
// user's shares and cancels shares. Each command kind has at most one executor;
// a new command of a kind aborts the previous one, which then ends in
// requestFailure.
class VaskShareDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList shareRecords READ shareRecords WRITE setShareRecords NOTIFY shareRecordsChanged)
public:
    explicit VaskShareDelegate(QObject *parent = nullptr);
    ~VaskShareDelegate() override;

    QVariantList shareRecords() const;
    void setShareRecords(const QVariantList &records);

    Q_INVOKABLE void privShare(const QString &fsID);
    Q_INVOKABLE void pubShare(const QString &fsID);
    // One link for several files: the share form takes a list of ids. Reported
    // like a single share; a list holding anything but file ids sends nothing
    // and fails.
    Q_INVOKABLE void privShareList(const QStringList &fsIDs);
    Q_INVOKABLE void pubShareList(const QStringList &fsIDs);
    Q_INVOKABLE void showShareRecord(int page = 1);
    Q_INVOKABLE void cancelShare(const QString &shareId);

Q_SIGNALS:
    void startRequest();
    void finishRequest();
    void requestFailure();
    void pubShareLink(const QString &url);
    // `passwd` is the password the link was created with (the configured
    // private-share password, or the one generated for this share).
    void privShareLink(const QString &url, const QString &passwd);
    void shareRecordsChanged(const QVariantList &shareRecords);
    void cancelShareSuccess();

private:
    void parseReply(VaskBaseRequest::RequestRet ret, const QString &replyData, bool isPrivate,
                    const QString &password);
    void parseShareRecord(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void parseShareCancel(VaskBaseRequest::RequestRet ret, const QString &replyData);

    // The checks every reply goes through; an empty object means failure (and
    // requestFailure has been emitted).
    QJsonObject checkedReply(VaskBaseRequest::RequestRet ret, const QString &replyData, const char *where,
                             bool withErrorText = false);

    // "[id,id,...]" for the share form; empty when the list names no file or
    // holds anything but decimal ids.
    static QString idListValue(const QStringList &ids);
    // idListValue(), or empty; a list that names something but no usable id
    // is a failed share.
    QString checkedIdList(const QStringList &fsIDs);
    // One share request for a "fid_list" value.
    void sendPrivShare(const QString &fidList);
    void sendPubShare(const QString &fidList);

    // A new executor for a command of a kind, its start forwarded.
    template <class Executor>
    Executor *renew(VaskExecutorSlot<Executor> &slot);

    // Each kept after its reply until the next command of its kind.
    VaskExecutorSlot<VaskActionPrivShare> m_privShare;
    VaskExecutorSlot<VaskActionPubShare> m_pubShare;
    VaskExecutorSlot<VaskActionShareRecord> m_shareRecord;
    VaskExecutorSlot<VaskActionCancelShare> m_cancelShare;
    QVariantList m_shareRecords;
};
