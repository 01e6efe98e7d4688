#include "AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "ombrel.app", QtInfoMsg)
