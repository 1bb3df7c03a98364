/*
 * Imitates mount, umount, fw_printenv and fw_setenv with plain files under the device root.
 * runProgram() picks the imitation by program name and fills the caller's result, which it leaves
 * untouched on success except for printed output. No state is held in memory: mount and umount
 * edit a text table that mountedSource() reads afresh on each call. A separate check decides from
 * its arguments whether a tar call stays within the device root.
 */
#include "platform/SimulatedPrograms.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {
namespace simulated {

namespace {

QString mountTablePath()
{
    return devicePath(QStringLiteral("/run/mounts"));
}

QStringList readMountTable()
{
    QFile file(mountTablePath());
    // No table yet means nothing is mounted.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

bool writeMountTable(const QStringList &lines)
{
    QDir().mkpath(QFileInfo(mountTablePath()).absolutePath());
    // QSaveFile replaces the table only at commit(), so a failed write leaves the old one in
    // place; commit() also reports errors of the writes before it.
    QSaveFile file(mountTablePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
    return file.commit();
}

// Leaves standardOutput alone, so lines printed before a failure stay in the result.
void fail(CommandResult *result, const QString &message)
{
    result->exitCode = 1;
    result->standardError = message.toUtf8() + '\n';
}

// The operands of a mount or umount call: the arguments that are not options ("-t vfat" takes
// its value along).
QStringList operands(const QStringList &arguments)
{
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("-t") || a == QLatin1String("-o")) {
            // Steps over the option's value: "-t vfat SRC DST" yields SRC and DST.
            ++i;
            continue;
        }
        if (!a.startsWith(QLatin1Char('-')))
            out << a;
    }
    return out;
}

void mount(const QStringList &arguments, CommandResult *result)
{
    const QStringList ops = operands(arguments);
    if (ops.size() < 2) {
        fail(result, QStringLiteral("mount: bad usage"));
        return;
    }
    // Cleaned here and in the two lookups, so "/mnt/usb/" and "/mnt/usb" match.
    const QString target = QDir::cleanPath(ops.last());
    QStringList table = readMountTable();
    // A second mount on the same target adds a line and does not replace the first; lookups go
    // from the end, so the newest counts.
    table << ops.at(ops.size() - 2) + QLatin1Char(' ') + target;
    if (!writeMountTable(table))
        fail(result, QStringLiteral("mount: cannot record the mount"));
}

void unmount(const QStringList &arguments, CommandResult *result)
{
    const QStringList ops = operands(arguments);
    if (ops.isEmpty()) {
        fail(result, QStringLiteral("umount: bad usage"));
        return;
    }
    const QString target = QDir::cleanPath(ops.last());
    QStringList table = readMountTable();
    // Only the newest mount on the target goes, which brings an older one back into view. A target
    // not in the table leaves the result as it was.
    for (int i = table.size() - 1; i >= 0; --i) {
        // All text after the first space is the target, so it may hold spaces itself.
        if (table.at(i).section(QLatin1Char(' '), 1) == target) {
            table.removeAt(i);
            if (!writeMountTable(table))
                fail(result, QStringLiteral("umount: cannot record the unmount"));
            return;
        }
    }
}

void printEnvironment(const QStringList &arguments, CommandResult *result)
{
    QFile file(devicePath(QStringLiteral("/run/fw_printenv.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return; // no boot environment given: a silent success, as any unscripted program
    const QByteArray all = file.readAll();
    if (arguments.isEmpty()) {
        result->standardOutput = all;
        return;
    }
    const QList<QByteArray> lines = all.split('\n');
    for (const QString &name : arguments) {
        // The "=" keeps "boot" from matching "bootcmd=...".
        const QByteArray key = name.toUtf8() + '=';
        bool found = false;
        for (const QByteArray &line : lines) {
            if (line.startsWith(key)) {
                result->standardOutput += line + '\n';
                found = true;
                break;
            }
        }
        // Stops at the first unknown name; later names are not looked up.
        if (!found) {
            fail(result, QStringLiteral("## Error: \"%1\" not defined").arg(name));
            return;
        }
    }
}

void setEnvironment(const QStringList &arguments, CommandResult *result)
{
    const int at = arguments.indexOf(QStringLiteral("--script"));
    if (at < 0 || at + 1 >= arguments.size()) {
        // Single variables are only recorded.
        return;
    }
    QFile script(devicePath(arguments.at(at + 1)));
    if (!script.open(QIODevice::ReadOnly)) {
        fail(result, QStringLiteral("Cannot open script"));
        return;
    }
    const QString copyPath = devicePath(QStringLiteral("/run/fw_setenv.script"));
    QDir().mkpath(QFileInfo(copyPath).absolutePath());
    QSaveFile copy(copyPath);
    // Only a fully written copy is committed, so a failure leaves an earlier copy in place.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(script.readAll()) < 0 || !copy.commit())
        fail(result, QStringLiteral("Cannot write environment"));
}

} // namespace

void runProgram(const QString &program, const QStringList &arguments, CommandResult *result)
{
    // Only the file name counts, so "/usr/bin/fw_printenv" and "fw_printenv" behave alike.
    const QString name = QFileInfo(program).fileName();
    if (name == QLatin1String("mount"))
        mount(arguments, result);
    else if (name == QLatin1String("umount"))
        unmount(arguments, result);
    else if (name == QLatin1String("fw_printenv"))
        printEnvironment(arguments, result);
    else if (name == QLatin1String("fw_setenv"))
        setEnvironment(arguments, result);
}

QString mountedSource(const QString &mountPoint)
{
    const QString target = QDir::cleanPath(mountPoint);
    const QStringList table = readMountTable();
    for (int i = table.size() - 1; i >= 0; --i) {
        if (table.at(i).section(QLatin1Char(' '), 1) == target)
            return table.at(i).section(QLatin1Char(' '), 0, 0);
    }
    return QString();
}

bool tarConfinedToDeviceRoot(const QStringList &arguments)
{
    const QString root = deviceRoot();
    if (root.isEmpty())
        return false; // the device root would be this machine's own
    // Resolves links and "..", so the prefix test below compares real locations; a root that does
    // not exist gives an empty path.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalRoot == QLatin1String("/"))
        return false;
    bool extract = false;
    int folders = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("-x") || a == QLatin1String("-z")) {
            extract = extract || a == QLatin1String("-x");
        } else if (a == QLatin1String("-f") || a == QLatin1String("-xf")
                   || a == QLatin1String("-xzf")) {
            extract = extract || a != QLatin1String("-f");
            // Only standard input: a named archive could be a remote one ("host:file").
            if (i + 1 >= arguments.size() || arguments.at(i + 1) != QLatin1String("-"))
                return false;
            ++i;
        } else if (a == QLatin1String("-C")) {
            if (i + 1 >= arguments.size())
                return false;
            const QString folder = QFileInfo(arguments.at(++i)).canonicalFilePath();
            // The added "/" keeps a sibling such as "/dev-root2" from passing for "/dev-root"; it
            // also refuses the root itself. The folder must exist, or its canonical path is empty.
            if (folder.isEmpty() || !folder.startsWith(canonicalRoot + QLatin1Char('/')))
                return false;
            ++folders;
        } else {
            return false; // member names, other places, other modes
        }
    }
    // Without -C tar would extract into the current folder, and a second -C would add another
    // destination, so exactly one is required.
    return extract && folders == 1;
}

} // namespace simulated
} // namespace platform
