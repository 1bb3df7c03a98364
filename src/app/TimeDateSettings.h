#pragma once

#include "Util/Common/OwnerThread.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>

class QTimer;

// Date and time of the screens: the shown texts (refreshed every second in the chosen formats),
// the three time settings, and the system clock, set with "timedatectl set-time" from the
// screens, the PC program, the maintenance server and, once at start, from the real-time clock
// when its weekday disagrees with its date. A scan of the kernel log for the clock chip's power
// failure runs in the background at start and asks the user to check the time.
//
// Only texts in the forms this program builds reach the clock ("yyyy-MM-dd hh:mm:ss",
// "yyyy-MM-dd hh:mm", "hh:mm", each a real date and time); anything else starts nothing.
//
// GUI thread; the PC link's time arrives queued, and the setters that the maintenance server
// calls from its request threads are run on the GUI thread (queued and waited for).
class TimeDateSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int dateFormat READ dateFormat WRITE setDateFormat NOTIFY dateFormatChanged)
    Q_PROPERTY(bool timeFormat READ timeFormat WRITE setTimeFormat NOTIFY timeFormatChanged)
    Q_PROPERTY(bool autoSyncPC READ autoSyncPC WRITE setAutoSyncPC NOTIFY autoSyncPCChanged)
    Q_PROPERTY(QString manuallySetTime READ manuallySetTime WRITE setManuallySetTime NOTIFY manuallySetTimeChanged)
    Q_PROPERTY(QString manuallySetDate READ manuallySetDate WRITE setManuallySetDate NOTIFY manuallySetDateChanged)
    Q_PROPERTY(QString time READ time NOTIFY timeChanged)
    Q_PROPERTY(QString date READ date NOTIFY dateChanged)

public:
    // Codes of the pop-ups for a typed time or date the clock refuses.
    enum RefusedText { kRefusedTime = 3, kRefusedDate = 4 };

    explicit TimeDateSettings(QObject *parent = nullptr);

    int dateFormat() const { return m_dateFormat; }
    void setDateFormat(int format);
    bool timeFormat() const { return m_timeFormat; }
    void setTimeFormat(bool twentyFourHours);
    bool autoSyncPC() const { return m_autoSyncPC; }
    void setAutoSyncPC(bool enable);
    QString time() const { return util::callOnOwnerThread(this, [this] { return m_time; }); }
    QString date() const { return util::callOnOwnerThread(this, [this] { return m_date; }); }

    // Starts "timedatectl set-time TEXT" without waiting; false (nothing started) for a text
    // that is not one of the accepted forms.
    bool setSystemDateTime(const QString &text);
    bool applyDateTimeText(const QString &text);
    bool appendCurrentTime(const QString &text);
    static bool isAcceptedDateTimeText(const QString &text);
    // The date formats the screen offers: 0 day first, 1 month first.
    static bool isDateFormat(int format) { return format == 0 || format == 1; }

    // Blocking scan of the kernel log (up to 30 s); checkPowerFailure runs it in the background.
    bool checkKernelLogForPowerFailure();
    static bool kernelLogShowsPowerFailure(const QByteArray &log);

    // The clock check of the start, on the registers as read. Returns the "yyyy-MM-dd hh:mm:ss"
    // text to set, or an empty text when the clock agrees with itself or cannot be corrected.
    static QString correctedClockText(const std::array<std::uint8_t, 7> &registers);

public slots:
    QString manuallySetTime() const { return util::callOnOwnerThread(this, [this] { return m_manuallySetTime; }); }
    // A typed time, "hh:mm" or, from the 12-hour clock, "hh:mm am" / "hh:mm pm"; a text the
    // clock cannot take is refused with a pop-up.
    void setManuallySetTime(QString newManuallySetTime);
    QString manuallySetDate() const { return util::callOnOwnerThread(this, [this] { return m_manuallySetDate; }); }
    void setManuallySetDate(QString newManuallySetDate);
    void updateGUIDateTime();
    void setTimeDateLumitab(QString timeDate);
    void setTimeDateDiagnoseTool(QString timeDate);
    QString getTimeDateDiagnoseTool();
    void handleRTCTimeDateLost(managers::ModuleListCode moduleIndex, int errorCodes);
    // Starts the kernel-log scan in the background; the answer comes as powerFailureChecked and,
    // for a power failure, as a pop-up whose confirmation opens the date and time screen. The
    // return value is false: the result is not known yet.
    bool checkPowerFailure();

signals:
    void dateFormatChanged();
    void timeFormatChanged();
    void autoSyncPCChanged();
    void manuallySetTimeChanged();
    void manuallySetDateChanged();
    void timeChanged();
    void dateChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalOpenTimeDateScreen();
    void powerFailureChecked(bool powerFailure);

private:
    void checkRealTimeClock();
    void onPowerFailureChecked(bool powerFailure);
    void setTime(const QString &text);
    void setDate(const QString &text);

    int m_dateFormat = 0;
    bool m_timeFormat = false;
    bool m_autoSyncPC = false;
    QString m_manuallySetTime;
    QString m_manuallySetDate;
    QString m_time;
    QString m_date;
    QTimer *m_clockTimer = nullptr;
};
