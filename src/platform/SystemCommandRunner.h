#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

struct CommandResult
{
    bool started = false;  // the program could be started
    int exitCode = -1;     // its exit code (valid when started)
    QByteArray standardOutput;
    QByteArray standardError;
    bool timedOut = false;  // it did not end within the time given to run
    bool hang = false;      // simulated backend, scripted: the program never ends by itself
    int delayMs = 0;        // simulated backend, scripted: the program takes this long to end
};

// A program started with its standard input open, which the caller feeds piece by piece (tar
// reading an archive that the program hashes as it goes). Blocking calls; it belongs to the
// thread that started it.
class PipedCommand
{
public:
    virtual ~PipedCommand() = default;
    // False when the program could not be started (result() tells the rest).
    virtual bool started() const = 0;
    virtual bool running() const = 0;
    // Queues bytes for the program's standard input; false once it no longer reads.
    virtual bool write(const QByteArray &bytes) = 0;
    // Bytes queued but not yet taken by the program.
    virtual qint64 pendingBytes() const = 0;
    // Waits up to ms for the program to take queued bytes or to end.
    virtual void waitForProgress(int ms) = 0;
    // Ends the input; the program sees end of file.
    virtual void closeInput() = 0;
    // Waits up to ms for the end; true once the program has ended.
    virtual bool waitForFinished(int ms) = 0;
    virtual void kill() = 0;
    // The outcome once the program has ended (exit code -1 after a crash or a kill).
    virtual CommandResult result() const = 0;
};

// Runs the system programs the instrument uses (shutdown, mount, tar, fw_setenv, ...), always
// with a program and an argument list, never through a shell.
//
// QOVII_PLATFORM=sim (the default on desktop builds) selects the simulated backend: each call is
// appended to run/commands.log under the device root as one line (program and arguments,
// separated by blanks), answered from scripted results, and nothing runs on this machine.
// A scripted "hang" never ends: run waits out its time limit and reports it timed out; a
// scripted "delay" (ms) ends as scripted after that long, or times out like a hang before.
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

    // Starts the program with its standard input open for the caller. The simulated backend
    // records the call; a scripted program swallows the input and ends as scripted (a "hang"
    // never ends), "tar" really runs when it only extracts from standard input into a folder
    // inside the device root (and is refused otherwise), any other program swallows the input
    // and succeeds.
    std::unique_ptr<PipedCommand> startPiped(const QString &program, const QStringList &arguments);

    // The device that is mounted at an instrument path ("/mnt/mntrootfs2"), "" when none: the
    // kernel's mount table, or on the simulated backend what its "mount" calls left.
    QString mountedSource(const QString &mountPoint) const;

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
    bool scriptedLocked(const QString &program, CommandResult *result) const;
    static CommandResult waitOutHang(CommandResult result, int timeoutMs);
    void record(const QString &program, const QStringList &arguments) const;

    mutable QMutex m_mutex;
    QHash<QString, CommandResult> m_scripted;
    int m_backendOverride = 0;
};

} // namespace platform
