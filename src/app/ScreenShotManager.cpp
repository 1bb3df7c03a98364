#include "app/ScreenShotManager.h"

#include "app/QtApplicationManager.h"
#include "Util/Common/FileUtils.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

namespace {
const char *const kStickMedia = "/media/usb0p0/Media";
const char *const kInternalMedia = "/mnt/mntuser/data/Media";

// Hands a new file to a storage manager's media list where that manager offers one.
void addToMediaList(QObject *storage, const QString &path)
{
    if (storage && storage->metaObject()->indexOfMethod("addNewMediaData(QString)") >= 0)
        QMetaObject::invokeMethod(storage, "addNewMediaData", Q_ARG(QString, path));
}
} // namespace

ScreenShotManager::ScreenShotManager(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

void ScreenShotManager::setWindow(QQuickWindow *window)
{
    m_window = window;
}

void ScreenShotManager::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

QString ScreenShotManager::fileNameFor(const QString &folder, const QDateTime &moment)
{
    return folder + QStringLiteral("/Screenshot_")
           + QLocale::c().toString(moment, QStringLiteral("yyyyMMdd_hhmmss"))
           + QStringLiteral(".png");
}

NameClaims::Claim ScreenShotManager::claimFreeFileName(const QString &folder, const QDateTime &moment,
                                                      QString *path)
{
    const QString first = fileNameFor(folder, moment);
    const QString stem = first.left(first.size() - 4);
    const auto candidate = [&](int n) {
        return n == 0 ? first : stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png");
    };
    return NameClaims::claimFree(NameClaims::Writer::Save, candidate, NameClaims::nameOnDisk, kMaxNumbered, path);
}

int ScreenShotManager::internalMediaCount()
{
    return InternalRoom::filesOfKind(managers::AbstractFileManager::MediaFile).size();
}

bool ScreenShotManager::stickMounted() const
{
    managers::UsbManager *usb = nullptr;
    if (auto *app = managers::QtApplicationManager::fromObject(const_cast<ScreenShotManager *>(this)))
        usb = app->usbManager();
    if (!usb)
        usb = managers::UsbManager::existingInstance();
    return usb && usb->usbConnected();
}

void ScreenShotManager::createScreenshot()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { createScreenshot(); }, Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_window || !m_enabled)
        return;

    // A stick whose media folder is a link (to anywhere) takes no picture: it stays internal.
    const QString stickMedia = platform::devicePath(QString::fromLatin1(kStickMedia));
    if (stickMounted() && util::FileUtils::makeFolderDurably(QFile::encodeName(stickMedia).toStdString()) && managers::storedfiles::isOwnFolder(stickMedia)) {
        m_saveFolder = stickMedia;
    } else {
        m_saveFolder = platform::devicePath(QString::fromLatin1(kInternalMedia));
        util::FileUtils::makeFolderDurably(QFile::encodeName(m_saveFolder).toStdString());
    }

    m_enabled = false;
    m_lockOutTimer = new QTimer(this);
    m_lockOutTimer->setSingleShot(true);
    connect(m_lockOutTimer, &QTimer::timeout, this, &ScreenShotManager::enableScreenshot);
    m_lockOutTimer->start(kLockOutMs);

    if (!checkScreenshotSavePosible())
        return;
    // The name is the screenshot's from its choice until the file is in place; in internal
    // storage its place is taken with it, in one step with the count.
    QString path;
    NameClaims::Claim claim = claimFreeFileName(m_saveFolder, m_clock(), &path);
    if (!claim)
        return;
    if (m_saveFolder == platform::devicePath(QString::fromLatin1(kInternalMedia))
        && !InternalRoom::take(claim, managers::AbstractFileManager::MediaFile)) {
        emitInternalFull();
        return;
    }
    m_lastPath = path;
    const bool saved = saveWithoutOverwrite(grab(), m_lastPath);
    platform::SystemCommandRunner::instance().startDetached(QStringLiteral("/bin/sync"));
    if (saved)
        handleAddScreenshotToList();
}

bool ScreenShotManager::checkScreenshotSavePosible()
{
    if (stickMounted())
        return true;
    if (internalMediaCount() >= kMaxInternalMedia) {
        emitInternalFull();
        return false;
    }
    return true;
}

void ScreenShotManager::emitInternalFull()
{
    emit signalPopUpMessage(tr("max. Anzahl Screenshots auf internem Speicher erreicht"), managers::Information,
                            false, managers::ModuleStorage, 2);
}

void ScreenShotManager::handleAddScreenshotToList()
{
    if (stickMounted()) {
        // The stick's list reports the saved screenshot itself.
        addToMediaList(managers::UsbFileManager::existingInstance(), m_lastPath);
        return;
    }
    emit signalPopUpMessage(tr("Screenshot gespeichert"), managers::Information, false,
                            managers::ModuleStorage, 4);
    addToMediaList(managers::InternalStorageFileManger::existingInstance(), m_lastPath);
}

void ScreenShotManager::enableScreenshot()
{
    m_enabled = true;
    if (m_lockOutTimer) {
        m_lockOutTimer->stop();
        m_lockOutTimer->deleteLater();
        m_lockOutTimer = nullptr;
    }
}

QImage ScreenShotManager::grab() const
{
    if (!m_window)
        return QImage();
    QImage image = m_window->grabWindow();
    // The software renderer without a GPU context gives no frame: take it from the screen.
    if (image.isNull() && m_window->screen())
        image = m_window->screen()
                    ->grabWindow(m_window->winId(), 0, 0, m_window->width(), m_window->height())
                    .toImage();
    return image;
}

bool ScreenShotManager::saveWithoutOverwrite(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    // Named as the program's temporaries are, so that one a cut left behind goes at the next
    // start.
    const QString temporary = QFile::decodeName(
        QByteArray::fromStdString(util::FileUtils::temporaryName(QFile::encodeName(path).toStdString())));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // On disk before its name, and the name in the folder before it is announced: a power cut
    // never leaves an empty picture, nor takes back one that was announced.
    const bool written = image.save(&file, "PNG") && file.flush() && util::FileUtils::syncFile(file.handle());
    file.close();
    // Never over an existing file, nor by a copy.
    if (!written || file.error() != QFileDevice::NoError
        || !util::FileUtils::renameNoReplaceDurably(QFile::encodeName(temporary).toStdString(),
                                                    QFile::encodeName(path).toStdString())) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}
