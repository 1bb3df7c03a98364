#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <functional>

// Ends the program in order on SIGINT, SIGTERM and the closing of the main window: the signal
// handler only writes a byte to a socket pair, the GUI thread reads it and runs the orderly end
// (without one, it quits the event loop with exit code 0). A second signal, once the end has
// begun, ends the process at once. catchSignals() at the start of main takes the signals from
// then on: a request that comes before the handler object exists is run once its event loop
// runs.
class TerminationSignalHandler : public QObject
{
    Q_OBJECT

public:
    // Installs the signal handler (once; async-signal-safe from then on). False when the socket
    // pair cannot be made.
    static bool catchSignals();

    explicit TerminationSignalHandler(QObject *parent = nullptr);
    ~TerminationSignalHandler() override;

    // What the first request runs; it ends the event loop itself.
    void setOrderlyEnd(std::function<void()> end) { m_end = std::move(end); }
    // Closing this window asks for the orderly end instead of closing it.
    void watchWindow(QWindow *window);
    // The orderly end has been asked for (by a signal or the window).
    static bool endRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSignal();
    void requestEnd();

    QSocketNotifier *m_notifier = nullptr;
    QPointer<QWindow> m_window;
    std::function<void()> m_end;
};
