#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "service/VaskActions.h"
#include "service/VaskBaseRequest.h"
#include "service/VaskExecutorSlot.h"


// Searches the whole remote disk by name (first page, up to 100 matches) for the
// search page. Only the last key's reply fills `resultList`: a new search aborts
// the one in flight.
class VaskSearchDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList resultList READ resultList WRITE setResultList NOTIFY resultListChanged)
    // Why the last search failed, read after requestFailure: the listing's
    // kinds (VaskDirListDelegate::Failure), so both say the same things.
    Q_PROPERTY(int failure READ failure NOTIFY requestFailure)
public:
    explicit VaskSearchDelegate(QObject *parent = nullptr);
    ~VaskSearchDelegate() override;

    QVariantList resultList() const;
    int failure() const;

    Q_INVOKABLE void search(const QString &key);
    Q_INVOKABLE void clear();

    void sync();
    QJsonObject parseToJsonObject(const QString &text);


Q_SIGNALS:
    void startRequest();
    void finishRequest();
    void requestFailure();
    void resultListChanged(const QVariantList &resultList);

private Q_SLOTS:
    void handleResult(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void setResultList(const QVariantList &list);

private:
    void fail(int failure);

    VaskExecutorSlot<VaskActionSearch> m_search;
    QVariantList m_resultList;
    int m_failure = 0;
    // Set while a search in flight is being replaced by a newer one.
    bool m_superseding = false;
};
