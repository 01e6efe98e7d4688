/*
 * Sets two glibc malloc thresholds and reports whether both were accepted.
 */
#include "downloader/DLAllocatorTuning.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

bool tuneAllocatorForTransfers()
{
#if defined(__GLIBC__)
    // mallopt() returns 1 on success; when the first call fails, the second is not tried and the
    // default trim threshold stays.
    const bool ok = mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024) == 1
        && mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024) == 1;
    if (!ok)
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't tune the allocator";
    return ok;
#else
    return false;
#endif
}

} // namespace DURovevizadu
