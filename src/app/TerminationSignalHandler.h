#pragma once

#include <QObject>
#include <QSocketNotifier>

// Ends the Qt event loop cleanly on SIGINT and SIGTERM: the signal handler only writes a byte
// to a socket pair, the GUI thread reads it and quits the loop with exit code 0.
class TerminationSignalHandler : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignalHandler(QObject *parent = nullptr);
    ~TerminationSignalHandler() override;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
