/*
 * Loads translators for the default locale, Qt's texts first and the program's own second, and
 * returns the path of the program's file, or an empty string when there is none.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/AppLogging.h"

namespace Ombrel {

QString translationsFolder()
{
    // A program in /opt/x/bin reads /opt/x/share/ombrel/translations; the application object must
    // exist before this is called.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ombrel/translations"));
}

QString installTranslations(QCoreApplication *app)
{
    const QLocale locale;
    // Qt's own texts (its dialogs), for the same language.
    auto *qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;

    // Installed after Qt's translator, so it is searched first when both know a text.
    auto *own = new QTranslator(app);
    if (!own->load(locale, QStringLiteral("ombrel"), QStringLiteral("_"), translationsFolder())) {
        qCDebug(lcApp) << "No translation for" << locale.uiLanguages() << "in" << translationsFolder();
        delete own;
        return QString();
    }
    QCoreApplication::installTranslator(own);
    qCDebug(lcApp) << "Translation" << own->filePath() << "for" << locale.uiLanguages();
    return own->filePath();
}

} // namespace Ombrel
