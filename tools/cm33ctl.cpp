// Command line of the simulated co-processor: talks to its control socket (run/cm33.sock under
// the device root) to announce a service, inject frames and show what the program sent.

#include "platform/DevicePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStringList>

#include <cstdio>

namespace {

// Goes to stderr, so stdout carries nothing but answers and frames. A command added here also
// needs a branch in main, or it ends in this text with exit code 2.
void usage()
{
    std::fprintf(stderr,
                 "usage: cm33ctl [--socket PATH] COMMAND [ARGS]\n"
                 "  announce [NAME [ADDR]]   announce a service (default rpmsg-service-1)\n"
                 "  withdraw [NAME]          withdraw it\n"
                 "  inject HEX [DST]         send a whole frame given in hex to host address DST (0)\n"
                 "  send ID [HEX] [DST]      send a frame built from method id and payload\n"
                 "  notify ID                post a notification id without a message\n"
                 "  history                  every message the program sent: SRC DST BYTES\n"
                 "  watch [--count N] [--timeout MS]  print messages as the program sends them\n"
                 "  status                   link state of the simulator\n"
                 "  plug ID PORT PART [SERIAL]  plug a simulated sensor\n"
                 "  unplug ID                unplug it\n"
                 "  sensors                  the plugged sensors, their channel counts and LEDs, AUX inputs\n"
                 "  describe                 send every plugged sensor's descriptor again\n"
                 "  converter plug SLOT [SERIAL] | converter unplug SLOT\n"
                 "                           plug or unplug a voltage/current/frequency converter\n"
                 "                           (SLOT IN-1..IN-4)\n"
                 "  key F1|F2|F3|F4|POWER [HOLD_MS]  press a key, hold it (default 100 ms), release\n"
                 "  battery MILLIVOLTS CHARGER  set the simulated battery (CHARGER 0 or 1)\n"
                 "  panel VARIANT            report a front-panel variant (0 AUX, 16 CAN, 17 both)\n"
                 "  overcurrent STATE        report over-current on an input (0 AUX .. 5 INA1)\n"
                 "  candetect STATE          report a CAN sensor detection state\n"
                 "  sensorfw STATE           report a sensor-input firmware update state\n"
                 "  rtc YYYY-MM-DD hh:mm:ss WEEKDAY | rtc lost  set or clear the clock chip's registers\n"
                 "  stick plug NAME [PORT] | stick pull NAME | stick change NAME | stick list\n"
                 "                           plug, pull or re-partition a simulated USB stick\n"
                 "                           (files in sticks/NAME, PORT default usb2/2-1/2-1)\n"
                 "  raw LINE...              send one protocol line, print the answer\n"
                 "The socket is run/cm33.sock under the device root: $QOVII_ROOT when set, else the\n"
                 "device-root folder of the build this tool belongs to (where ./run.sh keeps it).\n");
}

// The device root of the twin to talk to: QOVII_ROOT's, or without it that of the build the tool
// lies in (<build>/tools/cm33ctl), which ./run.sh starts the program in.
QString defaultSocketPath()
{
    // An explicit device root wins. Without one, a tool in /b/tools yields
    // /b/tools/../device-root/run/cm33.sock, cleaned to /b/device-root/run/cm33.sock.
    // applicationDirPath needs the QCoreApplication, so main calls this after creating it.
    if (!platform::deviceRoot().isEmpty())
        return platform::devicePath(QStringLiteral("/run/cm33.sock"));
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../device-root/run/cm33.sock"));
}

QString spacedHex(const QByteArray &hex)
{
    QString out;
    // Takes whole pairs only: "3400ff" becomes "34 00 ff", and a single digit left at the end is
    // not printed.
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromLatin1(hex.mid(i, 2));
    }
    return out;
}

// "frame SRC DST HEX" -> "SRC DST 34 00 ..."
void printFrameLine(const QByteArray &line)
{
    // Lines with fewer than three parts are dropped. The payload may be absent: value(3) is then
    // empty, and trimming removes the blank left behind the destination, so "frame 5 0" prints "5
    // 0".
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3)
        return;
    const QString text = QString::fromLatin1(parts[1] + ' ' + parts[2]) + QLatin1Char(' ')
                         + spacedHex(parts.value(3));
    std::printf("%s\n", text.trimmed().toLocal8Bit().constData());
    // stdout is buffered in blocks when it goes to a pipe, so without the flush a reader of watch
    // would get the frames late.
    std::fflush(stdout);
}

// Waits for one complete line and returns it without its line end. The limit covers the whole
// wait, however many pieces the line arrives in; a negative limit waits in steps of 30 s without
// end. False means time ran out or the connection is gone, and line is then unchanged.
bool readLine(QLocalSocket &socket, QByteArray &line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Buffered data is looked at before the socket state, so lines received before a disconnect
    // are still delivered.
    while (!socket.canReadLine()) {
        const int left = timeoutMs < 0 ? 30000 : int(timeoutMs - timer.elapsed());
        if (left <= 0 || socket.state() != QLocalSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(left);
    }
    line = socket.readLine().trimmed();
    return true;
}

} // namespace

// Exit codes: 0 for success or requested help, 1 for a failed connection, an error answer, silence
// or an expired watch, 2 for wrong usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString socketPath;
    // Recognised only in front of the command; further back it would be passed on as an argument.
    if (args.size() >= 2 && args[0] == QLatin1String("--socket")) {
        socketPath = args[1];
        args = args.mid(2);
    }
    // Remembered for the connection error below, where the hint about the device root helps only
    // if the path was not given by the user.
    const bool chosen = !socketPath.isEmpty();
    if (!chosen)
        socketPath = defaultSocketPath();
    if (args.isEmpty() || args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help")) {
        usage();
        return args.isEmpty() ? 2 : 0;
    }

    // Each command becomes one protocol line. Most go out as typed, with trimming to remove the
    // blank after a command without arguments. inject is renamed, so "inject 3400 1" is sent as
    // "frame 3400 1", and raw drops its own name. Arguments other than those of watch are not
    // checked here.
    const QString command = args.takeFirst();
    // -1 means no limit, for the count as for the time.
    int count = -1;
    int timeoutMs = -1;
    QString line;
    if (command == QLatin1String("inject"))
        line = QStringLiteral("frame ") + args.join(QLatin1Char(' '));
    else if (command == QLatin1String("raw"))
        line = args.join(QLatin1Char(' '));
    else if (command == QLatin1String("watch")) {
        // Options come as name and number in pairs, hence the step of 2. A count of 0 ends with
        // success as soon as the simulator has accepted the watch.
        for (int i = 0; i + 1 < args.size(); i += 2) {
            bool ok = false;
            const int v = args[i + 1].toInt(&ok);
            if (!ok) {
                usage();
                return 2;
            }
            if (args[i] == QLatin1String("--count"))
                count = v;
            else if (args[i] == QLatin1String("--timeout"))
                timeoutMs = v;
        }
        // The limits are not sent; the loop at the end of main applies them.
        line = QStringLiteral("watch");
    } else if (QStringList{"announce", "withdraw", "send", "notify", "history", "status", "help",
                             "plug", "unplug", "sensors", "describe", "converter", "rtc"}.contains(command))
        line = (command + QLatin1Char(' ') + args.join(QLatin1Char(' '))).trimmed();
    // The front panel, keys and battery.
    else if (QStringList{"key", "battery", "panel", "overcurrent", "candetect", "sensorfw"}.contains(command))
        line = (command + QLatin1Char(' ') + args.join(QLatin1Char(' '))).trimmed();
    // USB sticks.
    else if (command == QLatin1String("stick"))
        line = (command + QLatin1Char(' ') + args.join(QLatin1Char(' '))).trimmed();
    else {
        usage();
        return 2;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(3000)) {
        std::fprintf(stderr, "cm33ctl: cannot connect to %s\n", socketPath.toLocal8Bit().constData());
        if (!chosen)
            std::fprintf(stderr, "cm33ctl: is the program running? For a twin under another device root, set "
                                 "QOVII_ROOT to that folder or name its socket with --socket PATH.\n");
        return 1;
    }
    // The newline ends the command. No event loop runs in this tool, so the flush and the waiting
    // calls move the data.
    socket.write(line.toUtf8() + '\n');
    socket.flush();

    QByteArray reply;
    for (;;) {
        // An answer is any number of lines closed by "ok" or by a line starting with "error". The
        // 10 s apply to each line anew, so a long history may take longer in total.
        if (!readLine(socket, reply, 10000)) {
            std::fprintf(stderr, "cm33ctl: no answer\n");
            return 1;
        }
        if (reply == "ok")
            break;
        if (reply.startsWith("error")) {
            std::fprintf(stderr, "cm33ctl: %s\n", reply.constData());
            return 1;
        }
        if (reply.startsWith("frame "))
            printFrameLine(reply);
        else
            std::printf("%s\n", reply.constData());
    }
    // For watch, "ok" only confirms the request; the frames follow on the same connection.
    if (command != QLatin1String("watch"))
        return 0;

    // Printed once the watch stands, so a caller can wait for it before causing traffic. It uses
    // stderr to keep stdout to frames.
    std::fprintf(stderr, "watching\n");
    std::fflush(stderr);
    QElapsedTimer timer;
    timer.start();
    int seen = 0;
    while (count < 0 || seen < count) {
        // The limit covers the whole watch, not the gap between frames: with 2000 ms, 500 remain
        // after 1500. Running out gives 1, even if no count was asked for.
        const int left = timeoutMs < 0 ? -1 : int(timeoutMs - timer.elapsed());
        if (timeoutMs >= 0 && left <= 0)
            return 1;
        // Without a limit the wait runs in pieces of one hour. A piece that ends quietly goes
        // round again, and only a lost connection ends the watch.
        if (!readLine(socket, reply, left < 0 ? 3600 * 1000 : left)) {
            if (socket.state() != QLocalSocket::ConnectedState)
                return 1;
            continue;
        }
        // Other lines are passed over and do not count towards the requested number.
        if (reply.startsWith("frame ")) {
            printFrameLine(reply);
            ++seen;
        }
    }
    return 0;
}
