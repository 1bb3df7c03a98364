#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace platform {

// The battery-backed clock chip on the I2C bus ("/dev/i2c-0", slave 0x6F): seven time
// registers from register 0 (seconds, minutes, hours, day, month, year as BCD, then the
// weekday 0 = Sunday .. 6 = Saturday).
//
// On the instrument (QOVII_PLATFORM=device) the registers are read over i2c-dev with one
// combined transfer. Everywhere else a simulated chip answers from a register file under the
// device root (run/rtc-registers, the seven bytes); without that file the bus cannot be opened,
// as on a board without the chip.
class RealTimeClock
{
public:
    using Registers = std::array<std::uint8_t, 7>;
    static constexpr std::uint8_t kSlaveAddress = 0x6F;

    virtual ~RealTimeClock() = default;
    // False when the bus cannot be opened or the transfer fails.
    virtual bool readRegisters(Registers *registers) = 0;

    // The backend that QOVII_PLATFORM selects.
    static std::unique_ptr<RealTimeClock> create();
};

// i2c-dev access to the chip.
class I2cRealTimeClock : public RealTimeClock
{
public:
    explicit I2cRealTimeClock(const QString &bus = QStringLiteral("/dev/i2c-0"));
    bool readRegisters(Registers *registers) override;

private:
    QString m_bus;
};

// The simulated chip and its control command.
class SimulatedRealTimeClock : public RealTimeClock
{
public:
    bool readRegisters(Registers *registers) override;

    static QString registerFile(); // run/rtc-registers under the device root
    static bool writeRegisters(const Registers &registers);
    static bool removeRegisters();

    // The control command "rtc YYYY-MM-DD hh:mm:ss WEEKDAY" (weekday 0 = Sunday .. 6, or Sun ..
    // Sat) writes the chip's registers; "rtc lost" removes them. Answers "ok" or "error ...".
    static QString command(const QStringList &arguments);
};

} // namespace platform
