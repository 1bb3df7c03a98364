#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

// The file operations of the USB device driver on gadgetfs (the controller file and the
// endpoint files under /dev/gadget). Results follow the system calls, with failures returned as
// negative error numbers instead of errno: open gives a descriptor, read and write a byte count,
// poll a positive value once the file is readable.
//
// On the instrument the real files are used; on the desktop the simulated USB host answers
// (SimulatedUsbHost). Blocking calls are thread cancellation points in both, so that the
// driver's threads can be cancelled while they wait; where interrupt works, the driver ends its
// bulk sink by an ordinary return instead.
class GadgetFiles
{
public:
    virtual ~GadgetFiles() = default;

    virtual bool exists(const std::string &path) = 0;
    virtual int open(const std::string &path) = 0;
    virtual ssize_t read(int fd, void *buffer, std::size_t size) = 0;
    virtual ssize_t write(int fd, const void *buffer, std::size_t size) = 0;
    // Waits without a time limit until the file is readable or hung up.
    virtual int poll(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request) = 0;
    virtual int close(int fd) = 0;
    // Makes the read that waits on fd, or else the next one, fail with EINTR (any thread).
    // False when these files cannot: a gadgetfs endpoint read only ends by a signal or a
    // cancellation.
    virtual bool interrupt(int fd) = 0;
    // The real files of a device controller: process-wide signal handling belongs to them.
    virtual bool isDevice() const = 0;
};

// The real files (QOVII_PLATFORM=device) or the simulated USB host (the desktop default).
GadgetFiles &gadgetFiles();
// Replaces the choice for this process (tests); null restores it.
void setGadgetFiles(GadgetFiles *files);

} // namespace platform
