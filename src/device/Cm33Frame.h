#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

// Method ids of the frames exchanged with the co-processor. "In" ids arrive from it, "out" ids
// go to it; 15, 37 and 53 mean different things in the two directions.
namespace cm33 {
enum MethodId : std::uint16_t {
    OverCurrentAck = 1,        // out, 2 bytes
    MeasurementState = 6,      // out, 2 bytes
    SensorDescriptor = 9,      // in, 36 bytes
    AuxSensorRemoved = 10,     // out, 2 bytes
    SensorUnplugged = 11,      // in, 2 bytes
    SensorConfiguration = 14,  // out, 6 + 12 x (groups + channels)
    AuxChannels = 15,          // in, 8 + 2 x channels
    AuxSignalType = 15,        // out, 4 bytes
    SampleBlock = 16,          // in, 20 + sample bytes
    FrontPanelVariant = 23,    // in, 9 bytes
    OverCurrent = 31,          // in, 1 byte
    CanDetectionState = 35,    // in, 2 bytes
    CanSensorConfiguration = 36, // out, 6 + 12 x (groups + channels)
    SensorChannels = 37,       // in, 8 + 2 x channels
    CanSensorLed = 37,         // out, 4 bytes
    TooManyCanSensorsAck = 38, // out, no payload
    BatteryState = 39,         // in, 18 bytes
    KeyCode = 44,              // in, 1 byte
    SensorFirmwareUpdate = 45, // in, 1 byte
    Brightness = 52,           // out, 2 bytes
    ConverterChannels = 53,    // in, 8 + 2 x channels
    PcConnected = 53,          // out, no payload
    TooManyCanSensors = 54,    // in, no payload
};

// Whether a sensor descriptor's id and port type belong together: the INA inputs are ids 0 to 3
// on ports 0 to 3, the CAN sensors ids from 256 on port 6. The AUX inputs (4, 5) and the
// calculated channels (512, 513) are configured by the program, never described; any other
// port names no input. A descriptor that does not fit would give channels empty or duplicate
// names.
constexpr bool sensorDescriptorFits(std::uint32_t sensorId, std::uint32_t portType)
{
    if (portType <= 3)
        return sensorId <= 3;
    if (portType == 6)
        return sensorId >= 256 && sensorId <= 0xFFFF && sensorId != 512 && sensorId != 513;
    return false;
}
} // namespace cm33

// One co-processor frame: 16-bit method id, 16-bit payload size, payload; little-endian, packed.
class Cm33Frame
{
public:
    static constexpr std::size_t kHeaderSize = 4;

    std::uint16_t methodID = 0;
    std::uint16_t size = 0;
    QByteArray payload;

    // The byte image of a frame: header and size bytes of payload.
    static QByteArray build(std::uint16_t methodID, std::uint16_t size, const void *payload);
    // Writes the frame into out (at least size + 4 bytes).
    static void buildInto(std::uint8_t *out, std::uint16_t methodID, std::uint16_t size,
                          const void *payload);

    // Reads a frame from the bytes actually delivered. A buffer shorter than the header or than
    // the size field announces gives nothing: nothing is ever read past the delivered bytes.
    // Bytes behind the announced payload are ignored.
    static std::optional<Cm33Frame> parse(const void *data, std::size_t length);
    static std::optional<Cm33Frame> parse(const QByteArray &bytes)
    {
        return parse(bytes.constData(), std::size_t(bytes.size()));
    }
};
