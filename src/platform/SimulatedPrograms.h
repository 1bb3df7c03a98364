#pragma once

#include "platform/SystemCommandRunner.h"

#include <QString>
#include <QStringList>

namespace platform {

// What a few system programs do on the desktop when no result is scripted for them. Everything
// stays under the device root:
// - "mount" [-t TYPE] [-o OPTIONS] SOURCE TARGET succeeds and notes the mount in run/mounts (one
//   "SOURCE TARGET" line per mount); "umount" TARGET takes it out again. Nothing is mounted on
//   this machine.
// - "/usr/bin/fw_printenv" [NAME...] prints run/fw_printenv.txt (the boot loader's variables, one
//   "NAME=value" line each), only the named lines when names are given; a name the file lacks
//   fails with exit code 1 as the real tool does. Without the file it prints nothing.
// - "/usr/bin/fw_setenv" --script FILE keeps a copy of the script (a device path) as
//   run/fw_setenv.script beside the command log; a missing script fails with exit code 1.
// Any other program succeeds silently.
namespace simulated {

// Fills the answer of an unscripted call (which starts as a silent success) and carries out its
// effect in the device root.
void runProgram(const QString &program, const QStringList &arguments, CommandResult *result);

// The source mounted at an instrument path by a simulated "mount", "" when none.
QString mountedSource(const QString &mountPoint);

// Whether the simulated platform may really run "tar" with these arguments: it extracts (-x)
// into one folder (-C) inside the device root and names no other place to write to.
bool tarConfinedToDeviceRoot(const QStringList &arguments);

} // namespace simulated
} // namespace platform
