/*
 * Publishes the program's C++ classes to QML under one module name and version. Registration must
 * be done before a document that imports the module is loaded, and the engine needs its import
 * path by then as well. The hub differs from the other types: its object is obtained in C++ right
 * away, while the singletons registered here are made by their provider functions when QML first
 * uses them.
 */
#include "app/QmlRegistration.h"

#include <QQmlEngine>
#include <QtQml>

#include "downloader/DLTransmissionDatabaseKeys.h"
#include "app/DownloadNotifier.h"
#include "app/StoredSetting.h"
#include "resources/OmbrelResources.h"
#include "platform/PlatformKits.h"
#include "service/ServiceLinks.h"
#include "core/SingletonPointer.h"
#include "features/VaskDirListDelegate.h"
#include "features/VaskDownloadDelegate.h"
#include "service/VaskEndpoints.h"
#include "features/VaskEvent.h"
#include "service/VaskFileObjectKeys.h"
#include "features/VaskFileOperationDelegate.h"
#include "features/VaskFolderDownloadPlanner.h"
#include "features/VaskSearchDelegate.h"
#include "features/VaskShareDelegate.h"

namespace Ombrel {

void initInterface()
{
    initOmbrelResources();
    registerPlatformKits();
    VaskEndpoints::installCaCertificates();
}

void registerTypes()
{
    // The quoted name is what documents write, and it can differ from the class name, as here;
    // changing it breaks the documents that use it.
    qmlRegisterType<VaskDirListDelegate>(kQmlUri, 1, 0, "DirListDelegate");
    qmlRegisterType<VaskDownloadDelegate>(kQmlUri, 1, 0, "VaskDownloadDelegate");
    qmlRegisterUncreatableType<VaskTransferModel>(kQmlUri, 1, 0, "VaskTransferModel",
                                                  QStringLiteral("The download delegate makes it"));
    qmlRegisterType<VaskShareDelegate>(kQmlUri, 1, 0, "VaskShareDelegate");
    qmlRegisterType<VaskFileOperationDelegate>(kQmlUri, 1, 0, "VaskFileOperationDelegate");
    qmlRegisterType<VaskSearchDelegate>(kQmlUri, 1, 0, "VaskSearchDelegate");
    qmlRegisterType<VaskFolderDownloadPlanner>(kQmlUri, 1, 0, "VaskFolderDownloadPlanner");
    qmlRegisterSingletonType<VaskFileObjectKeyName>(kQmlUri, 1, 0, "FileObjectKey",
                                                    &VaskFileObjectKeyName::qmlSingleton);
    qmlRegisterSingletonType<DURovevizadu::DLTransmissionDatabaseKeysName>(
        kQmlUri, 1, 0, "DownloaderObjectKey", &DURovevizadu::DLTransmissionDatabaseKeysName::qmlSingleton);
    qmlRegisterSingletonType<ServiceLinks>(kQmlUri, 1, 0, "ServiceLinks", &ServiceLinks::qmlSingleton);
    qmlRegisterSingletonType<DownloadNotifier>(kQmlUri, 1, 0, "DownloadNotifier", &DownloadNotifier::qmlSingleton);
    qmlRegisterType<StoredSetting>(kQmlUri, 1, 0, "StoredSetting");
}

QObject *registerEventHub()
{
    // Taken here, in the GUI thread, so the hub delivers its signals there.
    VaskEvent *hub = SingletonPointer<VaskEvent>::instance();
    // This gives documents the type but no object; the instance itself is the return value.
    qmlRegisterUncreatableType<VaskEvent>(kQmlUri, 1, 0, "VaskEvent", QStringLiteral("UncreatableType VaskEvent"));
    return hub;
}

void configureEngine(QQmlEngine *engine)
{
    // A module named a.b is then looked for in the folder a/b under the resource root.
    engine->addImportPath(QStringLiteral("qrc:///"));
}

} // namespace Ombrel
