#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace platform {

struct CommandResult
{
    bool started = false;  // the program could be started
    int exitCode = -1;     // its exit code (valid when started)
    QByteArray standardOutput;
    QByteArray standardError;
    bool timedOut = false;  // it did not end within the time given to run
    bool hang = false;      // simulated backend, scripted: the program never ends by itself
};

// Runs the system programs the instrument uses (shutdown, mount, tar, fw_setenv, ...), always
// with a program and an argument list, never through a shell.
//
// QOVII_PLATFORM=sim (the default on desktop builds) selects the simulated backend: each call is
// appended to run/commands.log under the device root as one line (program and arguments,
// separated by blanks), answered from scripted results, and nothing runs on this machine.
// A scripted "hang" never ends: run waits out its time limit and reports it timed out.
// QOVII_PLATFORM=device runs the real programs with QProcess.
//
// Thread-safe: every member may be called from any thread (one internal mutex).
class SystemCommandRunner
{
public:
    static SystemCommandRunner &instance();

    bool isSimulated() const;

    // Runs the program to its end (or until timeoutMs passes; -1 waits without limit).
    CommandResult run(const QString &program, const QStringList &arguments = {},
                      int timeoutMs = 30000, const QByteArray &standardInput = {});

    // Starts the program without waiting for it; true when it could be started.
    bool startDetached(const QString &program, const QStringList &arguments = {});

    // Records a call that the simulated platform answers itself (a system call such as mount(2)
    // standing in for a program) and answers it from the scripted results like a simulated run,
    // whatever the backend; nothing runs.
    CommandResult recordCall(const QString &name, const QStringList &arguments);

    // Simulated backend: the answer to give for a program (matched by its full path or by its
    // file name), before those of run/command-results.json under the device root. Without a
    // scripted answer a call succeeds with exit code 0 and no output.
    void setScriptedResult(const QString &program, const CommandResult &result);
    void clearScriptedResults();

    // Simulated backend: the calls recorded in run/commands.log, one entry per line.
    QStringList recordedCommands() const;

    // Forces a backend regardless of QOVII_PLATFORM (tests); 0 = follow the environment,
    // 1 = simulated, 2 = device.
    void setBackendOverride(int backend);

private:
    SystemCommandRunner() = default;
    CommandResult simulate(const QString &program, const QStringList &arguments);
    static CommandResult waitOutHang(CommandResult result, int timeoutMs);
    void record(const QString &program, const QStringList &arguments) const;

    mutable QMutex m_mutex;
    QHash<QString, CommandResult> m_scripted;
    int m_backendOverride = 0;
};

} // namespace platform
