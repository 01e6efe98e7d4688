#include "ShortTimings.h"

#include <QNetworkReply> // VaskBaseRequest.h holds a guarded pointer to one

#include "DLTimings.h"
#include "VaskBaseRequest.h"
#include "VaskLoginHttp_p.h"

void ShortTimings::apply()
{
    VaskBaseRequest::setTimeoutMs(RequestTimeoutMs);
    VaskBaseRequest::setFirstByteTimeoutLimitMs(FirstByteTimeoutLimitMs);
    VaskLoginHttp::setTimeoutMs(RequestTimeoutMs);
    DURovevizadu::DLTimings::setProbeAttemptTimeoutMs(ProbeAttemptTimeoutMs);
    DURovevizadu::DLTimings::setRetryBasePauseMs(RetryBasePauseMs);
}
