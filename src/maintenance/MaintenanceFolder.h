#pragma once

#include "Util/Common/FileUtils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Where the maintenance client's files live and which names it may use. The folder is fixed
// below the device root ("/opt/QOVII_Linux_App/maintenance"), never taken from the working
// directory, which other parts of the program change while they work on storage.
namespace maintenance {

// The maintenance folder and the raw start-up logo inside it, as paths of this machine.
std::string maintenanceFolder();
std::string logoFilePath();
// Makes the folder (and the folders above it in the device root) where it is missing, durably;
// true when it is there. The server makes it before it serves: a client finds it from the
// first start on, and a file request means what it means later.
bool makeMaintenanceFolder();

// Whether the client may name this file: not empty, no NUL, not absolute, no ".." component,
// and without "bin" anywhere (the program's own files).
bool isAllowedFileName(const std::string &name);

// The folder, "/" and the name.
std::string maintenancePath(const std::string &name);

// Whether an existing path, with its links resolved, still lies below the maintenance folder
// (a link inside the folder must not lead out of it). False when the path does not resolve.
bool staysInMaintenanceFolder(const std::string &path);

// A file of the maintenance folder as the client has it open. Its content is read through the
// descriptor opened at the start, which never followed a link, so a file swapped for a link
// later is not read through. An upload goes to a temporary file beside it, which replaces the
// file only when finish() is called; a failed or abandoned upload leaves the file as it was.
class OpenFile
{
public:
    enum class Result { Opened, NotFound, Refused };

    // Opens the existing file (or folder) at path, which lies in the maintenance folder; a link
    // at the name, or a path that leads out of the folder, is refused. Sets errno on failure.
    static std::unique_ptr<OpenFile> open(const std::string &path, Result *result);
    ~OpenFile(); // an unfinished upload's temporary file is removed
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    // The size of what reads see: the upload so far, else the file; 0 if it cannot be told.
    uint64_t size() const;
    // Reads exactly length bytes at offset; false (errno set) when they cannot all be read.
    bool read(uint64_t offset, uint8_t *data, size_t length) const;
    // Writes into the upload. The first write starts it: empty at offset 0, else a copy of the
    // file, which the write then goes over. False (errno set) when the write fails; the upload
    // is then dropped and the next write starts anew.
    bool write(uint64_t offset, const uint8_t *data, size_t length);
    // Flushes the upload to disk and puts it in the file's place; true when there was none.
    // False (errno set) when it cannot be completed: the upload is dropped, the file stays.
    bool finish();

private:
    OpenFile(int directory, int file, std::string name);
    bool startUpload(bool copyFile);
    void dropUpload();

    int m_directory; // the folder holding the file, for the temporary file and the rename
    int m_file;
    std::string m_name; // within m_directory
    util::FileUtils::FolderUpload m_upload;
};

// The most bytes one fragment reply can carry: [15, handle, offset, bytes] must fit into one
// message of 65535 bytes with the handle and offset at their widest (9 bytes each), the array
// and reply code (1 byte each) and the byte-string header (3 bytes).
constexpr uint64_t kMaxFragmentLength = 65535 - 1 - 1 - 9 - 9 - 3;

} // namespace maintenance
