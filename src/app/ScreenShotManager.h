#pragma once

#include "storage/NameClaims.h"

#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

#include <functional>

// Saves a PNG of the whole main window into the media folder of the stick, or of internal
// storage without a stick, and hands the new file to the storage manager that lists media.
// After each request (taken or refused) further requests are ignored for 2.5 s, so two
// screenshots never fall into the same second; a name that exists already is never
// overwritten.
//
// Lives on the GUI thread; a request from another thread is handed to it (the window can only
// be grabbed there).
class ScreenShotManager : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kLockOutMs = 2500;
    static constexpr int kMaxInternalMedia = 10;
    // The highest number put behind a taken name ("..._9999.png").
    static constexpr int kMaxNumbered = 9999;

    explicit ScreenShotManager(QObject *parent = nullptr);
    void setWindow(QQuickWindow *window);

    // Local date and time that names the files (tests inject a fixed one).
    void setClock(Clock clock);

    // The path of the last screenshot written, "" before the first.
    QString lastScreenshotPath() const { return m_lastPath; }

    // "<folder>/Screenshot_yyyyMMdd_hhmmss.png" for that moment, in the C locale.
    static QString fileNameFor(const QString &folder, const QDateTime &moment);
    // The first of that name, "..._1.png", "..._2.png", ... that no file has yet (in any letter
    // case where the folder folds case) and no writer holds, held at once; its path goes to *path. Empty when none is free.
    static NameClaims::Claim claimFreeFileName(const QString &folder, const QDateTime &moment, QString *path);
    // Number of pictures in internal storage, as its list shows them.
    static int internalMediaCount();

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void createScreenshot();
    bool checkScreenshotSavePosible();
    void handleAddScreenshotToList();
    void enableScreenshot();

private:
    bool stickMounted() const;
    void emitInternalFull();
    QImage grab() const;
    // Writes the image to a temporary file beside the target, syncs it and renames it, refusing
    // to replace a file of that name, then syncs the folder; false when any of it failed.
    static bool saveWithoutOverwrite(const QImage &image, const QString &path);

    QMutex m_mutex;
    QPointer<QQuickWindow> m_window;
    QString m_saveFolder;
    QString m_lastPath;
    bool m_enabled = true;
    QTimer *m_lockOutTimer = nullptr;
    Clock m_clock;
};
