#pragma once

#include <QString>

class QCoreApplication;

namespace Ombrel {

// The folder of the program's compiled translations: share/ombrel/translations
// beside the folder of the program (so /usr/share/ombrel/translations when it
// is installed in /usr/bin, and the build folder's own when it runs from there).
QString translationsFolder();

// Installs, when they exist, Qt's and the program's translations for the
// system's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English otherwise.
// Returns the file of the program's translation that was loaded, if any.
QString installTranslations(QCoreApplication *app);

} // namespace Ombrel
