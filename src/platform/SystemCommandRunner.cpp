#include "platform/SystemCommandRunner.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace platform {

SystemCommandRunner &SystemCommandRunner::instance()
{
    static SystemCommandRunner runner;
    return runner;
}

bool SystemCommandRunner::isSimulated() const
{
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

static QString quoteArgument(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' '))
        && !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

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
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The answer scripted in run/command-results.json under the device root for a program (its
// full path or its file name): {"dmesg": {"exit": 0, "stdout": "...", "stderr": "...",
// "started": true}}; fields left out keep a started, successful, silent run.
static bool scriptedFromFile(const QString &program, CommandResult *result)
{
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
    result->exitCode = result->started ? o.value(QStringLiteral("exit")).toInt(0) : -1;
    result->standardOutput = o.value(QStringLiteral("stdout")).toString().toUtf8();
    result->standardError = o.value(QStringLiteral("stderr")).toString().toUtf8();
    result->hang = result->started && o.value(QStringLiteral("hang")).toBool(false);
    return true;
}

CommandResult SystemCommandRunner::simulate(const QString &program, const QStringList &arguments)
{
    QMutexLocker locker(&m_mutex);
    record(program, arguments);
    auto it = m_scripted.constFind(program);
    if (it == m_scripted.constEnd())
        it = m_scripted.constFind(QFileInfo(program).fileName());
    if (it != m_scripted.constEnd())
        return *it;
    CommandResult fromFile;
    if (scriptedFromFile(program, &fromFile))
        return fromFile;
    CommandResult ok;
    ok.started = true;
    ok.exitCode = 0;
    return ok;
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
    if (!process.waitForStarted())
        return result;
    result.started = true;
    if (!standardInput.isEmpty())
        process.write(standardInput);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.exitCode = -1;
        result.timedOut = true;
    } else {
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// A hanging program holds its caller for the whole time limit (for ever without one), as the
// real one would; the runner's lock is not held meanwhile.
CommandResult SystemCommandRunner::waitOutHang(CommandResult result, int timeoutMs)
{
    if (!result.hang)
        return result;
    const QDeadlineTimer deadline(timeoutMs); // negative: for ever
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        QThread::msleep(quint64(left < 0 ? 100 : qBound<qint64>(1, left, 100)));
    }
    result.exitCode = -1;
    result.timedOut = true;
    result.standardOutput.clear();
    result.standardError.clear();
    return result;
}

CommandResult SystemCommandRunner::recordCall(const QString &name, const QStringList &arguments)
{
    return simulate(name, arguments);
}

bool SystemCommandRunner::startDetached(const QString &program, const QStringList &arguments)
{
    if (isSimulated())
        return simulate(program, arguments).started;
    return QProcess::startDetached(program, arguments);
}

} // namespace platform
