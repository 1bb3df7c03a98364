// libFuzzer target: arbitrary bytes as the TCP stream of a PC, cut into pieces of sizes the
// first byte chooses. Every telegram the reassembly emits must be exactly its header plus the
// length it announces; the command decoding (payload integers and texts, device information
// items, delete texts) must stay within the telegram; a stored file that a path names is a plain
// name within its folder and a path of the instrument never climbs above its root; and a telegram
// the instrument builds must frame back unchanged.
#include "WorkBound.h"

#include "pclink/LinkTelegram.h"
#include "pclink/PcCommand.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

void checkCommand(const QByteArray &telegram)
{
    const PcCommand command = PcCommand::fromTelegram(telegram);
    check(command.code == LinkTelegram::code(telegram));
    check(command.payload.size() == LinkTelegram::length(telegram));
    check(command.payload == telegram.mid(LinkTelegram::kHeaderSize));
    for (int offset : {0, 4}) {
        const QString text = command.text(offset);
        check(text.size() <= std::max(0, int(command.payload.size()) - offset));
        check(!text.contains(QChar(0)));
        command.value(offset);
    }
    PcCommand::deviceInfoAnswer(command.value(0));
    PcCommand::isEcho(command.code);
    int type = -1;
    QString name;
    QString path;
    if (PcCommand::parseDelete(command.text(4), type, name, path))
        check(type >= 0 && type <= 2);

    for (const QString &text : {command.text(0), command.text(4)}) {
        const PcCommand::StoragePath storage = PcCommand::parseStoragePath(text);
        const QString name = PcCommand::storedFileName(storage);
        if (!name.isEmpty()) {
            check(storage.named && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
            check(name != QLatin1String(".") && name != QLatin1String(".."));
        }
        const PcCommand::StoragePath listing = PcCommand::parseListingPath(text);
        check(listing.root != 2 && storage.root != 2);
        const QString inside = PcCommand::instrumentPath(listing.path);
        check(inside.startsWith(QLatin1Char('/')));
        check(!inside.split(QLatin1Char('/')).contains(QStringLiteral("..")));
    }

    // What the instrument builds from a payload frames back to the same telegram.
    const QByteArray built = LinkTelegram::make(command.code, command.payload);
    LinkTelegram::Assembler again;
    int fed = 0;
    while (fed < built.size() && !again.complete())
        fed += again.feed(built.constData() + fed, built.size() - fed);
    check(fed == built.size() && again.complete() && again.take() == built);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"pc_telegram", 0, workbound::kMaxCpuSeconds});
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    int left = int(size - 1);

    LinkTelegram::Assembler assembler;
    int consumed = 0;
    while (left > 0) {
        const int offered = std::min(piece, left);
        int taken = 0;
        // A piece may hold the end of one telegram and the start of the next.
        while (taken < offered) {
            check(assembler.needed() >= 1);
            const int n = assembler.feed(bytes + taken, offered - taken);
            check(n >= 1 && n <= offered - taken);
            taken += n;
            if (assembler.complete()) {
                const QByteArray telegram = assembler.take();
                check(telegram.size() == LinkTelegram::kHeaderSize + LinkTelegram::length(telegram));
                check(telegram == QByteArray(reinterpret_cast<const char *>(data + 1) + consumed,
                                             telegram.size()));
                consumed += telegram.size();
                checkCommand(telegram);
            }
        }
        bytes += offered;
        left -= offered;
    }
    // A short telegram never passes for a command.
    check(PcCommand::fromTelegram(QByteArray(reinterpret_cast<const char *>(data),
                                             int(std::min<size_t>(size, 3)))).payload.isEmpty());
    return 0;
}
