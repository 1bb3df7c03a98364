/*
 * Runs programs as real processes or answers them from a simulation, decided anew at each call by
 * isSimulated(). A simulated call is first logged, then answered by a result set in memory, by the
 * JSON file, or by the built-in simulation, in that order. Piped programs follow the same split
 * through two PipedCommand classes, one around QProcess and one that only plays back a result. One
 * non-recursive mutex guards the scripted results, the override and the log; waiting for a hang or
 * a delay happens outside it.
 */
#include "platform/SystemCommandRunner.h"

#include "platform/DevicePath.h"
#include "platform/SimulatedPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace platform {

SystemCommandRunner &SystemCommandRunner::instance()
{
    static SystemCommandRunner runner;
    return runner;
}

bool SystemCommandRunner::isSimulated() const
{
    // The override is copied and the lock released before the decision. Code that already holds
    // m_mutex must not call this, or it would block on itself.
    int backend;
    {
        QMutexLocker locker(&m_mutex);
        backend = m_backendOverride;
    }
    if (backend != 0)
        return backend == 1;
    // Anything but an explicit "device" is simulated: a desktop must never run the real thing.
    return qEnvironmentVariable("QOVII_PLATFORM") != QLatin1String("device");
}

void SystemCommandRunner::setBackendOverride(int backend)
{
    QMutexLocker locker(&m_mutex);
    m_backendOverride = backend;
}

void SystemCommandRunner::setScriptedResult(const QString &program, const CommandResult &result)
{
    QMutexLocker locker(&m_mutex);
    m_scripted.insert(program, result);
}

void SystemCommandRunner::clearScriptedResults()
{
    QMutexLocker locker(&m_mutex);
    m_scripted.clear();
}

static QString logPath()
{
    return devicePath(QStringLiteral("/run/commands.log"));
}

// Writes an argument so that a logged call stays on one line and its words can be told apart. An
// empty argument becomes a pair of quotes, and one with a blank, line feed or quote is wrapped and
// escaped.
static QString quoteArgument(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' '))
        && !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString quoted = argument;
    // Backslashes go first; done later, this would double the ones added for quotes and line
    // feeds.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Takes no lock itself: simulate() and startPiped() call it with m_mutex held, which keeps log
// lines whole and in call order. A log that cannot be opened does not fail the call.
void SystemCommandRunner::record(const QString &program, const QStringList &arguments) const
{
    const QString path = logPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList words{quoteArgument(program)};
    for (const QString &a : arguments)
        words << quoteArgument(a);
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(words.join(QLatin1Char(' ')).toUtf8() + '\n');
}

QStringList SystemCommandRunner::recordedCommands() const
{
    QMutexLocker locker(&m_mutex);
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The line feed after the last call leaves an empty last piece: "a\n" splits into "a" and "".
    // An empty log likewise becomes an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The answer scripted in run/command-results.json under the device root for a program (its
// full path or its file name): {"dmesg": {"exit": 0, "stdout": "...", "stderr": "...",
// "started": true, "delay": 5000}}; fields left out keep a started, successful, silent run that
// ends at once.
static bool scriptedFromFile(const QString &program, CommandResult *result)
{
    // Read again at each call, so a changed file counts from the next call on. Text that is not
    // valid JSON yields an empty object and thus no answer.
    QFile file(devicePath(QStringLiteral("/run/command-results.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    QJsonValue entry = all.value(program);
    if (!entry.isObject())
        entry = all.value(QFileInfo(program).fileName());
    if (!entry.isObject())
        return false;
    const QJsonObject o = entry.toObject();
    result->started = o.value(QStringLiteral("started")).toBool(true);
    // A program scripted as not started has exit code -1 and neither hangs nor delays, whatever
    // else its entry says.
    result->exitCode = result->started ? o.value(QStringLiteral("exit")).toInt(0) : -1;
    result->standardOutput = o.value(QStringLiteral("stdout")).toString().toUtf8();
    result->standardError = o.value(QStringLiteral("stderr")).toString().toUtf8();
    result->hang = result->started && o.value(QStringLiteral("hang")).toBool(false);
    result->delayMs = result->started ? qMax(0, o.value(QStringLiteral("delay")).toInt(0)) : 0;
    return true;
}

// The caller must hold m_mutex. For "/bin/dmesg" the full path is looked up first, then "dmesg",
// both in memory, before the file is asked in the same order.
bool SystemCommandRunner::scriptedLocked(const QString &program, CommandResult *result) const
{
    auto it = m_scripted.constFind(program);
    if (it == m_scripted.constEnd())
        it = m_scripted.constFind(QFileInfo(program).fileName());
    if (it != m_scripted.constEnd()) {
        *result = *it;
        return true;
    }
    return scriptedFromFile(program, result);
}

// Logs the call and finds its answer without waiting; a scripted hang or delay is only carried in
// the result for waitOutHang().
CommandResult SystemCommandRunner::simulate(const QString &program, const QStringList &arguments)
{
    QMutexLocker locker(&m_mutex);
    record(program, arguments);
    CommandResult result;
    if (scriptedLocked(program, &result))
        return result;
    result.started = true;
    result.exitCode = 0;
    // The result is preset to a successful, silent run. This call is made with m_mutex held, so it
    // must not lead back into a member that locks it.
    simulated::runProgram(program, arguments, &result);
    return result;
}

CommandResult SystemCommandRunner::run(const QString &program, const QStringList &arguments,
                                       int timeoutMs, const QByteArray &standardInput)
{
    if (isSimulated())
        return waitOutHang(simulate(program, arguments), timeoutMs);

    CommandResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    // On failure the untouched default goes back: not started, exit code -1.
    if (!process.waitForStarted())
        return result;
    result.started = true;
    if (!standardInput.isEmpty())
        process.write(standardInput);
    // Without the end of input, a program that reads until end of file would run into the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Lets the killed process be reaped before its output is collected; what it wrote until
        // then is still returned.
        process.waitForFinished();
        result.exitCode = -1;
        result.timedOut = true;
    } else {
        // A crashed program has no meaningful exit code, so it reports -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// A hanging program holds its caller for the whole time limit (for ever without one), a slow
// one for its delay or the limit, whichever ends first, as the real ones would; the runner's
// lock is not held meanwhile.
CommandResult SystemCommandRunner::waitOutHang(CommandResult result, int timeoutMs)
{
    if (!result.hang && result.delayMs <= 0)
        return result;
    const QDeadlineTimer deadline(timeoutMs); // negative: for ever
    // A hang gets a timer that never expires, so only the deadline can end the loop.
    const QDeadlineTimer finished(result.hang ? -1 : result.delayMs);
    // The deadline is tested first, so a limit of 0 times out at once. With a delay of 250 ms and
    // a limit of 1000 the sleeps are about 100, 100 and 50 ms and the scripted result is returned;
    // with a delay of 5000 the limit wins.
    while (!deadline.hasExpired()) {
        if (finished.hasExpired())
            return result;
        const auto left = [](const QDeadlineTimer &timer) {
            const qint64 ms = timer.remainingTime();
            // A timer without end reports -1, which would otherwise win the minimum below; 100
            // matches the longest sleep.
            return ms < 0 ? qint64(100) : ms; // negative: for ever
        };
        // At least 1 ms, so that a remaining time of 0 does not spin.
        QThread::msleep(quint64(qBound<qint64>(1, std::min(left(deadline), left(finished)), 100)));
    }
    result.exitCode = -1;
    result.timedOut = true;
    result.standardOutput.clear();
    result.standardError.clear();
    return result;
}

CommandResult SystemCommandRunner::recordCall(const QString &name, const QStringList &arguments)
{
    // Goes straight to simulate(), past the backend check and waitOutHang(), so a scripted hang or
    // delay does not hold the caller.
    return simulate(name, arguments);
}

namespace {

// A real program fed through a pipe.
class ProcessPipe : public PipedCommand
{
public:
    ProcessPipe(const QString &program, const QStringList &arguments)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
        m_started = m_process.waitForStarted();
    }
    // Dropping the pipe ends a program that is still running.
    ~ProcessPipe() override { kill(); }

    bool started() const override { return m_started; }
    bool running() const override { return m_process.state() == QProcess::Running; }
    bool write(const QByteArray &bytes) override
    {
        return running() && m_process.write(bytes) == bytes.size();
    }
    qint64 pendingBytes() const override { return m_process.bytesToWrite(); }
    void waitForProgress(int ms) override
    {
        // With nothing queued waitForBytesWritten returns false at once, so the sleep keeps a
        // polling caller from spinning. The second running() skips it when the program ended
        // during the wait.
        if (running() && !m_process.waitForBytesWritten(ms) && running()
            && m_process.bytesToWrite() == 0)
            QThread::msleep(quint64(qMax(0, ms)));
    }
    void closeInput() override { m_process.closeWriteChannel(); }
    bool waitForFinished(int ms) override
    {
        // QProcess::waitForFinished returns false for a process that is no longer running, so that
        // case is answered before it is asked.
        return !m_started || m_process.state() == QProcess::NotRunning
            || m_process.waitForFinished(ms);
    }
    void kill() override
    {
        // A program that ended by itself is not marked as killed and keeps its exit code.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_killed = true;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Reading drains the process buffers, so a second call returns only output that arrived since
    // the first.
    CommandResult result() const override
    {
        CommandResult r;
        r.started = m_started;
        if (m_started && m_process.state() == QProcess::NotRunning)
            r.exitCode = !m_killed && m_process.exitStatus() == QProcess::NormalExit
                ? m_process.exitCode() : -1;
        r.standardOutput = m_process.readAllStandardOutput();
        r.standardError = m_process.readAllStandardError();
        return r;
    }

private:
    mutable QProcess m_process; // reading its output is not const
    bool m_started = false;
    bool m_killed = false;
};

// A simulated program: it takes whatever it is given and ends as scripted once its input ends;
// a scripted "hang" never ends by itself.
class ScriptedPipe : public PipedCommand
{
public:
    explicit ScriptedPipe(CommandResult result) : m_result(std::move(result)) {}

    bool started() const override { return m_result.started; }
    bool running() const override
    {
        // A normal program runs until closeInput(); a hanging one runs on after that until kill().
        return m_result.started && !m_killed && (m_result.hang || !m_inputClosed);
    }
    bool write(const QByteArray &) override { return running() && !m_inputClosed; }
    qint64 pendingBytes() const override { return 0; }
    void waitForProgress(int) override {}
    void closeInput() override { m_inputClosed = true; }
    bool waitForFinished(int ms) override
    {
        if (!running())
            return true;
        // Nothing changes during the wait, since only closeInput() or kill() from the owning
        // thread can end the program; the whole time is therefore slept.
        QThread::msleep(quint64(qMax(0, ms)));
        return false;
    }
    // A program that never started cannot be killed and keeps its scripted result.
    void kill() override { m_killed = m_result.started; }
    CommandResult result() const override
    {
        CommandResult r = m_result;
        if (m_killed || r.hang) {
            r.exitCode = -1;
            // A hang that was not killed counts as timed out; a killed program reports only -1.
            r.timedOut = r.hang && !m_killed;
        }
        return r;
    }

private:
    CommandResult m_result;
    bool m_inputClosed = false;
    bool m_killed = false;
};

} // namespace

std::unique_ptr<PipedCommand> SystemCommandRunner::startPiped(const QString &program,
                                                              const QStringList &arguments)
{
    if (!isSimulated())
        return std::make_unique<ProcessPipe>(program, arguments);
    CommandResult result;
    {
        // The lock covers just the log and the lookup, and is released before a real tar is
        // started.
        QMutexLocker locker(&m_mutex);
        record(program, arguments);
        if (scriptedLocked(program, &result))
            return std::make_unique<ScriptedPipe>(result);
    }
    // Reached only without a scripted answer, which therefore also replaces a real tar.
    if (QFileInfo(program).fileName() == QLatin1String("tar")) {
        if (simulated::tarConfinedToDeviceRoot(arguments))
            return std::make_unique<ProcessPipe>(program, arguments);
        // The refusal looks like a program that could not be started, with the reason in its error
        // output.
        result.started = false;
        result.standardError = "tar: refused outside the device root\n";
        return std::make_unique<ScriptedPipe>(result);
    }
    result.started = true;
    result.exitCode = 0;
    return std::make_unique<ScriptedPipe>(result);
}

// A mount point as /proc/self/mountinfo writes it: blanks, tabs, line feeds and backslashes as
// three octal digits after a backslash.
static QString unescapeMountField(const QByteArray &field)
{
    // Works on bytes and decodes UTF-8 only at the end, so an escaped byte may be part of a longer
    // character. For example "my\040disk" becomes "my disk", as octal 040 is 32, a blank. A
    // backslash not followed by an octal number is copied as it is.
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

QString SystemCommandRunner::mountedSource(const QString &mountPoint) const
{
    if (isSimulated())
        return simulated::mountedSource(mountPoint);
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Removes a trailing slash, so that "/mnt/a/" matches the table's "/mnt/a".
    const QString target = QDir::cleanPath(mountPoint);
    QString source;
    // The last line for a mount point is the mount that is visible there.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the dash varies, so the source is found relative to
        // it. In "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7 and the
        // source field 9.
        const int dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        if (unescapeMountField(fields.at(4)) == target)
            source = unescapeMountField(fields.at(dash + 2));
    }
    return source;
}

bool SystemCommandRunner::startDetached(const QString &program, const QStringList &arguments)
{
    // Does not wait out a scripted hang or delay, as a detached start does not wait for the
    // program either.
    if (isSimulated())
        return simulate(program, arguments).started;
    return QProcess::startDetached(program, arguments);
}

} // namespace platform
