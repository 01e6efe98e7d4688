#include "platform/PlatformKits.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml>

#include "platform/ActionCreator.h"
#include "platform/ActionFilter.h"
#include "platform/AppDispatcher.h"
#include "platform/AppListener.h"
#include "platform/AppScript.h"
#include "platform/KeyTable.h"
#include "platform/PlatformLogging.h"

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

    // Our Material layer is drawn by the Controls 2 Material style. The style
    // is named by its folder: the resource root is on the style search path, and
    // our own qrc:/Material (the kit's documents) would be taken for a style of
    // that name.
    const QString builtInMaterial = QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath)
                                    + QStringLiteral("/QtQuick/Controls.2/Material");
    if (QFileInfo::exists(builtInMaterial + QStringLiteral("/qmldir")))
        QQuickStyle::setStyle(builtInMaterial);
    else
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Controls 2 Material style not found (Debian package qml-module-qtquick-controls2)";

    if (QCoreApplication::instance() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QStringList families = QFontDatabase().families();
        if (!families.contains(QStringLiteral("Roboto")))
            qCWarning(lcPlatform) << Q_FUNC_INFO << "Font Roboto is not installed (Debian package fonts-roboto)";
    }
}
