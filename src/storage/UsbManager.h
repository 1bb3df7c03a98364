#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QPointer>

#include <atomic>

namespace managers {

class InternalStorageFileManger;
class UsbFileManager;
class HandleMoveFilesToUSB;
class UpdateManager;

// Whether a USB stick is mounted at "/media/usb0p0", and what follows a plug-in (moving the
// stored files onto it, the firmware search, the AUX library) and a removal (the stick's lists
// are cleared). It also formats the mounted stick, once the user has confirmed the question
// asked after its AUX library turned out damaged.
//
// GUI thread; usbConnected() may be read from any thread (the savers on the measurement
// thread do).
class UsbManager : public QObject, public util::Singleton<UsbManager>
{
    Q_OBJECT
    Q_PROPERTY(bool usbConnected READ usbConnected WRITE setUsbConnected NOTIFY usbConnectedChanged)

public:
    static constexpr const char *kMountPoint = "/media/usb0p0";
    static constexpr const char *kFormatProgram = "/bin/bash";
    static constexpr const char *kFormatScript = "/mnt/mntuser/config/formatUSB/formatUSB.sh";
    static constexpr int kProgramWaitMs = 30000;
    // The format request: its own code of the AUX module, which no message carries, so that
    // no confirmed message but the format request itself starts a format.
    static constexpr int FormatRequestCode = 50;
    // Pop-up codes of the storage module.
    static constexpr int NoStickToFormatCode = 11;
    static constexpr int FormatFailedCode = 12;
    static constexpr int MountAfterFormatFailedCode = 13;

    explicit UsbManager(QObject *parent = nullptr);

    // A stick is mounted at "/media/usb0p0".
    bool usbConnected() const { return m_usbConnected.load(); }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void usbConnectedChanged();
    void usbConnection(bool connected);
    void usbRemoved();
    void signalPopUpQuestion(QString message, managers::MessageType messageType,
                             managers::ModuleListCode module, int errorCode);
    void signalWithdrawQuestion(managers::ModuleListCode module, int errorCode);

public slots:
    void exposeToQML() {}
    void setUsbConnected(bool connected);
    void onUsbMounted();
    void onUsbUnmounted();
    void handleUsbNotMounted() {}
    // Asks whether to format the mounted stick; its confirmation is the format request. The
    // question is taken back when the stick goes, so it never erases another stick.
    void offerFormat();
    // Formats only for the format request (module AUX, FormatRequestCode).
    void handleFormatUSB(managers::ModuleListCode moduleIndex, int errorCodes);
    // Formats the mounted stick; for a screen once its user has confirmed the question.
    void formatUSB() { handleFormatUSB(ModuleAux, FormatRequestCode); }

private:
    void formatFailed(const QString &message, int code);

    std::atomic<bool> m_usbConnected{false};
    // The format question may be on the bar or waiting.
    bool m_formatAsked = false;
    QPointer<InternalStorageFileManger> m_internalStorage;
    QPointer<UsbFileManager> m_usbFileManager;
    QPointer<HandleMoveFilesToUSB> m_moveFiles;
    QPointer<UpdateManager> m_updateManager;
};

} // namespace managers
