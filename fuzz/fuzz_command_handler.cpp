// libFuzzer target: arbitrary bytes as the TCP stream of a PC (cut into pieces of sizes the
// first byte chooses, as in fuzz_pc_telegram), each telegram worked by the command handler
// against a device root with a few stored files: listings, downloads, uploads, deletions,
// device information, the clock and the online measurement's refusals. The handler has no link
// manager, so its replies go nowhere. Nothing may be written beside the device root, and the
// stored files outside the storage folders stay as they are.
#include "WorkBound.h"

#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString g_base; // holds the device root and nothing else
QString g_root;

void check(bool ok)
{
    if (!ok)
        abort();
}

bool put(const QString &devicePath, const QByteArray &content)
{
    const QString path = g_root + devicePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The stored files every input starts from (a deletion or upload of the last input undone).
void storeFiles()
{
    check(put("/mnt/mntuser/data/Measurements/Druck.dwco", QByteArray(3000, 'm')));
    check(put("/mnt/mntuser/data/Measurements/Druck.dwco.index", QByteArray(40, 'i')));
    check(put("/mnt/mntuser/data/Templates/Pumpe.dwct", QByteArray(200, 't')));
    check(put("/mnt/mntuser/data/Media/Bild.png", QByteArray(500, 'p')));
    check(put("/media/usb0p0/Templates/Stick.dwct", QByteArray(100, 's')));
}

void removeBase()
{
    QDir(g_base).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // In TMPDIR: run-fuzz.sh gives each run a folder of its own and removes it whatever way the
    // run ends; a run that ends normally removes its own.
    static QByteArray base = QFile::encodeName(QDir::tempPath() + QStringLiteral("/fuzz_command_handler.XXXXXX"));
    check(mkdtemp(base.data()) != nullptr);
    g_base = QFile::decodeName(base);
    check(std::atexit(removeBase) == 0);
    g_root = g_base + QStringLiteral("/root");
    check(QDir().mkpath(g_root + "/opt/QOVII_Linux_App"));
    // A secret the PC must never reach: beside the storage folders, inside the root.
    check(put("/opt/QOVII_Linux_App/secret.txt", "secret"));
    qputenv("QOVII_ROOT", QFile::encodeName(g_root));
    qputenv("QOVII_PLATFORM", "sim");
    qputenv("QT_LOGGING_RULES", "*=false");
    static int qtArgc = 1;
    new QCoreApplication(qtArgc, *argv);
    (void)argc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"command_handler", 0, workbound::kMaxCpuSeconds});
    if (size == 0)
        return 0;
    storeFiles();
    const int piece = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    int left = int(size - 1);

    auto handler = std::make_unique<CommandHandler>();
    LinkTelegram::Assembler assembler;
    while (left > 0) {
        const int offered = std::min(piece, left);
        int taken = 0;
        while (taken < offered) {
            taken += assembler.feed(bytes + taken, offered - taken);
            if (assembler.complete())
                handler->processTelegram(assembler.take());
        }
        bytes += offered;
        left -= offered;
    }
    handler.reset(); // an unfinished upload is dropped here
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    check(QDir(g_base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
          == QStringList{QStringLiteral("root")});
    QFile secret(g_root + "/opt/QOVII_Linux_App/secret.txt");
    check(secret.open(QIODevice::ReadOnly) && secret.readAll() == "secret");
    return 0;
}
