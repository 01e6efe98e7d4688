// The main window, its stores, workers and question scripts in Qt Quick Test,
// with the real logic objects against the emulator.
#include <QtQuickTest>

#include "tests/qml-main/EmulatorBridge.h"
#include "tests/support/quick/ShellQmlSetup.h"

class MainWindowSetup : public ShellQmlSetup
{
    Q_OBJECT

public:
    // A small "big" file keeps the sample quick to write.
    MainWindowSetup()
        : ShellQmlSetup(1048576, QStringLiteral("Emulator"))
    {
    }

protected:
    QObject *createBridge(EmulatorProcess *emulator, bool ready) override
    {
        return new EmulatorBridge(emulator, ready);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_main, MainWindowSetup)

#include "tst_qml_main.moc"
