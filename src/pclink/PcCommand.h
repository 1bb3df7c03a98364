#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One telegram from the PC as the command handler reads it: its code and payload, with the
// payload conventions of the commands (little-endian u32 with missing bytes as zero; texts in
// Latin-1 up to the first zero byte).
struct PcCommand
{
    uint16_t code = 0;
    QByteArray payload;

    // A telegram shorter than its header gives code 0 and no payload; one whose length promises
    // more than it holds runs with an empty payload.
    static PcCommand fromTelegram(const QByteArray &telegram);

    uint32_t value(int offset = 0) const;
    QString text(int offset = 0) const;

    // Telegrams of the instrument and replies that a PC might echo: no answer.
    static bool isEcho(uint16_t code);

    enum class InfoAnswer { Serial, Protocol, Version, ProductName, Silent, NotSupported };
    static InfoAnswer deviceInfoAnswer(uint32_t item);

    // A delete request's text "type:unused:name:path": false for an unknown type or a text
    // that names no file.
    static bool parseDelete(const QString &text, int &type, QString &name, QString &path);
};
