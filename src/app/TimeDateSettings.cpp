/*
 * Shows the system time and date as text, refreshed every second in the chosen formats, and sets
 * the system clock from typed, received or corrected values. Every clock change ends in
 * setSystemDateTime, which checks the text's form and starts timedatectl without waiting for it.
 * On construction the real-time clock's registers are compared with their weekday, and a date that
 * disagrees is corrected where a rule covers it. The setters that store a setting or typed value
 * first move to the object's own thread. A separate check looks through dmesg for a clock power
 * failure, either in the calling thread or in a worker that answers by signal.
 */
#include "app/TimeDateSettings.h"

#include "Util/Common/OwnerThread.h"
#include "device/PersistentSettings.h"
#include "platform/RealTimeClock.h"
#include "platform/SystemCommandRunner.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

using managers::PersistentSettings;

namespace {

constexpr int kKernelLogTimeoutMs = 30000;

// Takes the tens from the high nibble and the ones from the low one, so 0x59 gives 59. The mask
// applies to the tens alone and drops high bits that do not belong to the number.
int fromBcd(std::uint8_t v, std::uint8_t tensMask = 0xF0)
{
    return 10 * ((v & tensMask) >> 4) + (v & 0x0F);
}

bool inList(int year, std::initializer_list<int> years)
{
    return std::find(years.begin(), years.end(), year) != years.end();
}

// A time typed on the 12-hour clock ("hh:mm am", "hh:mm pm", either case, hours 01 to 12) as
// the clock's "hh:mm"; an empty text for a marker with another hour, any other text unchanged.
QString twentyFourHourTime(const QString &typed)
{
    // Minutes are not checked for range here: "07:75 pm" becomes "19:75", which
    // isAcceptedDateTimeText then refuses.
    static const QRegularExpression twelve(QStringLiteral("^([0-9]{2}):([0-9]{2}) ?([ap])m$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = twelve.match(typed);
    if (!m.hasMatch())
        return typed;
    const int hours = m.captured(1).toInt();
    if (hours < 1 || hours > 12)
        return QString();
    const bool pm = m.captured(3).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0;
    // The remainder turns hour 12 into 0 before the afternoon's 12 is added: "12:30 am" gives
    // "00:30", "12:05 pm" gives "12:05" and "07:45 pm" gives "19:45". The zero padding is needed
    // because the accepted forms want two digits.
    return QStringLiteral("%1:%2").arg(hours % 12 + (pm ? 12 : 0), 2, 10, QLatin1Char('0'))
        .arg(m.captured(2));
}

} // namespace

TimeDateSettings::TimeDateSettings(QObject *parent)
    : QObject(parent)
{
    // Can run before the settings below are loaded, since neither the correction nor
    // setSystemDateTime reads them.
    checkRealTimeClock();
    PersistentSettings *store = PersistentSettings::getInstance();
    m_dateFormat = store->TimeSettings_DateFormat();
    m_timeFormat = store->TimeSettings_TimeFormat();
    m_autoSyncPC = store->TimeSettings_AutoSync();
    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &TimeDateSettings::updateGUIDateTime);
    m_clockTimer->start(1000);
}

void TimeDateSettings::setDateFormat(int format)
{
    // From another thread the same call is handed to the owner thread, where this test passes and
    // the body runs. The member, the signal and the clock timer's refresh thus stay on one thread.
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, format] { return setDateFormat(format); });
    m_dateFormat = format;
    PersistentSettings::getInstance()->setTimeSettings_DateFormat(format);
    emit dateFormatChanged();
    // The date shown (and read by the service software) takes the new form now, not at the
    // clock's next tick.
    updateGUIDateTime();
}

void TimeDateSettings::setTimeFormat(bool twentyFourHours)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, twentyFourHours] { return setTimeFormat(twentyFourHours); });
    m_timeFormat = twentyFourHours;
    PersistentSettings::getInstance()->setTimeSettings_TimeFormat(twentyFourHours);
    emit timeFormatChanged();
    updateGUIDateTime();
}

void TimeDateSettings::setAutoSyncPC(bool enable)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, enable] { return setAutoSyncPC(enable); });
    m_autoSyncPC = enable;
    PersistentSettings::getInstance()->setTimeSettings_AutoSync(enable);
    emit autoSyncPCChanged();
}

void TimeDateSettings::setTime(const QString &text)
{
    // The timer asks every second, but the text holds no seconds, so timeChanged is emitted when
    // the minute or the format changes and not at each tick.
    if (text == m_time)
        return;
    m_time = text;
    emit timeChanged();
}

void TimeDateSettings::setDate(const QString &text)
{
    if (text == m_date)
        return;
    m_date = text;
    emit dateChanged();
}

void TimeDateSettings::updateGUIDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString date;
    // A format other than 0 or 1 leaves the date text empty.
    if (m_dateFormat == 0)
        date = now.toString(QStringLiteral("dd.MM.yyyy"));
    else if (m_dateFormat == 1)
        date = now.toString(QStringLiteral("MM.dd.yyyy"));
    // The am/pm marker in the C locale, whatever the process locale says.
    const QString time = QLocale::c().toString(
        now.time(), m_timeFormat ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm ap"));
    setTime(time);
    setDate(date);
}

// Accepts "hh:mm" or "yyyy-MM-dd hh:mm" with optional ":ss". The patterns check the shape, QDate
// and QTime the values: "2024-02-30 10:00" has the right shape but is refused because February has
// no 30th.
bool TimeDateSettings::isAcceptedDateTimeText(const QString &text)
{
    static const QRegularExpression full(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?$"));
    static const QRegularExpression timeOnly(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    auto number = [](const QRegularExpressionMatch &m, int i) { return m.captured(i).toInt(); };
    const QRegularExpressionMatch t = timeOnly.match(text);
    if (t.hasMatch())
        return QTime(number(t, 1), number(t, 2)).isValid();
    const QRegularExpressionMatch f = full.match(text);
    if (!f.hasMatch())
        return false;
    // Seconds left out count as 0, which keeps the QTime check valid for the short form.
    const int seconds = f.capturedLength(6) ? number(f, 6) : 0;
    return QDate(number(f, 1), number(f, 2), number(f, 3)).isValid()
           && QTime(number(f, 4), number(f, 5), seconds).isValid();
}

// True means that the text was accepted and handed to timedatectl, not that the clock has changed.
bool TimeDateSettings::setSystemDateTime(const QString &text)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, text] { return setSystemDateTime(text); });
    if (!isAcceptedDateTimeText(text))
        return false;
    // Not waited for; what the command answers changes nothing here.
    platform::SystemCommandRunner::instance().startDetached(QStringLiteral("timedatectl"),
                                                            {QStringLiteral("set-time"), text});
    return true;
}

bool TimeDateSettings::applyDateTimeText(const QString &text)
{
    return setSystemDateTime(text);
}

bool TimeDateSettings::appendCurrentTime(const QString &text)
{
    // The space also makes an empty date fail: " 10:15" fits neither accepted form, while "10:15"
    // would pass as a time alone. The seconds are not sent along.
    return setSystemDateTime(text + QLatin1Char(' ')
                             + QTime::currentTime().toString(QStringLiteral("hh:mm")));
}

void TimeDateSettings::setManuallySetTime(QString newManuallySetTime)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, newManuallySetTime] { return setManuallySetTime(newManuallySetTime); });
    // Keeps the text as typed, in 12-hour form too. The change signal below is emitted even when
    // the clock refused the text.
    m_manuallySetTime = newManuallySetTime;
    // The screen hands on what its field holds, also a time it did not finish.
    if (!applyDateTimeText(twentyFourHourTime(newManuallySetTime)))
        emit signalPopUpMessage(tr("Zeit unvollständig oder ungültig. Die Uhr wurde nicht gestellt."),
                                managers::Warning, false, managers::ModuleSettings, kRefusedTime);
    emit manuallySetTimeChanged();
}

void TimeDateSettings::setManuallySetDate(QString newManuallySetDate)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, newManuallySetDate] { return setManuallySetDate(newManuallySetDate); });
    m_manuallySetDate = newManuallySetDate;
    // Read in the order the screen shows: "05.06.2024" is 6 May in format 1 and otherwise 5 June.
    // It is then turned into the year-first form that setSystemDateTime accepts.
    const QDate date = QDate::fromString(newManuallySetDate, m_dateFormat == 1
                                                                 ? QStringLiteral("MM.dd.yyyy")
                                                                 : QStringLiteral("dd.MM.yyyy"));
    // A date that does not parse gives an empty date part, which the clock refuses.
    if (!appendCurrentTime(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString()))
        emit signalPopUpMessage(tr("Datum unvollständig oder ungültig. Die Uhr wurde nicht gestellt."),
                                managers::Warning, false, managers::ModuleSettings, kRefusedDate);
    emit manuallySetDateChanged();
}

void TimeDateSettings::setTimeDateLumitab(QString timeDate)
{
    // With automatic synchronisation off the received time is dropped. A malformed text is refused
    // without a message.
    if (m_autoSyncPC)
        setSystemDateTime(timeDate);
}

// Sets the clock whether or not automatic synchronisation is on.
void TimeDateSettings::setTimeDateDiagnoseTool(QString timeDate)
{
    setSystemDateTime(timeDate);
}

QString TimeDateSettings::getTimeDateDiagnoseTool()
{
    // The same form that setTimeDateDiagnoseTool accepts, so a text read here can be sent back.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void TimeDateSettings::handleRTCTimeDateLost(managers::ModuleListCode moduleIndex, int errorCodes)
{
    // The same module and code that onPowerFailureChecked puts into its message. The code is
    // compared as a whole, not as a bit.
    if (moduleIndex == managers::ModulePower && errorCodes == 4)
        emit signalOpenTimeDateScreen();
}

// Gives the text for setSystemDateTime, or an empty one when the date agrees with the weekday or
// no correction applies. The registers hold seconds, minutes, hours, day, month, two-digit year
// and weekday, in that order.
QString TimeDateSettings::correctedClockText(const std::array<std::uint8_t, 7> &r)
{
    const int seconds = fromBcd(r[0]);
    const int minutes = fromBcd(r[1]);
    // The mask leaves out the top bit of the hours: 0x92 gives 12.
    const int hours = fromBcd(r[2], 0x70);
    const int day = fromBcd(r[3]);
    const int month = fromBcd(r[4]);
    const int year = 2000 + fromBcd(r[5]);
    if (r[6] > 6)
        return QString(); // no weekday to correct the date to
    // The clock counts Sunday as 0, QDate as 7; the other weekdays have the same numbers.
    const int clockWeekday = r[6] == 0 ? 7 : r[6];

    const QDate date(year, month, day);
    if (date.isValid() && date.dayOfWeek() == clockWeekday)
        return QString();
    // A date the calendar lacks counts as disagreeing; only the leap-day cases below can
    // correct one.
    const bool feb29 = month == 2 && day == 29;
    const bool mar1 = month == 3 && day == 1;
    QDate corrected;
    // The leap-day cases come first and ignore how far the weekday is off. 29 February 2030 does
    // not exist, so the shift by weekday below could not handle it; it becomes 1 March.
    if (inList(year, {2030, 2034, 2038, 2050, 2054, 2058, 2070, 2074, 2078, 2090, 2094, 2098})
        && feb29) {
        corrected = QDate(year, 3, 1);
    } else if (inList(year, {2032, 2036, 2052, 2056, 2072, 2076, 2092, 2096}) && mar1) {
        corrected = QDate(year, 2, 29);
    } else if (date.isValid()) {
        // Days forward to the clock's weekday, 1 to 6 here since equal weekdays returned above;
        // adding 7 is needed because % keeps the minus sign. Sunday 10 March 2030 with a clock
        // saying Monday: -6 becomes 1, giving 11 March. In the years listed below the step goes
        // back instead: Wednesday 10 March 2032 with Tuesday has d = 6, so one day back to 9
        // March.
        const int d = ((clockWeekday - date.dayOfWeek()) % 7 + 7) % 7;
        if (inList(year, {2032, 2036, 2052, 2056, 2072, 2076, 2092, 2096}))
            corrected = date.addDays(-(7 - d));
        else
            corrected = date.addDays(d); // the nearest date with the clock's weekday
    }
    const QTime time(hours, minutes, seconds);
    // A date no case corrected is still the invalid default QDate and ends here, as does a time
    // out of range.
    if (!corrected.isValid() || !time.isValid())
        return QString();
    return corrected.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + time.toString(QStringLiteral("hh:mm:ss"));
}

void TimeDateSettings::checkRealTimeClock()
{
    std::unique_ptr<platform::RealTimeClock> clock = platform::RealTimeClock::create();
    platform::RealTimeClock::Registers registers{};
    // Without readable registers the system clock is left as it is.
    if (!clock->readRegisters(&registers))
        return;
    const QString text = correctedClockText(registers);
    if (!text.isEmpty())
        setSystemDateTime(text);
}

// Both phrases must stand on the same line, in either case. Text after the first zero byte is
// ignored, and an empty log gives false.
bool TimeDateSettings::kernelLogShowsPowerFailure(const QByteArray &log)
{
    const int end = log.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? log : log.left(end));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("rtc"), Qt::CaseInsensitive)
            && line.contains(QLatin1String("power failure detected"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {
// Any thread.
bool scanKernelLog()
{
    const platform::CommandResult result = platform::SystemCommandRunner::instance().run(
        QStringLiteral("dmesg"), {}, kKernelLogTimeoutMs);
    return TimeDateSettings::kernelLogShowsPowerFailure(result.standardOutput);
}
} // namespace

bool TimeDateSettings::checkKernelLogForPowerFailure()
{
    // Blocks the caller until dmesg has answered; checkPowerFailure does the same scan in the
    // background.
    return scanKernelLog();
}

bool TimeDateSettings::checkPowerFailure()
{
    // dmesg may take long on a loaded system: the screen must not wait for it.
    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before the future is set, so that a scan that ends quickly is not missed. The
    // watcher deletes itself after handing over its result.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        onPowerFailureChecked(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(scanKernelLog));
    // Returned before the result is known, so it says nothing about the battery; the answer comes
    // with powerFailureChecked.
    return false;
}

void TimeDateSettings::onPowerFailureChecked(bool powerFailure)
{
    if (powerFailure)
        emit signalPopUpMessage(tr("Batterie war leer. Bitte Zeit/Datum überprüfen."),
                                managers::Warning, true, managers::ModulePower, 4);
    // Emitted for both outcomes, so a listener also learns that the scan is over when nothing was
    // found.
    emit powerFailureChecked(powerFailure);
}
