#include "pclink/PcCommand.h"

#include "pclink/LinkTelegram.h"

#include <QStringList>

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
    name = parts.at(2);
    path = parts.at(3);
    return true;
}
