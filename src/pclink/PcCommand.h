#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// One telegram from the PC as the command handler reads it: its code and payload, with the
// payload conventions of the commands (little-endian u32 with missing bytes as zero; texts up to
// the first zero byte, in UTF-8 where their bytes are valid UTF-8, else in Latin-1).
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
    // that names no file. name is the file name as storedFileName reads it (empty when it is
    // none).
    static bool parseDelete(const QString &text, int &type, QString &name, QString &path);

    // Roots of the PC's paths: internal storage, the stick, the instrument itself, a path of
    // the instrument's file system (also every path that names no known root).
    enum Root : int32_t { RootInternal = 0, RootStick = 1, RootDevice = 3, RootPath = 4 };
    // A path "root:type or path:unused:file name[:method]" taken apart. With a type token path
    // is the file's place below a storage root ("/Templates/x.dwct"); named is false when the
    // text holds no file name part.
    struct StoragePath
    {
        int32_t root = RootPath;
        QString token;
        QString path;
        bool named = false;
    };
    // Downloads and uploads (a type token in part 1), and the listing request (a path there).
    static StoragePath parseStoragePath(const QString &text);
    static StoragePath parseListingPath(const QString &text);
    static StoragePath parseListingPath(const QStringList &parts);
    // The folder of a type token: the first of "MES", "TEM", "MED" that it contains, else "".
    static QString folderOfToken(const QString &token);
    static bool isExactToken(const QString &token);
    // The stored file a storage path names: the part of its path after the last "/"; empty when
    // the text names no file or that part is no plain file name ("", ".", "..", a "\") or is
    // the name of one of the program's temporary files.
    static QString storedFileName(const StoragePath &path);
    // The same for a name as the PC sent it: uploads, downloads and deletes read names alike.
    static QString storedFileName(const QString &name);
    // The longest name of a file the PC uploads, in bytes as stored (UTF-8). A name takes at most
    // 255 bytes on every storage (ext4, FAT), and the upload's hidden temporary adds up to 26 to
    // it (".<name>.upload<pid>_<n>": a pid of up to 7 digits, a count of up to 10); the step files
    // of a recording add less (".<file>.replaced"). A recording's four files count by the longest,
    // "<name>.dwco.preview.index", so that all four of a name are taken or none.
    static constexpr int kMaxUploadNameBytes = 255 - 26;
    // Whether name (the stored file name, as storedFileName gives it) is within that limit.
    static bool uploadNameFits(const QString &name);
    // A path of the instrument's own file system, made absolute; ".." never climbs above "/".
    static QString instrumentPath(const QString &path);
};
