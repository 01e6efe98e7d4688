#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// A session the emulator created for a test, without the passport sequence.
struct EmulatorSession {
    QList<QNetworkCookie> cookies; // NSID and NSCHECK, for host 127.0.0.1, path "/"
    QString qzstoken;
    QString username;

    bool isValid() const { return !cookies.isEmpty() && !qzstoken.isEmpty(); }
    // "name=value;name=value", the form the client sends.
    QByteArray cookieHeader() const;
};

// Runs the local service emulator (ombrel-emulator, found through the
// OMBREL_EMULATOR variable ctest sets) for one test:
//
//   EmulatorProcess emu;
//   QVERIFY2(emu.start({"--sample", "--sample-big-size", "1048576"}), qPrintable(emu.errorString()));
//   emu.applyClientSettings();             // the client now talks to it, trusting its CA
//   emu.signIn("demo");                    // cookie file and token store hold a session
//   emu.control("/_emulator/fault?path=/api/list&mode=status&code=500");
//
// Its state (certificate, client settings, recycle bin, shares) goes to a fresh
// folder in the test's scratch area. The process stops with the object, and also
// when the test process dies.
class EmulatorProcess
{
public:
    EmulatorProcess();
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    // Starts the emulator with `extraArgs` and waits for it to be ready.
    bool start(const QStringList &extraArgs = {}, int timeoutMs = 60000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    QString caFile() const { return m_caFile; }
    QString diskDir() const { return m_diskDir; }
    QString settingsFile() const { return m_settingsFile; }
    QString stateDir() const { return m_stateDir; }
    QString httpOrigin() const;  // "http://127.0.0.1:<port>"
    QString httpsOrigin() const; // "https://127.0.0.1:<port>"

    // Copies the emulator's [Endpoints] settings into the test's own settings
    // (organization and application names must be set) and trusts its CA in the
    // process-wide default TLS configuration.
    void applyClientSettings() const;

    // GET over HTTP of a control address such as "/_emulator/reset"; the body.
    QByteArray control(const QString &pathAndQuery, int *status = nullptr) const;

    EmulatorSession createSession(const QString &user) const;
    // createSession(), then the cookies into the cookie file (replacing what was
    // there) and qzstoken and user name into the token store.
    EmulatorSession signIn(const QString &user) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    QString m_stateDir;
    QString m_caFile;
    QString m_diskDir;
    QString m_settingsFile;
    int m_httpPort = 0;
    int m_httpsPort = 0;
};
