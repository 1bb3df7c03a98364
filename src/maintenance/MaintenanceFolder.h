#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the maintenance client's files live and which names it may use. The folder is fixed
// below the device root ("/opt/QOVII_Linux_App/maintenance"), never taken from the working
// directory, which other parts of the program change while they work on storage.
namespace maintenance {

// The maintenance folder and the raw start-up logo inside it, as paths of this machine.
std::string maintenanceFolder();
std::string logoFilePath();

// Whether the client may name this file: not empty, no NUL, not absolute, no ".." component,
// and without "bin" anywhere (the program's own files).
bool isAllowedFileName(const std::string &name);

// The folder, "/" and the name.
std::string maintenancePath(const std::string &name);

// Whether an existing path, with its links resolved, still lies below the maintenance folder
// (a link inside the folder must not lead out of it). False when the path does not resolve.
bool staysInMaintenanceFolder(const std::string &path);

// The most bytes one fragment reply can carry: [15, handle, offset, bytes] must fit into one
// message of 65535 bytes with the handle and offset at their widest (9 bytes each), the array
// and reply code (1 byte each) and the byte-string header (3 bytes).
constexpr uint64_t kMaxFragmentLength = 65535 - 1 - 1 - 9 - 9 - 3;

} // namespace maintenance
