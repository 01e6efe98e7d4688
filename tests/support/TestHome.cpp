#include "tests/support/TestHome.h"

#include <QDir>
#include <QtGlobal>

namespace TestHome {

static QString home()
{
    const QString h = qEnvironmentVariable("OMBREL_TEST_HOME");
    return h.isEmpty() ? QDir::tempPath() + QStringLiteral("/ombrel-test-home") : h;
}

void reset()
{
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = qEnvironmentVariable(var);
        // Only ever wipe folders under the test home ctest gave us.
        if (!dir.isEmpty() && dir.startsWith(home())) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
    }
    // The scratch area too, once a run: a served disk or a download folder
    // left by an earlier run must not show up in this one, while what this run
    // put there (a running emulator's state) stays.
    static bool scratchEmptied = false;
    if (!scratchEmptied) {
        QDir(home() + QStringLiteral("/scratch")).removeRecursively();
        scratchEmptied = true;
    }
}

QString scratch(const QString &name)
{
    const QString dir = home() + QStringLiteral("/scratch/") + name;
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestHome
