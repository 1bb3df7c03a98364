#include "pclink/PcCommand.h"

#include "Util/Common/FileUtils.h"
#include "pclink/LinkTelegram.h"
#include "storage/StoredFileList.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

PcCommand PcCommand::fromTelegram(const QByteArray &telegram)
{
    PcCommand command;
    if (telegram.size() < LinkTelegram::kHeaderSize)
        return command;
    command.code = LinkTelegram::code(telegram);
    command.payload = LinkTelegram::payload(telegram);
    return command;
}

uint32_t PcCommand::value(int offset) const
{
    return LinkTelegram::readU32(payload, offset);
}

QString PcCommand::text(int offset) const
{
    QByteArray bytes = payload.mid(std::min(std::max(offset, 0), int(payload.size())));
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The listing names files in UTF-8, so a name taken from it comes back so; a PC that
    // sends Latin-1 is read as before (its bytes beyond ASCII are hardly ever valid UTF-8).
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString utf8 = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), int(bytes.size()), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return utf8;
    return QString::fromLatin1(bytes);
}

bool PcCommand::isEcho(uint16_t code)
{
    switch (code) {
    case 7: case 8: case 16: case 17: case 23: case 24: case 25: case 32:
        return true;
    default:
        return code >= LinkTelegram::ReplyNotSupported && code <= LinkTelegram::ReplyAck;
    }
}

PcCommand::InfoAnswer PcCommand::deviceInfoAnswer(uint32_t item)
{
    switch (item) {
    case 1:
        return InfoAnswer::Serial;
    case 2:
        return InfoAnswer::Protocol;
    case 17:
        return InfoAnswer::Version;
    case 35:
        return InfoAnswer::ProductName;
    default:
        break;
    }
    const bool silent = (item >= 3 && item <= 9) || item == 16 || (item >= 18 && item <= 25)
                        || (item >= 32 && item <= 34);
    return silent ? InfoAnswer::Silent : InfoAnswer::NotSupported;
}

bool PcCommand::parseDelete(const QString &text, int &type, QString &name, QString &path)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 4)
        return false;
    static const QStringList types = {QStringLiteral("MES"), QStringLiteral("TEM"), QStringLiteral("MED")};
    type = int(types.indexOf(parts.at(0)));
    if (type < 0)
        return false;
    name = storedFileName(parts.at(2));
    path = parts.at(3);
    return true;
}

namespace {

// The roots the PC names, each with the prefix put before the path it gives.
const QMap<QString, QString> &rootTable()
{
    static const QMap<QString, QString> table = {{QStringLiteral("MEM"), QString()},
                                                 {QStringLiteral("SDC"), QString()},
                                                 {QStringLiteral("USB"), QString()},
                                                 {QStringLiteral("SMC"), QString()}};
    return table;
}

int32_t rootCode(const QString &root)
{
    if (root == QLatin1String("SDC"))
        return PcCommand::RootInternal;
    if (root == QLatin1String("USB"))
        return PcCommand::RootStick;
    if (root == QLatin1String("MEM"))
        return PcCommand::RootDevice;
    return PcCommand::RootPath;
}

} // namespace

PcCommand::StoragePath PcCommand::parseStoragePath(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    StoragePath out = parseListingPath(parts);
    if (out.root == RootDevice || parts.size() < 2 || !rootTable().contains(parts.at(0)))
        return out;
    // The other roots take a type token in part 1 and the file name in part 3.
    out.token = parts.at(1);
    out.named = parts.size() >= 4;
    const QString folder = folderOfToken(out.token);
    out.path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + parts.value(3);
    return out;
}

PcCommand::StoragePath PcCommand::parseListingPath(const QString &text)
{
    return parseListingPath(text.split(QLatin1Char(':')));
}

PcCommand::StoragePath PcCommand::parseListingPath(const QStringList &parts)
{
    StoragePath out;
    if (parts.size() < 2 || !rootTable().contains(parts.at(0)))
        return out; // no root: an empty path of the instrument
    out.root = rootCode(parts.at(0));
    out.path = rootTable().value(parts.at(0)) + parts.at(1);
    out.named = !out.path.isEmpty();
    return out;
}

QString PcCommand::folderOfToken(const QString &token)
{
    if (token.contains(QLatin1String("MES")))
        return QStringLiteral("/Measurements");
    if (token.contains(QLatin1String("TEM")))
        return QStringLiteral("/Templates");
    if (token.contains(QLatin1String("MED")))
        return QStringLiteral("/Media");
    return QString();
}

bool PcCommand::isExactToken(const QString &token)
{
    return token == QLatin1String("MES") || token == QLatin1String("TEM")
           || token == QLatin1String("MED");
}

QString PcCommand::storedFileName(const StoragePath &path)
{
    return path.named ? storedFileName(path.path) : QString();
}

QString PcCommand::storedFileName(const QString &text)
{
    // Only the file name counts: a folder named in front of it is never followed.
    const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    // The program's own temporaries are no stored files: half written, or about to go.
    const bool temporary = util::FileUtils::isTemporaryName(QFile::encodeName(name).toStdString());
    return managers::storedfiles::isPlainFileName(name) && !temporary ? name : QString();
}

bool PcCommand::uploadNameFits(const QString &name)
{
    // A recording counts by the longest of its files (the suffixes as the command handler tells
    // a recording's parts, longest first).
    static const QLatin1String suffixes[] = {QLatin1String(".dwco.preview.index"), QLatin1String(".dwco.preview"),
                                             QLatin1String(".dwco.index"), QLatin1String(".dwco")};
    QString named = name;
    for (const QLatin1String &suffix : suffixes) {
        if (name.endsWith(suffix) && name.size() > suffix.size()) {
            named = name.chopped(suffix.size()) + suffixes[0];
            break;
        }
    }
    return QFile::encodeName(named).size() <= kMaxUploadNameBytes;
}

QString PcCommand::instrumentPath(const QString &path)
{
    QStringList kept;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (part != QLatin1String(".")) {
            kept << part;
        }
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}
