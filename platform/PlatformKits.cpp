#include "PlatformKits.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml>

#include "ActionCreator.h"
#include "ActionFilter.h"
#include "AppDispatcher.h"
#include "AppListener.h"
#include "AppScript.h"
#include "KeyTable.h"
#include "PlatformLogging.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPlatformResources()
{
    Q_INIT_RESOURCE(platform);
}

void registerPlatformKits()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    // The Material documents (`import Material 0.3`, `Material.ListItems 0.1`)
    // live in this library's resources; the engine finds them through the
    // import path "qrc:///".
    initPlatformResources();

    const char *uri = "QuickFlux";
    qmlRegisterSingletonType<AppDispatcher>(uri, 1, 0, "AppDispatcher", &AppDispatcher::qmlSingleton);
    qmlRegisterType<AppListener>(uri, 1, 0, "AppListener");
    qmlRegisterType<ActionFilter>(uri, 1, 0, "Filter");
    qmlRegisterType<AppScript>(uri, 1, 0, "AppScript");
    qmlRegisterType<KeyTable>(uri, 1, 0, "KeyTable");
    qmlRegisterType<ActionCreator>(uri, 1, 0, "ActionCreator");

    // Our Material layer is drawn by the Controls 2 Material style.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    if (QCoreApplication::instance() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QStringList families = QFontDatabase().families();
        if (!families.contains(QStringLiteral("Roboto")))
            qCWarning(lcPlatform) << Q_FUNC_INFO << "Font Roboto is not installed (Debian package fonts-roboto)";
    }
}
