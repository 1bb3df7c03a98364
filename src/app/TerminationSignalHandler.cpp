#include "app/TerminationSignalHandler.h"

#include <QCoreApplication>
#include <QEvent>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFds[2] = {-1, -1};
// Set by the first request; read in the signal handler (async-signal-safe).
volatile sig_atomic_t g_ending = 0;

void onUnixSignal(int signal)
{
    if (g_ending) {
        // Asked again while the orderly end runs (or hangs): the user wants out now.
        _exit(128 + signal);
    }
    g_ending = 1;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_signalFds[0], &byte, 1);
}
} // namespace

bool TerminationSignalHandler::catchSignals()
{
    if (g_signalFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    // One handler at a time: a second signal never interrupts the first one's bookkeeping.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

TerminationSignalHandler::TerminationSignalHandler(QObject *parent)
    : QObject(parent)
{
    if (!catchSignals())
        return;
    // A request that came before this object waits in the socket: the notifier reports it once
    // the event loop runs.
    m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalHandler::onSignal);
}

// The signals stay caught: after this object a request is only noted (the program is ending
// anyway), and a second one still ends the process at once.
TerminationSignalHandler::~TerminationSignalHandler() = default;

bool TerminationSignalHandler::endRequested()
{
    return g_ending != 0;
}

void TerminationSignalHandler::watchWindow(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool TerminationSignalHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The window stays until the end has saved what it must; the end closes it.
        event->ignore();
        if (!g_ending) {
            g_ending = 1;
            requestEnd();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TerminationSignalHandler::onSignal()
{
    char byte;
    [[maybe_unused]] ssize_t got = ::read(g_signalFds[1], &byte, 1);
    requestEnd();
}

void TerminationSignalHandler::requestEnd()
{
    if (m_end)
        m_end();
    else
        QCoreApplication::quit();
}
