#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace util {

// The new content of a file, written to one of the program's temporaries beside it
// ("<file>.tmp<pid>_<n>", FileUtils::temporaryName) and put in the file's place only by
// commit(); dropped, also by destruction, it leaves nothing behind and the file as it was.
// What a cut (the power, a pulled stick) leaves is a temporary of that form, which the program
// recognises where it writes such files and removes. QSaveFile's temporary on a file system
// without unnamed files (FAT) is "<file>.XXXXXX", which nobody can tell from a user's file.
// Every file call goes through FileCalls. One thread at a time.
class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile() { drop(); }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates a new temporary for path, open for writing; false when it cannot be made. A
    // replacement under way is dropped first.
    bool open(const QString &path);
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of the bytes; false, and commit() refuses, when they were not all written.
    bool write(const char *data, qint64 size);
    // Flushes the content to disk, renames it over the file and syncs the folder. False, with
    // the temporary gone and the file as it was, when anything failed, a write before included.
    bool commit();
    // As commit(), but the temporary goes in place only when it reads back as exactly bytes:
    // read through a descriptor of its own once its writer is closed (a FAT stick through FUSE
    // answers zeros through the writer's, and may answer other bytes before its close).
    bool commitReadingBack(const QByteArray &bytes);
    // Removes the temporary; the file stays as it was.
    void drop();

private:
    bool finish(const QByteArray *readBack);
    bool readsBack(const QByteArray &bytes) const;

    int m_fd = -1;
    std::string m_temporary;
    std::string m_target;
    uint64_t m_written = 0;
    bool m_failed = false;
};

} // namespace util
