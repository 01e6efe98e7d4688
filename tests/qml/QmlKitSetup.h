#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>

#include "resources/OmbrelResources.h"
#include "platform/PlatformKits.h"
#include "tests/support/TestHome.h"

// Setup for the Qt Quick tests: the program's identity, our kits and the
// interface's resource bundles, and the import path the kits' qmldir files need.
class QmlKitSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        TestHome::reset();
        initOmbrelResources();
        registerPlatformKits();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:///"));
    }
};
