/*
 * Forwards both ways of making a task, from a request or from a DLTaskInfo plus raw headers, to
 * the matching DLTask constructor.
 */
#include "downloader/DLTaskImpl.h"

namespace DURovevizadu {

DLTaskImpl::DLTaskImpl(const DLRequest &request, DLTransmissionDatabase *db, QObject *parent)
    : DLTask(db, request, parent)
{
}

DLTaskImpl::DLTaskImpl(const DLTaskInfo &info, DLTransmissionDatabase *db, const QHash<QByteArray, QByteArray> &headers,
                       QObject *parent)
    : DLTask(db, info, headers, parent)
{
}

DLTaskImpl::~DLTaskImpl() = default;

} // namespace DURovevizadu
