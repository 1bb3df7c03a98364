#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qovii::test {

// A named pipe at path, as a stick may hold one under any file's name, with a writer that waits
// for whoever opens it to read and then hands over bytes, to every reader in turn. Without a
// reader the writer waits for good: the end releases it by opening the pipe itself. opened()
// tells whether anybody else read from it: a look that opens without waiting and closes again at
// once (what the program does with a name on a stick) lets the writer in, but takes no byte.
class PipeWriter
{
public:
    PipeWriter(const QString &path, const QByteArray &bytes)
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_thread = std::thread([this, bytes] {
            // A reader gone before the write: the write fails (EPIPE) instead of ending the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            // Every reader gets the bytes, until the end.
            for (;;) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                const bool released = m_released.load();
                if (!released) {
                    const ssize_t put = ::write(fd, bytes.constData(), size_t(bytes.size()));
                    if (put > 0 && taken(fd, int(put)))
                        m_opened = true;
                }
                ::close(fd);
                if (released)
                    return;
            }
        });
    }
    ~PipeWriter()
    {
        if (!m_made)
            return;
        m_released = true;
        // A reader of our own lets a writer still waiting go; it reads nothing.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    PipeWriter(const PipeWriter &) = delete;
    PipeWriter &operator=(const PipeWriter &) = delete;

    bool made() const { return m_made; }
    bool opened() const { return m_opened.load(); }

private:
    // Whether the reader took any of the put bytes before it closed its end (or the end came).
    bool taken(int fd, int put) const
    {
        for (;;) {
            int left = 0;
            if (::ioctl(fd, FIONREAD, &left) != 0 || left < put)
                return true;
            pollfd look{fd, 0, 0};
            if (::poll(&look, 1, 10) > 0 && (look.revents & (POLLERR | POLLHUP))) {
                return ::ioctl(fd, FIONREAD, &left) != 0 || left < put;
            }
            if (m_released.load())
                return false;
        }
    }

    const QByteArray m_path;
    bool m_made = false;
    std::atomic_bool m_released{false};
    std::atomic_bool m_opened{false};
    std::thread m_thread;
};

} // namespace qovii::test
