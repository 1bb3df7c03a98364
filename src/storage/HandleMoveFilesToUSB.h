#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace managers {

struct ListHandOver;

// Moves the files stored internally while no stick was present onto a newly mounted stick,
// once per insertion and never during a recording (the move then waits for its end), on the
// thread "Move to USB Thread"; reports progress and result as pop-ups and refreshes the lists.
// Moves never overlap. What is on the stick leaves the internal lists as it goes, before its
// internal files are removed.
//
// GUI thread; the copier shares the file system with it and asks it, queued, to take a file
// from the internal lists.
class HandleMoveFilesToUSB : public QObject, public util::Singleton<HandleMoveFilesToUSB>
{
    Q_OBJECT
    Q_PROPERTY(bool usbConnected READ usbConnected WRITE setUsbConnected NOTIFY usbConnectedChanged)
    Q_PROPERTY(bool measurementRunning READ measurementRunning WRITE setMeasurementRunning NOTIFY measurementRunningChanged)

public:
    static constexpr const char *kThreadName = "Move to USB Thread";
    static constexpr int MoveMessageCode = 1;

    explicit HandleMoveFilesToUSB(QObject *parent = nullptr);
    ~HandleMoveFilesToUSB() override;

    bool moveRunning() const { return m_moveRunning; }
    bool moved() const { return m_moved; }
    // Ends a move under way after the file it is at (what is left goes with the next move) and
    // waits for it: the program's end must not find the move still reading its statics. A file
    // whose entry the lists were about to let go of stays internal.
    void stopMove();
    bool stopRequested() const { return m_stop->load(); }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void usbConnectedChanged();
    void measurementRunningChanged();
    // After the lists were refreshed at the end of a move.
    void moveFinished(bool status);

public slots:
    void setUsbConnected(bool state);
    bool usbConnected() const { return m_usbConnected; }
    void setMeasurementRunning(bool newMeasurementRunning);
    bool measurementRunning() const { return m_measurementRunning; }
    void handleMoveFiles();
    // The end of a move: complete when everything arrived; moved counts what went.
    void copyFinished(bool complete, int moved);

private:
    const QString m_internalRoot;
    const QString m_usbRoot;
    bool m_usbConnected = false;
    bool m_moved = false;
    bool m_measurementRunning = false;
    bool m_moveRunning = false;
    QPointer<QThread> m_thread;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<ListHandOver> m_handOver;
};

} // namespace managers
