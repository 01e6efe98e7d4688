/*
 * Defines the platform code's logging category; debug output is off by default.
 */
#include "platform/PlatformLogging.h"

Q_LOGGING_CATEGORY(lcPlatform, "ombrel.platform", QtInfoMsg)
