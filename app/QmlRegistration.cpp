#include "QmlRegistration.h"

#include <QQmlEngine>
#include <QtQml>

#include "DownloadNotifier.h"
#include "OmbrelResources.h"
#include "PlatformKits.h"
#include "ServiceLinks.h"
#include "VaskDirListDelegate.h"
#include "VaskEndpoints.h"
#include "VaskFileObjectKeys.h"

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
    qmlRegisterSingletonType<VaskFileObjectKeyName>(kQmlUri, 1, 0, "FileObjectKey",
                                                    &VaskFileObjectKeyName::qmlSingleton);
    qmlRegisterSingletonType<ServiceLinks>(kQmlUri, 1, 0, "ServiceLinks", &ServiceLinks::qmlSingleton);
    qmlRegisterSingletonType<DownloadNotifier>(kQmlUri, 1, 0, "DownloadNotifier", &DownloadNotifier::qmlSingleton);
}

QObject *registerEventHub()
{
    return nullptr;
}

void configureEngine(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:///"));
}

} // namespace Ombrel
