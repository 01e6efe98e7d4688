#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QString>

#include "tests/support/EmulatorProcess.h"

class ApplicationUtility;
class QQmlEngine;
class VaskLogin;

// Qt Quick Test setup for the real main window: a fresh home, the emulator
// with its sample disk and a signed-in "demo" session, the logic objects the
// interface expects, and a test bridge under the context property `bridgeName`.
class ShellQmlSetup : public QObject
{
    Q_OBJECT

public:
    ~ShellQmlSetup() override;

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);
    virtual void cleanupTestCase();

protected:
    ShellQmlSetup(qint64 sampleBigSize, const QString &bridgeName);
    // Called once the emulator has started or failed to; the setup owns the result.
    virtual QObject *createBridge(EmulatorProcess *emulator, bool ready) = 0;

    EmulatorProcess m_emulator;

private:
    const qint64 m_sampleBigSize;
    const QString m_bridgeName;
    QScopedPointer<QObject> m_bridge;
    QScopedPointer<VaskLogin> m_login;
    QScopedPointer<ApplicationUtility> m_utility;
    QObject *m_diskEvent = nullptr;
};
