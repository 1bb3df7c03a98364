#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

// The co-processor's small parameter file: eleven 16-bit words at the start of a 512-byte
// block, the rest reserved and carried through unchanged.
//
// Thread safety: getters and setters may be called from any thread (GUI, link thread,
// maintenance request threads); one mutex guards the block and serialises the file writes.
class CM33PersistentSettings : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFileSize = 512;
    static constexpr int kWordCount = 11;
    static constexpr quint16 kSyncWordDefault = 950;

    explicit CM33PersistentSettings(QObject *parent = nullptr);

    // "/cm33_fw/cm33_persistent_data.bin", mapped into the device root.
    static QString filePath();
    static quint16 defaultWord(int index);

    // The battery voltages of words 3 (100 % charge) and 4 (0 %, the empty-battery limit) in
    // mV that the battery manager takes. The ranges do not meet, so full always lies above
    // empty; an empty limit above them could switch the instrument off at a charged battery.
    static constexpr quint16 kBatteryFullMin = 7500;
    static constexpr quint16 kBatteryFullMax = 9000;
    static constexpr quint16 kBatteryEmptyMin = 5000;
    static constexpr quint16 kBatteryEmptyMax = 6500;
    static bool isBatteryFullVoltage(int millivolts) { return millivolts >= kBatteryFullMin && millivolts <= kBatteryFullMax; }
    static bool isBatteryEmptyVoltage(int millivolts) { return millivolts >= kBatteryEmptyMin && millivolts <= kBatteryEmptyMax; }
    // Words 9 and 10, sent at link-up: 0 and 65535 are no value (a start puts the default back).
    static bool isSyncWord(int value) { return value >= 1 && value <= 0xFFFE; }

    quint16 persistentWord0() const { return word(0); }
    quint16 persistentWord1() const { return word(1); }
    quint16 persistentWord2() const { return word(2); }
    quint16 persistentWord3() const { return word(3); }
    quint16 persistentWord4() const { return word(4); }
    quint16 persistentWord5() const { return word(5); }
    quint16 persistentWord6() const { return word(6); }
    quint16 persistentWord7() const { return word(7); }
    quint16 persistentWord8() const { return word(8); }
    quint16 persistentWord9() const { return word(9); }
    quint16 persistentWord10() const { return word(10); }

    void setPersistentWord0(const quint16 &value) { setWord(0, value); }
    void setPersistentWord1(const quint16 &value) { setWord(1, value); }
    void setPersistentWord2(const quint16 &value) { setWord(2, value); }
    void setPersistentWord3(const quint16 &value) { setWord(3, value); }
    void setPersistentWord4(const quint16 &value) { setWord(4, value); }
    void setPersistentWord5(const quint16 &value) { setWord(5, value); }
    void setPersistentWord6(const quint16 &value) { setWord(6, value); }
    void setPersistentWord7(const quint16 &value) { setWord(7, value); }
    void setPersistentWord8(const quint16 &value) { setWord(8, value); }
    void setPersistentWord9(const quint16 &value) { setWord(9, value); }
    void setPersistentWord10(const quint16 &value) { setWord(10, value); }

private:
    quint16 word(int index) const;
    void setWord(int index, quint16 value);
    quint16 wordLocked(int index) const;
    void putWordLocked(int index, quint16 value);
    void load();
    bool writeLocked();

    mutable QMutex m_mutex;
    std::array<std::uint8_t, kFileSize> m_block{};
};
