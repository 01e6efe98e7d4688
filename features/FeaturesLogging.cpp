/*
 * Defines the features' shared log category; debug messages are off by default.
 */
#include "features/FeaturesLogging.h"

Q_LOGGING_CATEGORY(lcFeatures, "ombrel.features", QtInfoMsg)
