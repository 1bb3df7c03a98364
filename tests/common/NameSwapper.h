#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>

// Exchanges two names of one folder (a file or folder and a link, say) again and again on a
// thread of its own, as an attacker racing the program's checks would, until stopped.
class NameSwapper
{
public:
    NameSwapper(const QString &a, const QString &b)
        : m_a(QFile::encodeName(a))
        , m_b(QFile::encodeName(b))
    {
    }
    ~NameSwapper() { stop(); }

    // Whether the file system exchanges the two names at once (tried twice: they end as they were).
    bool works() const { return exchange() && exchange(); }
    // Exchanges them once.
    bool exchange() const
    {
        return ::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE) == 0;
    }
    void start()
    {
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop)
                exchange();
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QByteArray m_a;
    QByteArray m_b;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
