/*
 * Fills display properties from the preview of a stored measurement. handleOpenMeasurementPreview
 * calls openMeasurementPreview and turns its result into a signal, either for the preview screen
 * or for a warning. Opening walks the file block by block: a header block goes to readHeader,
 * which converts raw numbers to text and sets the properties as it goes, while channel blocks are
 * just counted. Because properties are set during the walk, they describe the measurement as a
 * whole only once opening has returned true.
 */
#include "measurement/MeasurementLoadPreview.h"

#include "measurement/CborNodes.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementDataFile.h"

#include <array>
#include <utility>

namespace {

using namespace cbornodes;

// The header's values into the properties, in the order of the file's description; false at
// the first key that is missing or of another kind.
bool readHeader(MeasurementLoadPreview &p, const wrapper::List &block)
{
    // The header map is the second child of the block; the size check keeps the index in bounds,
    // and a shorter block counts as unreadable.
    const wrapper::Map *header = block.children.size() > 1 ? asMap(block.children[1]) : nullptr;
    if (!header)
        return false;
    // Checked in 64 bits before it is narrowed: 4294967298 would otherwise reach the property as
    // 2.
    int64_t method = 0;
    if (!readInt(*header, "methodType", method) || method < INT32_MIN || method > INT32_MAX)
        return false;
    p.setMeasurementMethod(int(method));
    QString text;
    if (!readText(*header, "startMeasDateTime", text))
        return false;
    p.setMeasurementStartDate(text);
    if (!readText(*header, "stopMeasDateTime", text))
        return false;
    p.setMeasurementStopDate(text);
    int64_t duration = 0;
    if (!readInt(*header, "duration", duration))
        return false;
    p.setMeasurementTotalTime(MeasurementLoadPreview::durationToText(uint64_t(duration)));
    if (!readText(*header, "comment", text))
        return false;
    p.setMeasurementComment(text);
    // The parameters map must be present for every method, even one whose parameters are not read
    // below.
    const wrapper::Map *parameters = asMap(mapValue(*header, "parameters"));
    if (!parameters)
        return false;
    const wrapper::Map &params = *parameters;

    int64_t value = 0;
    bool flag = false;
    // Method 1 needs the storage interval alone, method 2 goes on to the full set after the
    // switch, and other methods are done with the common fields. Properties a branch does not
    // reach keep their former value.
    switch (method) {
    case 1:
        if (!readInt(params, "storageInterval", value))
            return false;
        // The low 32 bits are taken as a signed number and the division drops the remainder:
        // 250000 gives "250 ms", 1500 gives "1 ms". No table is involved, unlike for method 2.
        p.setMeasurementStorageRate(QString::number(int32_t(uint32_t(uint64_t(value))) / 1000)
                                    + QStringLiteral(" ms"));
        return true;
    case 2:
        break;
    default:
        return true; // no parameters to read
    }
    if (!readInt(params, "storageInterval", value))
        return false;
    // An interval missing from the table does not fail the read; it is shown as "UNKNOWN".
    p.setMeasurementStorageRate(MeasurementLoadPreview::intervalToText(uint64_t(value)));
    if (!readInt(params, "storageTime", value))
        return false;
    p.setMeasurementStorageTime(MeasurementLoadPreview::intervalToText(uint64_t(value)));
    if (!readBool(params, "useRingMemory", flag))
        return false;
    p.setMeasurementRingMemory(flag);
    if (!readBool(params, "recordMinMax", flag))
        return false;
    p.setMeasurementRecordingMinMax(flag);
    if (!readBool(params, "autoRepeat", flag))
        return false;
    p.setMeasurementAutoRepeat(flag);
    if (!readBool(params, "triggerEnable", flag))
        return false;
    p.setMeasurementTriggerEnabled(flag);
    // The trigger keys are required only when the trigger is on. With it off the header is
    // complete here, whether they exist or not.
    if (!flag)
        return true;
    if (!readText(params, "triggerChannelName", text))
        return false;
    p.setMeasurementTriggerChannelName(text);
    double level = 0;
    QString unit;
    // Both parts are read before the property is set, since level and unit are joined into one
    // text. The separate unit property is not touched here.
    if (!readNumber(params, "triggerChannelLevel", level) || !readText(params, "triggerChannelUnit", unit))
        return false;
    // Rounded to float and then to six significant digits: 2.5 with unit V gives "2.5 V", while
    // 1234567 turns into "1.23457e+06 V".
    p.setMeasurementTriggerChannelLevel(QString::number(double(float(level)), 'g', 6)
                                        + QLatin1Char(' ') + unit);
    if (!readInt(params, "pretriggerTime", value))
        return false;
    // Stays signed, unlike the intervals above, because a pre-trigger may be negative.
    p.setMeasurementTriggerPreTriggerTime(MeasurementLoadPreview::pretriggerToText(value));
    return true;
}

} // namespace

MeasurementLoadPreview::MeasurementLoadPreview(QObject *parent)
    : QObject(parent)
{
}

// Looks for an exact match and never rounds to a neighbour: 5000000 gives "5 s", 2000000 gives
// "UNKNOWN".
QString MeasurementLoadPreview::intervalToText(uint64_t us)
{
    // The length is written by hand and must follow the rows. If a row went and 15 stayed, the
    // array would be filled up with a zero entry without text, and 0 would match it.
    static const std::array<std::pair<uint64_t, const char *>, 15> table{{
        {1, "1 us"}, {100, "100 us"}, {1000, "1 ms"}, {5000, "5 ms"}, {10000, "10 ms"},
        {100000, "100 ms"}, {500000, "500 ms"}, {1000000, "1 s"}, {5000000, "5 s"},
        {10000000, "10 s"}, {30000000, "30 s"}, {60000000, "1 min"}, {300000000, "5 min"},
        {600000000, "10 min"}, {1800000000, "30 min"},
    }};
    for (const auto &row : table) {
        if (row.first == us)
            return QString::fromLatin1(row.second);
    }
    return QStringLiteral("UNKNOWN");
}

QString MeasurementLoadPreview::pretriggerToText(int64_t us)
{
    // These times have fixed names, so 60000000 reads "1 min", while 61000000 falls through to the
    // general form and reads "61 s".
    static const std::array<std::pair<int64_t, const char *>, 7> table{{
        {0, "OFF"}, {5000000, "5 s"}, {10000000, "10 s"}, {30000000, "30 s"},
        {60000000, "1 min"}, {600000000, "10 min"}, {1800000000, "30 min"},
    }};
    for (const auto &row : table) {
        if (row.first == us)
            return QString::fromLatin1(row.second);
    }
    // The pre-trigger a recording held is any time: seconds to the millisecond, and negative
    // when ring memory dropped the trigger (it lay that long before the first point).
    QString text = QString::number(double(us) / 1e6, 'f', 3);
    // The three fixed decimals guarantee a point at which the trimming stops: "20.000" becomes
    // "20." and then "20", never "2". Likewise 2500000 ends as "2.5 s" and -250000 as "-0.25 s". A
    // time of 400 rounds to "0.000" and reads "0 s", distinct from "OFF".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" s");
}

QString MeasurementLoadPreview::durationToText(uint64_t us)
{
    const auto two = [](uint64_t v) { return QStringLiteral("%1").arg(qulonglong(v), 2, 10, QLatin1Char('0')); };
    // Days, hours, minutes and seconds, with fractions of a second dropped: 93784000000 gives
    // "01:02:03:04". The days are not wrapped, so 100 days widen the first field to three digits.
    return two(us / 86400000000ull) + QLatin1Char(':') + two((us / 3600000000ull) % 24) + QLatin1Char(':')
           + two((us / 60000000ull) % 60) + QLatin1Char(':') + two((us / 1000000ull) % 60);
}

void MeasurementLoadPreview::setMeasurementName(const QString &value)
{
    // Stored before the signal, so that a slot reading the property sees the new value. The signal
    // goes out even if the value is the same, as in the other setters except the one for the
    // storage time.
    m_measurementName = value;
    emit MeasurementNameChanged();
}

void MeasurementLoadPreview::setMeasurementStartDate(const QString &value)
{
    m_measurementStartDate = value;
    emit MeasurementStartDateChanged();
}

void MeasurementLoadPreview::setMeasurementStopDate(const QString &value)
{
    m_measurementStopDate = value;
    emit MeasurementStopDateChanged();
}

void MeasurementLoadPreview::setMeasurementTotalTime(const QString &value)
{
    m_measurementTotalTime = value;
    emit MeasurementTotalTimeChanged();
}

void MeasurementLoadPreview::setMeasurementStorageRate(const QString &value)
{
    m_measurementStorageRate = value;
    emit MeasurementStorageRateChanged();
}

void MeasurementLoadPreview::setMeasurementNumberOfChannels(int value)
{
    m_measurementNumberOfChannels = value;
    emit MeasurementNumberOfChannelsChanged();
}

void MeasurementLoadPreview::setMeasurementMethod(int value)
{
    m_measurementMethod = value;
    emit MeasurementMethodChanged();
}

void MeasurementLoadPreview::setMeasurementComment(const QString &value)
{
    m_measurementComment = value;
    emit MeasurementCommentChanged();
}

void MeasurementLoadPreview::setMeasurementRecordingMinMax(bool value)
{
    m_measurementRecordingMinMax = value;
    emit MeasurementRecordingMinMaxChanged();
}

void MeasurementLoadPreview::setMeasurementRingMemory(bool value)
{
    m_measurementRingMemory = value;
    emit MeasurementRingMemoryChanged();
}

void MeasurementLoadPreview::setMeasurementStorageTime(const QString &value)
{
    // Here an equal value ends the call without a signal, so opening a second measurement with the
    // same storage time does not notify.
    if (m_measurementStorageTime == value)
        return;
    m_measurementStorageTime = value;
    emit MeasurementStorageTimeChanged();
}

void MeasurementLoadPreview::setMeasurementTriggerChannelName(const QString &value)
{
    m_measurementTriggerChannelName = value;
    emit MeasurementTriggerChannelNameChanged();
}

void MeasurementLoadPreview::setMeasurementTriggerChannelLevel(const QString &value)
{
    m_measurementTriggerChannelLevel = value;
    emit MeasurementTriggerChannelLevelChanged();
}

void MeasurementLoadPreview::setMeasurementTriggerChannelUnit(const QString &value)
{
    m_measurementTriggerChannelUnit = value;
    emit MeasurementTriggerChannelUnitChanged();
}

void MeasurementLoadPreview::setMeasurementTriggerEnabled(bool value)
{
    m_measurementTriggerEnabled = value;
    emit MeasurementTriggerEnabledChanged();
}

void MeasurementLoadPreview::setMeasurementTriggerPreTriggerTime(const QString &value)
{
    m_measurementTriggerPreTriggerTime = value;
    emit MeasurementTriggerPreTriggerTimeChanged();
}

void MeasurementLoadPreview::setMeasurementAutoRepeat(bool value)
{
    m_measurementAutoRepeat = value;
    emit MeasurementAutoRepeatChanged();
}

void MeasurementLoadPreview::setLoadPreviewFromCurveView(bool value)
{
    m_loadPreviewFromCurveView = value;
    emit LoadPreviewFromCurveViewChanged();
}

bool MeasurementLoadPreview::openMeasurementPreview(QString measurementPath, QString measurementName)
{
    // Set before the file is opened, so the name changes even when opening fails.
    setMeasurementName(measurementName);
    MeasurementBlockReader reader;
    if (reader.open(measurementPath, measurementName, MeasurementDataFile::kPreviewIndexExtension,
                    MeasurementDataFile::kPreviewExtension)
        != MeasurementBlockReader::Status::Ok)
        return false;
    int channels = 0;
    while (!reader.atEnd()) {
        // A block that cannot be read fails the whole preview, so a file that breaks off is not
        // shown as one with fewer channels.
        const auto block = reader.next();
        if (!block)
            return false;
        switch (measurementblocks::blockType(*block)) {
        case MeasurementDataFile::BLOCK_HEADER:
            if (!readHeader(*this, *block))
                return false;
            break;
        case MeasurementDataFile::BLOCK_CHANNEL:
            ++channels;
            break;
        default:
            break; // the version and checksum blocks
        }
    }
    // Published after the last block, so a failed attempt leaves the previous count in place.
    setMeasurementNumberOfChannels(channels);
    return true;
}

void MeasurementLoadPreview::handleOpenMeasurementPreview(QString measurementPath, QString measurementName)
{
    // Each call ends in exactly one of the two signals. The warning is the same whatever the
    // cause, be it a file that does not open or a header key of the wrong kind.
    if (openMeasurementPreview(measurementPath, measurementName))
        emit signalOpenPreviewScreen();
    else
        emit signalPopUpMessage(tr("Messung ist beschädigt"), managers::Warning, false,
                                managers::ModuleStorage, 1);
}
