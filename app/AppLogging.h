#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace Ombrel {

// A normal start prints warnings only: the program's own categories log from
// Info on (and stay quiet in normal use), and the documents' console.log and
// console.debug lines (categories "qml" and "js") are off. QT_LOGGING_RULES
// still turns on anything, e.g. "ombrel.*.debug=true" or "qml.debug=true".
void applyDefaultLogRules();

} // namespace Ombrel
