/*
 * Reads the seven time registers of a clock chip, either over i2c-dev or from a small file that
 * stands for the chip. Both readers deliver raw register bytes and leave decoding to the caller.
 * The control command feeds the simulated side: it validates its text arguments, encodes them as
 * registers and writes the file, which the next simulated read picks up. Removing that file makes
 * simulated reads fail until registers are written again.
 */
#include "platform/RealTimeClock.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Puts the tens in the high nibble and the units in the low one, so 59 becomes 0x59. Holds for
// 0..99; the callers check their ranges first.
std::uint8_t toBcd(int v)
{
    return std::uint8_t(((v / 10) << 4) | (v % 10));
}

} // namespace

std::unique_ptr<RealTimeClock> RealTimeClock::create()
{
    if (SystemCommandRunner::instance().isSimulated())
        return std::make_unique<SimulatedRealTimeClock>();
    return std::make_unique<I2cRealTimeClock>();
}

I2cRealTimeClock::I2cRealTimeClock(const QString &bus)
    : m_bus(bus)
{
}

bool I2cRealTimeClock::readRegisters(Registers *registers)
{
    const int fd = ::open(devicePath(m_bus).toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The first message writes the register number 0 to the chip; the second then reads seven
    // bytes starting at that register. Both go out in one ioctl, so the pair forms a single
    // transfer.
    std::uint8_t address = 0x00;
    i2c_msg messages[2] = {};
    messages[0].addr = kSlaveAddress;
    messages[0].flags = 0;
    messages[0].len = 1;
    messages[0].buf = &address;
    // Read without a new start condition.
    messages[1].addr = kSlaveAddress;
    messages[1].flags = I2C_M_RD | I2C_M_NOSTART;
    messages[1].len = std::uint16_t(registers->size());
    messages[1].buf = registers->data();
    i2c_rdwr_ioctl_data transfer{messages, 2};
    const bool ok = ::ioctl(fd, I2C_RDWR, &transfer) >= 0;
    ::close(fd);
    // The result was taken before the descriptor was closed, so both outcomes release it.
    return ok;
}

QString SimulatedRealTimeClock::registerFile()
{
    return devicePath(QStringLiteral("/run/rtc-registers"));
}

bool SimulatedRealTimeClock::readRegisters(Registers *registers)
{
    QFile file(registerFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(qint64(registers->size()));
    // A chip that answers with fewer bytes is a failed transfer.
    if (bytes.size() != int(registers->size()))
        return false;
    std::copy(bytes.begin(), bytes.end(), registers->begin());
    return true;
}

bool SimulatedRealTimeClock::writeRegisters(const Registers &registers)
{
    const QString path = registerFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a concurrent
    // reader does not meet a half-written register set. If the write falls short, commit() is
    // skipped and the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes(reinterpret_cast<const char *>(registers.data()), int(registers.size()));
    return file.write(bytes) == bytes.size() && file.commit();
}

bool SimulatedRealTimeClock::removeRegisters()
{
    QFile file(registerFile());
    // A file that is already absent counts as removed, so repeating "rtc lost" still answers "ok".
    return !file.exists() || file.remove();
}

QString SimulatedRealTimeClock::command(const QStringList &arguments)
{
    if (arguments.size() == 1 && arguments[0] == QLatin1String("lost"))
        return removeRegisters() ? QStringLiteral("ok") : QStringLiteral("error cannot remove");
    if (arguments.size() != 3)
        return QStringLiteral("error usage: rtc YYYY-MM-DD hh:mm:ss WEEKDAY | rtc lost");
    // The patterns admit digits only, so the toInt() calls below cannot fail or turn negative;
    // that is why hour, minute and second need just an upper limit.
    static const QRegularExpression date(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    static const QRegularExpression time(QStringLiteral("^([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const auto d = date.match(arguments[0]);
    const auto t = time.match(arguments[1]);
    if (!d.hasMatch() || !t.hasMatch())
        return QStringLiteral("error bad date or time");
    const int year = d.captured(1).toInt();
    const int month = d.captured(2).toInt();
    const int day = d.captured(3).toInt();
    const int hour = t.captured(1).toInt();
    const int minute = t.captured(2).toInt();
    const int second = t.captured(3).toInt();
    // The chip keeps two year digits and counts days per month on its own: any day 1..31 of a
    // month 1..12 can be held, also one the calendar does not have.
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23
        || minute > 59 || second > 59)
        return QStringLiteral("error date or time out of range");
    static const QStringList names{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    bool numeric = false;
    int weekday = arguments[2].toInt(&numeric);
    // Only the first three letters count, in either case: "Sunday" becomes "sun" and gives 0. An
    // unknown name gives -1, which the range check below rejects together with numbers outside
    // 0..6.
    if (!numeric)
        weekday = names.indexOf(arguments[2].left(3).toLower());
    if (weekday < 0 || weekday > 6)
        return QStringLiteral("error bad weekday");
    // "2024-02-30 23:59:05 Fri" is stored as 05 59 23 30 02 24 05 in hex. The weekday is taken as
    // given and not compared with the date.
    const Registers registers{toBcd(second), toBcd(minute), toBcd(hour), toBcd(day),
                              toBcd(month), toBcd(year - 2000), std::uint8_t(weekday)};
    return writeRegisters(registers) ? QStringLiteral("ok") : QStringLiteral("error cannot write");
}

} // namespace platform
