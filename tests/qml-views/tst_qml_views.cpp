// The transfers page and the search, share and preview views in Qt Quick Test,
// driven through the real main window, stores and logic objects against the
// emulator.
#include <QDesktopServices>
#include <QtQuickTest>

#include "tests/support/quick/ShellQmlSetup.h"
#include "tests/qml-views/ViewsBridge.h"

class ViewsSetup : public ShellQmlSetup
{
    Q_OBJECT

public:
    // Large enough that a throttled download is watched for a few seconds.
    ViewsSetup()
        : ShellQmlSetup(8 * 1024 * 1024, QStringLiteral("Bridge"))
    {
    }

public Q_SLOTS:
    void cleanupTestCase() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ShellQmlSetup::cleanupTestCase();
    }

protected:
    QObject *createBridge(EmulatorProcess *emulator, bool ready) override
    {
        auto *bridge = new ViewsBridge(emulator, ready);
        // The video player page goes to the "browser" of the test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), bridge, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), bridge, "openUrl");
        // So do downloaded files and their folders ("Open", "Show in folder").
        QDesktopServices::setUrlHandler(QStringLiteral("file"), bridge, "openUrl");
        return bridge;
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_views, ViewsSetup)

#include "tst_qml_views.moc"
