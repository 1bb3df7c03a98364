/*
 * Supplies file operations either as thin wrappers around the system calls or from the simulated
 * USB host. Each call of gadgetFiles() chooses again: an object given to setGadgetFiles comes
 * first, then the simulated host if the command runner is simulated, and the real files last.
 */
#include "platform/GadgetFiles.h"

#include "platform/SimulatedUsbHost.h"
#include "platform/SystemCommandRunner.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Must run straight after the failing call, before another call can change errno. An errno of 0
// becomes -EIO, so that a failure is not read as success.
int failure()
{
    return errno > 0 ? -errno : -EIO;
}

// The gadgetfs files of the instrument's device controller.
class SystemGadgetFiles : public GadgetFiles
{
public:
    bool exists(const std::string &path) override
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }
    int open(const std::string &path) override
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return fd < 0 ? failure() : fd;
    }
    ssize_t read(int fd, void *buffer, std::size_t size) override
    {
        const ssize_t n = ::read(fd, buffer, size);
        return n < 0 ? failure() : n;
    }
    ssize_t write(int fd, const void *buffer, std::size_t size) override
    {
        const ssize_t n = ::write(fd, buffer, size);
        return n < 0 ? failure() : n;
    }
    int poll(int fd) override
    {
        struct pollfd p = {fd, POLLIN | POLLOUT | POLLHUP, 0};
        // Without a time limit the result is 1 or a failure; which event came stays in p and is
        // not passed on.
        const int n = ::poll(&p, 1, -1);
        return n < 0 ? failure() : n;
    }
    int ioctl(int fd, unsigned long request) override
    {
        const int r = ::ioctl(fd, request);
        return r < 0 ? failure() : r;
    }
    int close(int fd) override { return ::close(fd) < 0 ? failure() : 0; }
    bool interrupt(int) override { return false; }
    bool isDevice() const override { return true; }
};

// Not owned: the object must outlive its use by callers.
std::atomic<GadgetFiles *> g_override{nullptr};

} // namespace

GadgetFiles &gadgetFiles()
{
    if (GadgetFiles *files = g_override.load())
        return *files;
    // Anything but the device platform talks to the simulated host: a desktop never opens a
    // real controller.
    if (SystemCommandRunner::instance().isSimulated())
        return SimulatedUsbHost::instance();
    static SystemGadgetFiles system;
    return system;
}

void setGadgetFiles(GadgetFiles *files)
{
    g_override = files;
}

} // namespace platform
