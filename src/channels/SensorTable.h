#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <cstdint>

// The read-only sensor table installed with the program: per part number the sensor's
// description, the configuration groups the co-processor needs and each channel's description.
class SensorTable
{
public:
    static constexpr const char *kDevicePath = "/opt/QOVII_Linux_App/rsc/sensor_table.json";

    // One configuration group of an entry's "config": three 16-bit items and a hex value.
    struct ConfigGroup
    {
        int16_t item1 = 0;
        int16_t item2 = 0;
        int16_t item3 = 0;
        uint8_t byteCount = 0;
        uint32_t value = 0;
    };

    // Reads the table. False when the file cannot be opened, is not JSON, its root is not an
    // object or has no "sensors"; the table then stays empty and unloaded.
    bool load(const QString &devicePath = QString::fromLatin1(kDevicePath));
    bool isLoaded() const { return m_loaded; }
    QString version() const { return m_version; }
    const QJsonObject &sensors() const { return m_sensors; }

    // The entry of a part number, when present and usable for a sensor of that id; an entry
    // without a "channels" array, a CAN entry without "config", or a "config" whose length is
    // not a multiple of 4 is refused.
    bool entry(const QString &partNumber, uint16_t sensorId, QJsonObject &out) const;
    static bool isUsableEntry(const QJsonObject &entry, uint16_t sensorId);

    static QVector<ConfigGroup> configGroups(const QJsonObject &entry);
    // Part number text of a descriptor's 12-byte field: 8 characters for internal sensors.
    static QString partNumber(const QByteArray &field, uint16_t sensorId);

private:
    bool m_loaded = false;
    QString m_version;
    QJsonObject m_sensors;
};
