#pragma once

#include "downloader/DLTask.h"

namespace DURovevizadu {

// The task the access manager makes; it adds nothing to DLTask.
class DLTaskImpl : public DLTask
{
    Q_OBJECT
public:
    DLTaskImpl(const DLRequest &request, DLTransmissionDatabase *db, QObject *parent = nullptr);
    DLTaskImpl(const DLTaskInfo &info, DLTransmissionDatabase *db, const QHash<QByteArray, QByteArray> &headers,
               QObject *parent = nullptr);
    ~DLTaskImpl() override;
};

} // namespace DURovevizadu
