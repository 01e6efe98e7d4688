/*
 * Defines the login code's logging category, with debug messages off by default.
 */
#include "login/LoginLogging.h"

Q_LOGGING_CATEGORY(lcLogin, "ombrel.login", QtInfoMsg)
