#include "storage/UsbManager.h"

#include "platform/SystemCommandRunner.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UdevManager.h"
#include "storage/UpdateManager.h"
#include "storage/UsbFileManager.h"

namespace managers {

UsbManager::UsbManager(QObject *parent)
    : QObject(parent)
    , m_internalStorage(InternalStorageFileManger::getInstance())
    , m_usbFileManager(UsbFileManager::getInstance())
    , m_moveFiles(HandleMoveFilesToUSB::getInstance())
    , m_updateManager(UpdateManager::getInstance())
{
    connect(this, &UsbManager::usbRemoved, m_usbFileManager.data(), &UsbFileManager::handleUsbRemoved);
}

void UsbManager::setUsbConnected(bool connected)
{
    // Every call reports, also an unchanged state: a second removal clears the lists again.
    m_usbConnected = connected;
    if (connected) {
        emit usbConnection(true);
    } else {
        emit usbRemoved();
        emit usbConnection(false);
    }
    emit usbConnectedChanged();
}

void UsbManager::onUsbMounted()
{
    // Nothing writes onto a stick that has just come: a save cut short on it (pulled, or the
    // power gone) is finished or removed before anything lists or moves its measurements, and
    // the temporaries of the other writes go.
    if (m_usbFileManager)
        m_usbFileManager->repairInterruptedSaves();
    setUsbConnected(true);
    if (m_moveFiles) {
        m_moveFiles->setUsbConnected(true);
        m_moveFiles->handleMoveFiles();
    }
    if (m_updateManager)
        m_updateManager->findNewestFirmwareFile(QString::fromLatin1(kMountPoint));
}

void UsbManager::onUsbUnmounted()
{
    if (m_formatAsked) {
        m_formatAsked = false;
        emit signalWithdrawQuestion(ModuleAux, FormatRequestCode);
    }
    setUsbConnected(false);
    if (m_moveFiles)
        m_moveFiles->setUsbConnected(false);
    if (m_usbFileManager)
        m_usbFileManager->clearList();
    // A found update on the stick is forgotten, where the update manager offers that.
    if (m_updateManager
        && m_updateManager->metaObject()->indexOfMethod("setUpdateFound(bool)") >= 0)
        QMetaObject::invokeMethod(m_updateManager.data(), "setUpdateFound", Q_ARG(bool, false));
}

void UsbManager::offerFormat()
{
    if (!usbConnected())
        return;
    m_formatAsked = true;
    emit signalPopUpQuestion(QObject::tr("USB-Stick formatieren? Alle Daten darauf werden gelöscht."),
                             Warning, ModuleAux, FormatRequestCode);
}

void UsbManager::formatFailed(const QString &message, int code)
{
    emit signalPopUpMessage(message, Error, false, ModuleStorage, code);
}

void UsbManager::handleFormatUSB(ModuleListCode moduleIndex, int errorCodes)
{
    if (moduleIndex != ModuleAux || errorCodes != FormatRequestCode)
        return;
    // Answered: the unmount below must not take back the next message on the bar.
    m_formatAsked = false;
    // The disk the detection mounted, never a guessed one.
    UdevManager *udev = UdevManager::existingInstance();
    const QString disk = udev ? udev->mountedDiskNode() : QString();
    if (!usbConnected() || !disk.startsWith(QLatin1String("/dev/"))) {
        formatFailed(QObject::tr("Kein USB-Stick zum Formatieren eingesteckt"), NoStickToFormatCode);
        return;
    }
    // The script needs the stick unmounted; its lists and the AUX library go with it.
    udev->unmountStick();
    onUsbUnmounted();
    const platform::CommandResult result = platform::SystemCommandRunner::instance().run(
        QString::fromLatin1(kFormatProgram), {QString::fromLatin1(kFormatScript), disk},
        kProgramWaitMs);
    if (!result.started || result.timedOut || result.exitCode != 0) {
        formatFailed(QObject::tr("Formatieren des USB-Sticks fehlgeschlagen"), FormatFailedCode);
        return;
    }
    // The detection mounts the new file system as it mounts any stick and reports it.
    if (!udev->remountStick())
        formatFailed(QObject::tr("USB-Stick nach dem Formatieren nicht lesbar"),
                     MountAfterFormatFailedCode);
}

} // namespace managers
