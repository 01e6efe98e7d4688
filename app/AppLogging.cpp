#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "ombrel.app", QtInfoMsg)

void Ombrel::applyDefaultLogRules()
{
    // Rules from QT_LOGGING_RULES are applied after these and win.
    QLoggingCategory::setFilterRules(QStringLiteral("qml.debug=false\njs.debug=false"));
}
