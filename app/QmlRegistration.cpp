#include "QmlRegistration.h"

#include <QQmlEngine>
#include <QtQml>

#include "DLTransmissionDatabaseKeys.h"
#include "DownloadNotifier.h"
#include "OmbrelResources.h"
#include "PlatformKits.h"
#include "ServiceLinks.h"
#include "SingletonPointer.h"
#include "VaskDirListDelegate.h"
#include "VaskDownloadDelegate.h"
#include "VaskEndpoints.h"
#include "VaskEvent.h"
#include "VaskFileObjectKeys.h"
#include "VaskFileOperationDelegate.h"
#include "VaskFolderDownloadPlanner.h"
#include "VaskSearchDelegate.h"
#include "VaskShareDelegate.h"

namespace Ombrel {

void initInterface()
{
    initOmbrelResources();
    registerPlatformKits();
    VaskEndpoints::installCaCertificates();
}

void registerTypes()
{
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
}

QObject *registerEventHub()
{
    // Taken here, in the GUI thread, so the hub delivers its signals there.
    VaskEvent *hub = SingletonPointer<VaskEvent>::instance();
    qmlRegisterUncreatableType<VaskEvent>(kQmlUri, 1, 0, "VaskEvent", QStringLiteral("UncreatableType VaskEvent"));
    return hub;
}

void configureEngine(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:///"));
}

} // namespace Ombrel
