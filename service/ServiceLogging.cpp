/*
 * Defines the service code's logging category; debug output is off by default.
 */
#include "service/ServiceLogging.h"

Q_LOGGING_CATEGORY(lcService, "ombrel.service", QtInfoMsg)
