/*
 * Loads the sensor JSON into memory, hands out entries by part number and breaks an entry's flat
 * "config" array into groups of four. Sensor ids from 256 up follow stricter rules and longer part
 * numbers than those below.
 */
#include "channels/SensorTable.h"

#include "platform/DevicePath.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr uint16_t kFirstCanSensorId = 256;

int16_t intItem(const QJsonValue &value)
{
    return value.isDouble() ? static_cast<int16_t>(value.toInt()) : 0;
}
} // namespace

bool SensorTable::load(const QString &devicePath)
{
    // Cleared before the file is opened, so a failed reload leaves nothing of the previous table.
    m_loaded = false;
    m_version.clear();
    m_sensors = QJsonObject();

    QFile file(platform::devicePath(devicePath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("sensors")))
        return false;
    // A "sensors" value that is not an object becomes an empty one, and the load still succeeds.
    m_sensors = root.value(QLatin1String("sensors")).toObject();
    m_version = root.value(QLatin1String("version")).toString();
    m_loaded = true;
    return true;
}

bool SensorTable::isUsableEntry(const QJsonObject &entry, uint16_t sensorId)
{
    if (!entry.value(QLatin1String("channels")).isArray())
        return false;
    const QJsonValue config = entry.value(QLatin1String("config"));
    if (config.isUndefined())
        return sensorId < kFirstCanSensorId;
    if (!config.isArray())
        return false;
    // An empty array passes; 8 items make two groups, 6 are refused.
    return config.toArray().size() % 4 == 0;
}

// On false, out keeps its former content.
bool SensorTable::entry(const QString &partNumber, uint16_t sensorId, QJsonObject &out) const
{
    const QJsonValue value = m_sensors.value(partNumber);
    if (!value.isObject() || !isUsableEntry(value.toObject(), sensorId))
        return false;
    out = value.toObject();
    return true;
}

QVector<SensorTable::ConfigGroup> SensorTable::configGroups(const QJsonObject &entry)
{
    QVector<ConfigGroup> groups;
    const QJsonArray config = entry.value(QLatin1String("config")).toArray();
    for (int i = 0; i + 3 < config.size(); i += 4) {
        ConfigGroup group;
        group.item1 = intItem(config.at(i));
        group.item2 = intItem(config.at(i + 1));
        group.item3 = intItem(config.at(i + 2));
        const QString hex = config.at(i + 3).toString();
        // Two hex digits make one byte: "0A1B" gives byteCount 2 and value 2587. Text that is not
        // hex or exceeds 32 bits gives value 0, with byteCount still taken from its length.
        group.byteCount = static_cast<uint8_t>(hex.size() / 2);
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        group.value = ok ? value : 0;
        groups.append(group);
    }
    return groups;
}

QString SensorTable::partNumber(const QByteArray &field, uint16_t sensorId)
{
    const QByteArray bytes = field.left(12);
    // NUL bytes stay characters of the text.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    return sensorId < kFirstCanSensorId ? text.left(8) : text;
}
