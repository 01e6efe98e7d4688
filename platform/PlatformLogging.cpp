#include "PlatformLogging.h"

Q_LOGGING_CATEGORY(lcPlatform, "ombrel.platform", QtInfoMsg)
