#pragma once

#include <QProcess>

namespace ChildProcess {

// Ends a server the test started: a polite TERM first, KILL if it lingers, so a
// stuck peer can never outlive the test.
inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace ChildProcess
