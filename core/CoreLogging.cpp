/*
 * Defines the lcCore log category, whose debug messages are off by default.
 */
#include "core/CoreLogging.h"

Q_LOGGING_CATEGORY(lcCore, "ombrel.core", QtInfoMsg)
