/*
 * Passes the shortened limits from the header to the request, login and download code through
 * setters that need no object, so one call serves a whole test.
 */
#include "tests/support/ShortTimings.h"

#include <QNetworkReply> // VaskBaseRequest.h holds a guarded pointer to one

#include "downloader/DLTimings.h"
#include "service/VaskBaseRequest.h"
#include "login/VaskLoginHttp_p.h"

void ShortTimings::apply()
{
    VaskBaseRequest::setTimeoutMs(RequestTimeoutMs);
    VaskBaseRequest::setFirstByteTimeoutLimitMs(FirstByteTimeoutLimitMs);
    VaskLoginHttp::setTimeoutMs(RequestTimeoutMs);
    DURovevizadu::DLTimings::setProbeAttemptTimeoutMs(ProbeAttemptTimeoutMs);
    DURovevizadu::DLTimings::setRetryBasePauseMs(RetryBasePauseMs);
}
