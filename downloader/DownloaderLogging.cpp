#include "DownloaderLogging.h"

Q_LOGGING_CATEGORY(lcDownloader, "ombrel.downloader")
