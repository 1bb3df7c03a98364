/*
 * Turns a template's JSON into channel records and a set of announced properties, for two callers:
 * the screens, which select a template and then open it, and DefaultTemplate, which has the fixed
 * default file read at start-up. Both go through readTemplateObject, which checks the object,
 * stores the general settings and hands each channel entry to readChannel. Only the channel lists
 * are kept apart per reader; method, comment and measurement parameters are single members, so
 * they show whichever file was read last. fillMethodSettings later copies those members out for a
 * measurement.
 */
#include "templates/HandleOpenTemplate.h"

#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"
#include "platform/DevicePath.h"
#include "templates/Template.h"
#include "templates/TemplateFileReader.h"

#include <QJsonArray>

namespace managers {

namespace {
using R = TemplateFileReader;

// A missing key gives an undefined QJsonValue instead of an error, so the TemplateFileReader
// converters decide what an absent entry becomes.
QJsonValue member(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key));
}
} // namespace

HandleOpenTemplate::HandleOpenTemplate(QObject *parent)
    : QObject(parent)
{
    // QML receives records from getTemplateChannel (here and in the channel matching).
    qRegisterMetaType<managers::TemplateChannel *>("managers::TemplateChannel*");
}

HandleOpenTemplate::~HandleOpenTemplate() = default;

QString HandleOpenTemplate::defaultTemplatePath()
{
    return platform::devicePath(QStringLiteral("/mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct"));
}

// ---- the two readers --------------------------------------------------------------------------

void HandleOpenTemplate::setSelectedTemplate(Template *selected)
{
    m_selected = selected;
}

Template *HandleOpenTemplate::selectedTemplate() const
{
    return m_selected.data();
}

void HandleOpenTemplate::openTemplate()
{
    // The screens select right before opening; without a selection there is nothing to read.
    Template *selected = m_selected.data();
    if (!selected)
        return;
    m_openedChannels.clear();
    // Name and method text come from the selected Template, not from its file. They are therefore
    // announced even when the file is then refused, while the properties read from the file keep
    // their former values.
    setTemplateName(selected->getTemplateName());
    setTemplateMeasurementMethodQString(selected->getTemplateMethodTypeQString());
    readTemplateObject(TemplateFileReader::readObject(selected->getTemplatePath()), Reader::Opened);
}

// DefaultTemplate calls this in its constructor and fetches the channels right after. A refused
// file leaves the list empty.
void HandleOpenTemplate::handleOpenDefaultTemplate()
{
    m_defaultChannels.clear();
    readTemplateObject(TemplateFileReader::readObject(defaultTemplatePath()), Reader::Default);
}

// Returns true once the required keys are there, even if single channels were damaged: those are
// left out and the others kept. With three entries of which the second lacks "minRange", two
// records remain and the user is told of the damage.
bool HandleOpenTemplate::readTemplateObject(const QJsonObject &json, Reader reader)
{
    const bool opened = reader == Reader::Opened;
    TemplateChannelList &channels = opened ? m_openedChannels : m_defaultChannels;
    channels.clear();
    // These checks come before any setter, so a refused object, an empty one included, changes no
    // property; only the reader's channel list has been emptied by then.
    if (!json.contains(QLatin1String("channelSettings")) || !json.contains(QLatin1String("comment")))
        return false;
    // Only the default template must name its method; an opened one is read without it.
    if (!opened && !json.contains(QLatin1String("measurementMethod")))
        return false;

    // toArray gives an empty array for a value of any other type, so the loop below then adds
    // nothing.
    const QJsonArray entries = member(json, "channelSettings").toArray();
    // The default template leaves the creation date alone, though it does replace the method and
    // comment set below.
    if (opened)
        setTemplateCreationDate(R::toText(member(json, "created")));
    setTemplateMeasurementMethod(R::toInt(member(json, "measurementMethod")));
    setTemplateComment(R::toText(member(json, "comment")));
    // Start/stop templates carry no parameters: the data-logger members keep the last ones.
    if (json.contains(QLatin1String("measurementParameters")))
        readMeasurementParameters(member(json, "measurementParameters").toObject());

    bool damaged = false;
    for (const QJsonValue &entry : entries) {
        // The limit counts accepted records, not entries: a damaged entry uses up no place. An
        // entry met when the list is full is not parsed and counts as damage.
        TemplateChannelPtr record = channels.size() < kMaxChannels ? readChannel(entry, reader)
                                                                   : TemplateChannelPtr();
        if (record)
            channels.append(record);
        else
            damaged = true;
    }
    // Reported once after the loop, however many entries failed. Each accepted object ends in
    // exactly one of the two signals.
    if (damaged)
        emit signalPopUpMessage(QObject::tr("Vorlage ist beschädigt"), Error, false, ModuleNone, 0);
    else
        emit templateIsValid();
    return true;
}

void HandleOpenTemplate::readMeasurementParameters(const QJsonObject &p)
{
    // Times are kept twice: the number in microseconds, which fillMethodSettings hands on, and a
    // text for display. An interval of 2000000 has no text in durationText and shows as "UNKNOWN",
    // yet the number is kept as read.
    m_storageInterval_us = R::toCount(member(p, "storageInterval"));
    setTemplateStorageRate(durationText(m_storageInterval_us));
    m_storageTime_us = R::toCount(member(p, "storageTime"));
    setTemplateStorageTime(durationText(m_storageTime_us));
    setTemplateRingBuffer(R::toBool(member(p, "ringMemory")));
    setTemplateRecordingMinMax(R::toBool(member(p, "minMaxRecording")));
    setTemplateAutoRepeat(R::toBool(member(p, "autoRepeat")));
    setTemplateTrigger(R::toBool(member(p, "triggerEnabled")));
    setTemplateTriggerLevel(R::toFloat(R::toDouble(member(p, "triggerLevel"))));
    setTemplatePretriggerTime_us(R::toUnsignedCount(member(p, "pretriggerTime_us")));
    setTemplateTriggerChannel(R::toText(member(p, "triggerChannel")));
    setTemplateTriggerChannelName(R::toText(member(p, "triggerChannelName")));
    // Held in locals because the quantity and default unit are needed again below, to choose the
    // unit the trigger level is shown in.
    const int quantity = R::toInt(member(p, "quantity"));
    const int defaultUnit = R::toInt(member(p, "defaultUnitType"));
    setTemplateTriggerQuantity(quantity);
    setTemplateTriggerDefaultUnitType(defaultUnit);
    setTemplateTriggerCurrentUnitType(R::toInt(member(p, "currentUnitType")));
    const QString custom = R::toText(member(p, "customUnitType"));
    setTemplateTriggerCustomUnitType(custom);
    // The file holds the unit the level was given in, empty without a trigger channel: the
    // preview shows the level in it, the quantity's default unit for a text that is no unit of
    // the quantity, and nothing without a channel.
    const bool levelUnit = UnitManager::unitIndex(quantity, custom) >= 0;
    setTemplateTriggerUnitType(custom.isEmpty() ? QString()
                               : levelUnit      ? custom
                                                : UnitManager::unitName(quantity, defaultUnit, QString()));
    // Mapped value by value rather than cast, so a number outside 0 and 1, such as 2, becomes
    // EDGE_UNKNOWN and not an invalid enum value.
    const int slope = R::toInt(member(p, "triggerSlope"));
    setTemplateTriggerSlope(slope == 0   ? MeasurementEnums::RISING_EDGE
                            : slope == 1 ? MeasurementEnums::FALLING_EDGE
                                         : MeasurementEnums::EDGE_UNKNOWN);
}

// Builds one record from one entry; a null pointer tells readTemplateObject that the entry is
// damaged. The order of the setters matters in places, as some steps read back what earlier ones
// stored.
TemplateChannelPtr HandleOpenTemplate::readChannel(const QJsonValue &value, Reader reader)
{
    if (!value.isObject())
        return {};
    const QJsonObject e = value.toObject();
    // Only the presence of these three keys is checked, not their values. Any other key may be
    // absent without the entry counting as damaged.
    if (!e.contains(QLatin1String("quantity")) || !e.contains(QLatin1String("minRange"))
        || !e.contains(QLatin1String("maxRange")))
        return {};

    TemplateChannelPtr t(new TemplateChannel(nullptr));
    t->setDescription(R::toText(member(e, "name")));
    t->setMinRange(R::toDouble(member(e, "minRange")));
    t->setMaxRange(R::toDouble(member(e, "maxRange")));
    t->setQuantity(R::toInt(member(e, "quantity")));
    t->setDefaultUnitType(R::toInt(member(e, "defaultUnitType")));
    const QString customUnit = R::toText(member(e, "customUnit"));
    // The name is worked out from the record's own quantity and default unit, so both must be set
    // before this line.
    t->setUnitString(UnitManager::unitName(t->quantity(), t->defaultUnitType(), customUnit));
    t->setCustomUnit(customUnit);
    t->setDescriptor(R::toText(member(e, "descriptor")));

    const auto serialAndProduct = [&] {
        t->setSerialNumber(R::toText(member(e, "serialNumber")));
        t->setProductCode(R::toText(member(e, "productCode")));
    };
    // No setter here stores a kind: on a new record kind() can rest only on what was set above.
    // Keep the switch after those lines.
    switch (t->kind()) {
    case 0:
        serialAndProduct();
        t->setVendorId(R::toText(member(e, "vendorId")));
        break;
    case 1:
    case 2:
    case 4:
        serialAndProduct();
        t->setInputSignal(R::toInt(member(e, "inputSignal")));
        break;
    case 3: {
        // The default template's reader took the formula first; the result is the same.
        if (reader == Reader::Default)
            t->setFormula(R::toInt(member(e, "formula")));
        serialAndProduct();
        if (reader == Reader::Opened)
            t->setFormula(R::toInt(member(e, "formula")));
        // The factor is read for formula 5 alone, so the formula must be set by now, which one of
        // the two branches above has done for either reader.
        if (t->formula() == 5)
            t->setMultiplicityFactor(R::toDouble(member(e, "multiplicityFactor")));
        // Empty inputs are dropped and the rest close up: "channel1" = A, "channel2" empty and
        // "channel3" = B give the list A, B. A position in the list thus does not tell which key
        // it came from.
        QStringList inputs;
        for (const char *key : {"channel1", "channel2", "channel3"}) {
            const QString input = R::toText(member(e, key));
            if (!input.isEmpty())
                inputs << input;
        }
        t->setInputChannels(inputs);
        break;
    }
    default:
        serialAndProduct();
        break;
    }

    t->setChannelType(R::toBool(member(e, "VADCchannel")));
    if (t->isVadcChannel()) {
        // The same key also fills the plain input signal of kinds 1, 2 and 4 above; a VADC channel
        // gets it here whatever its kind.
        t->setVadcInputSignal(R::toInt(member(e, "inputSignal")));
        // A code without a signal is none: the converter never gets it.
        t->setVadcOutputSignal(VADCEnums::signalConfiguredTypeOf(R::toInt(member(e, "outputSignal"))));
    }
    // DefaultTemplate saves this flag for each channel right after reading, because its comparison
    // switches off channels whose sensor is missing and must start from the file's value each
    // time.
    t->setIoActive(R::toBool(member(e, "ioActive")));
    t->setColor(R::toText(member(e, "color")));
    t->setFormatType(R::toInt(member(e, "formatType")));
    return t;
}

// ---- what the others read ---------------------------------------------------------------------

TemplateChannel *HandleOpenTemplate::getTemplateChannel(int templateIndex) const
{
    // The index counts accepted records, not entries of the file: if the second of three entries
    // was damaged, index 1 gives the third. An index outside the list gives null.
    if (templateIndex < 0 || templateIndex >= m_openedChannels.size())
        return nullptr;
    return m_openedChannels.at(templateIndex).data();
}

// Assigns only the fields listed here and leaves the rest of the caller's structure as it was. The
// values are those of the last template read; after a start/stop template the parameters still
// come from an earlier one.
void HandleOpenTemplate::fillMethodSettings(MeasurementMethodSettings &s) const
{
    s.method = m_measurementMethod;
    s.storageInterval = m_storageInterval_us;
    s.storageTime = m_storageTime_us;
    s.useRingMemory = m_ringBuffer;
    s.recordMinMax = m_recordingMinMax;
    s.triggerEnable = m_trigger;
    s.autoRepeat = m_autoRepeat;
    s.pretriggerTime = qint64(m_pretriggerTime_us);
    s.triggerChannelName = m_triggerChannel;
    s.triggerLevel = m_triggerLevel;
    s.quantity = m_triggerQuantity;
    s.defaultUnitType = m_triggerDefaultUnitType;
    s.currentUnitType = m_triggerCurrentUnitType;
    // This is the custom unit text, not m_triggerUnitType, which holds the unit chosen for the
    // preview.
    s.unitName = m_triggerCustomUnitType;
    s.triggerSlope = m_triggerSlope;
}

// Only exact values have a text: 1800000000 gives "30 min", while 1800000001 or 0 gives "UNKNOWN".
// Nothing is rounded to the nearest entry.
QString HandleOpenTemplate::durationText(qint64 us)
{
    struct Entry
    {
        qint64 us;
        const char *text;
    };
    // The search does not depend on the order of the entries. Texts must stay Latin-1, as they are
    // converted with fromLatin1.
    static const Entry table[] = {
        {1LL, "1 us"},           {100LL, "100 us"},         {1000LL, "1 ms"},
        {5000LL, "5 ms"},        {10000LL, "10 ms"},        {100000LL, "100 ms"},
        {500000LL, "500 ms"},    {1000000LL, "1 s"},        {5000000LL, "5 s"},
        {10000000LL, "10 s"},    {30000000LL, "30 s"},      {60000000LL, "1 min"},
        {300000000LL, "5 min"},  {600000000LL, "10 min"},   {1800000000LL, "30 min"},
        {3600000000LL, "1 h"},   {43200000000LL, "12 h"},   {86400000000LL, "24 h"},
        {259200000000LL, "3 days"}, {604800000000LL, "7 days"},
    };
    for (const Entry &entry : table) {
        if (entry.us == us)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("UNKNOWN");
}

// ---- properties -------------------------------------------------------------------------------

void HandleOpenTemplate::setTemplateName(QString newTemplateName)
{
    m_templateName = newTemplateName;
    // Unlike the signals of the generated setters below, this one carries the new value, so the
    // setter is written out.
    emit signalTemplateNameInfoLine(m_templateName);
}

// Emits nothing itself; the change is announced through the quantity's name, whose setter signals
// even when the name stays the same.
void HandleOpenTemplate::setTemplateTriggerQuantity(int quantity)
{
    m_triggerQuantity = quantity;
    setTemplateTriggerChannelType(UnitManager::quantityName(quantity));
}

void HandleOpenTemplate::setTemplateTriggerSlope(MeasurementEnums::TriggerSlope slope)
{
    // Stored before the edge text is set, so a slot directly connected to the text's signal
    // already finds the new slope.
    m_triggerSlope = slope;
    setTemplateTriggerEdge(slope == MeasurementEnums::RISING_EDGE ? QStringLiteral("Rising")
                                                                  : QStringLiteral("Falling"));
    emit templateTriggerSlopeChanged();
}

// Every setter stores and announces, changed or not: opening the same template again refreshes
// the screens.
#define QOVII_OPEN_TEMPLATE_SETTER(Setter, Type, member, Signal) \
    void HandleOpenTemplate::Setter(Type value)                \
    {                                                          \
        member = value;                                        \
        emit Signal();                                         \
    }

// Setters that only store and signal are generated here; those that also derive another value,
// like the trigger quantity and slope, are written out above. The member is assigned before the
// signal, so a directly connected slot reads the new value.
QOVII_OPEN_TEMPLATE_SETTER(setTemplateMeasurementMethodQString, const QString &, m_methodText, templateMeasurementMethodQStringChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateCreationDate, const QString &, m_creationDate, templateCreationDateChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateStorageRate, const QString &, m_storageRate, templateStorageRateChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateStorageTime, const QString &, m_storageTime, templateStorageTimeChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateRingBuffer, bool, m_ringBuffer, templateRingBufferChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateAutoRepeat, bool, m_autoRepeat, templateAutoRepeatChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTrigger, bool, m_trigger, templateTriggerChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerLevel, float, m_triggerLevel, templateTriggerLevelChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerChannel, const QString &, m_triggerChannel, templateTriggerChannelChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerUnitType, const QString &, m_triggerUnitType, templateTriggerUnitTypeChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateComment, const QString &, m_comment, templateCommentChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplatePretriggerTime_us, quint64, m_pretriggerTime_us, templatePretriggerTime_usChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateRecordingMinMax, bool, m_recordingMinMax, templateRecordingMinMaxChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerEdge, const QString &, m_triggerEdge, templateTriggerEdgeChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerChannelType, const QString &, m_triggerChannelType, templateTriggerChannelTypeChanged)
QOVII_OPEN_TEMPLATE_SETTER(setTemplateTriggerChannelName, const QString &, m_triggerChannelName, templateTriggerChannelNameChanged)

#undef QOVII_OPEN_TEMPLATE_SETTER

} // namespace managers
