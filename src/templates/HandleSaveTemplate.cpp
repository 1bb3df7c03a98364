/*
 * Turns the present channel setup, method settings and comment into one JSON object and stores it,
 * as UTF-16 text, in a template file. The input comes through a set of replaceable functions, so
 * the saving code itself asks no manager for channels or settings. A save checks that the setup is
 * readable and the name valid, picks a folder (default, stick or internal), reserves a file name,
 * builds the object, writes it and then enters the file in the matching list. A name must
 * therefore be set before saving. One flag separates the default template, which replaces its file
 * and appears in no list, from user templates, which get a free name and a list entry.
 */
#include "templates/HandleSaveTemplate.h"

#include "Util/Common/FileUtils.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/VADCManager.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementSettings.h"
#include "platform/DevicePath.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/NameClaims.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"
#include "templates/TemplateChannel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace managers {

namespace {
// These are paths as the instrument sees them; every use goes through device() first.
const char *const kDefaultFolder = "/mnt/mntuser/config/DefaultTemplate";
const char *const kDefaultName = "DefaultTemplate";
const char *const kInternalFolder = "/mnt/mntuser/data/Templates";
const char *const kStickFolder = "/media/usb0p0/Templates";
const char *const kExtension = ".dwct";

// Folders are compared as text further down, so both sides of a comparison must have gone through
// this mapping.
QString device(const char *path)
{
    return platform::devicePath(QString::fromLatin1(path));
}

// Lower-case digits without padding: 255 becomes "0xff" and 0 becomes "0x0".
QString hex(uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}
} // namespace

HandleSaveTemplate::HandleSaveTemplate(QObject *parent)
    : QObject(parent)
    , m_sources(defaultSources())
{
}

HandleSaveTemplate::~HandleSaveTemplate() = default;

// Replaces the whole set at once. Members may be left empty: without ready every save is refused,
// without usbConnected templates go to internal storage, and the others fall back to empty or
// default values.
void HandleSaveTemplate::setSources(Sources sources)
{
    m_sources = std::move(sources);
}

HandleSaveTemplate::Sources HandleSaveTemplate::defaultSources()
{
    // Looked up at each call: the parent is set by the post-GUI step, after construction.
    const auto app = [this]() -> QtApplicationManager * {
        return parent() ? QtApplicationManager::fromObject(parent()) : nullptr;
    };
    // The lambdas build on each other by copy and hold only this, so they can be stored in
    // m_sources and still see a parent that is set later.
    const auto gui = [app]() -> GuiManager * { return app() ? app()->guiManager() : nullptr; };
    const auto sensors = [app]() -> SensorDeviceManager * {
        return app() ? app()->sensorDeviceManager() : nullptr;
    };
    Sources s;
    // Only the channel list and the measurement settings are required. The aux, converter and
    // calculation managers may be absent; their sources then return 0, an empty list or a default
    // setup.
    s.ready = [gui, sensors] {
        return sensors() && sensors()->channelsManager() && gui() && gui()->measurementHandling();
    };
    s.channels = [sensors] {
        ChannelsManager *list = sensors() ? sensors()->channelsManager() : nullptr;
        return list ? list->allChannels() : QVector<AbstractChannel *>();
    };
    s.methodSettings = [gui] {
        MeasurementSettings *settings = gui() ? gui()->measurementHandling() : nullptr;
        return settings ? settings->currentMethodSettings() : MeasurementMethodSettings();
    };
    s.auxInputSignal = [gui](int input) {
        AnalogAuxManager *aux = gui() ? gui()->analogAuxManager() : nullptr;
        if (!aux)
            return 0;
        // Input 0 is AUX1 and every other number AUX2; channelEntry passes 0 and 1.
        return input == 0 ? aux->AUX1InputSignal() : aux->AUX2InputSignal();
    };
    s.converterRecords = [gui] {
        VADCManager *vadc = gui() ? gui()->vadcManager() : nullptr;
        return vadc ? vadc->vadcChannelList() : QVector<VADCChannelDataItem>();
    };
    // Without a calculation manager the setup keeps its default values, so the caller needs no
    // null check.
    s.calcSetup = [sensors](const QString &name) {
        CalcSetup setup;
        CalculationChannelManager *calc = sensors() ? sensors()->calculationChannelManager() : nullptr;
        if (calc) {
            setup.formulaType = calc->formulaTypeByName(name);
            setup.factor = calc->factorByName(name);
            calc->inputItemsByName(name, setup.inputNames);
        }
        return setup;
    };
    s.usbConnected = [] { return UsbManager::getInstance()->usbConnected(); };
    return s;
}

// ---- names ------------------------------------------------------------------------------------

bool HandleSaveTemplate::isValidTemplateName(const QString &name)
{
    // The length counts UTF-16 units, so a character outside the basic plane counts twice. The two
    // dot names are refused because they mean the folder itself and its parent.
    if (name.isEmpty() || name.size() > kMaxNameLength || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return false;
    // The slash matters most: the name is joined to a folder path, and a slash in it would lead to
    // another folder.
    static const QString forbidden = QStringLiteral("/\\>|:&<*?\"");
    for (const QChar c : name) {
        // The category test also catches the control characters 0x80 to 0x9f, which the two number
        // tests before it let through.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || forbidden.contains(c))
            return false;
    }
    return true;
}

void HandleSaveTemplate::setSaveTemplateName(const QString &name)
{
    // Tested before the general check, which would refuse a long name too, so that this case gets
    // its own signal. In both refusals the previous name stays set.
    if (name.size() > kMaxNameLength) {
        emit lengthOfTemplateNameToLong();
        return;
    }
    if (!isValidTemplateName(name)) {
        emit signalPopUpMessage(QObject::tr("Ungültiger Vorlagenname"), Warning, false,
                                ModuleStorage, 4);
        return;
    }
    m_templateName = name;
    emit saveTemplateNameChanged();
}

void HandleSaveTemplate::setRecomandationTemplateName(const QString &name)
{
    m_recommendation = name;
    emit recomandationTemplateNameChanged();
}

QString HandleSaveTemplate::getTemplateName() { return QString(); }
void HandleSaveTemplate::setTemplateName(QString) {}
QString HandleSaveTemplate::getTemplatePath() { return m_templatePath; }
void HandleSaveTemplate::setTemplatePath(QString path) { m_templatePath = path; }
void HandleSaveTemplate::setTemplateAuthor(QString author) { m_author = author; }
QString HandleSaveTemplate::getTemplateAuthor() { return m_author; }
QString HandleSaveTemplate::getTemplateComment() { return m_comment; }

void HandleSaveTemplate::setTemplateComment(QString comment)
{
    m_comment = comment;
    emit templateCommentChanged();
}

void HandleSaveTemplate::getChannelsList(QVector<AbstractChannel *> channelList)
{
    // The pointers are borrowed, and handleSaveTemplate replaces this list with the one from
    // m_sources before it writes.
    if (m_channels != channelList)
        m_channels = channelList;
}

void HandleSaveTemplate::setTemplateNameRecomandation()
{
    // Only a proposal; the name used for saving does not change. The hours run from 00 to 23
    // because the format has no AM/PM part, so 14:07:09 ends in "140709".
    setRecomandationTemplateName(QStringLiteral("TMP_")
                                 + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_hhmmss")));
}

// ---- storage ----------------------------------------------------------------------------------

bool HandleSaveTemplate::checkTemplateCanBeSaved()
{
    // An early answer for the user. A connected stick skips the limit, yet
    // handleTemplateSaveLocation can still fall back to internal storage, so handleSaveTemplate
    // takes its place in the count again when it saves.
    if (m_sources.usbConnected && m_sources.usbConnected())
        return true;
    if (InternalStorageFileManger::getInstance()->getNumberOfTemplates() >= kMaxInternalTemplates) {
        emit signalPopUpMessage(QObject::tr("max. Anzahl Templates auf internem Speicher überschritten"),
                                Warning, false, ModuleStorage, 4);
        return false;
    }
    return true;
}

void HandleSaveTemplate::handleTemplateSaveLocation()
{
    // Decided before the stick is looked at: the default template stays on the instrument even
    // with a stick connected.
    if (m_isDefault) {
        m_templatePath = device(kDefaultFolder);
        return;
    }
    if (m_sources.usbConnected && m_sources.usbConnected()) {
        // A folder that fails the first check is made and must then pass the same check. If that
        // fails too, control falls through to the internal folder, so a bad stick does not stop
        // the save.
        const QString stick = device(kStickFolder);
        // A link on the stick leads elsewhere: the template then stays internal.
        if (storedfiles::isOwnFolder(stick)
            || (util::FileUtils::makeFolderDurably(QFile::encodeName(stick).toStdString()) && storedfiles::isOwnFolder(stick))) {
            m_templatePath = stick;
            return;
        }
    }
    m_templatePath = device(kInternalFolder);
}

void HandleSaveTemplate::addTemplateToList()
{
    // Goes by where the file was written, not by whether a stick is connected now, since that can
    // change during the save. Both sides are plain absolute paths compared as text.
    if (QFileInfo(m_savedFilePath).absolutePath() == QFileInfo(device(kStickFolder)).absoluteFilePath()) {
        UsbFileManager::getInstance()->addNewTemplate(m_savedFilePath);
        return;
    }
    InternalStorageFileManger::getInstance()->addNewTemplate(m_savedFilePath);
    emit signalPopUpMessage(QObject::tr("Vorlage gespeichert"), Information, false, ModuleStorage, 4);
}

// ---- the file ---------------------------------------------------------------------------------

QByteArray HandleSaveTemplate::encodeTemplate(const QJsonObject &json)
{
    // Written byte by byte: the file is little-endian whatever the machine, and Qt's UTF-16
    // codec would put a byte-order mark in front.
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Low byte first: "A" (0x0041) gives 41 00 and "ü" (0x00fc) gives fc 00. A character outside
    // the basic plane is two units here and takes four bytes.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool HandleSaveTemplate::writeTemplateInformation(QJsonObject &json)
{
    const MeasurementMethodSettings s = m_sources.methodSettings ? m_sources.methodSettings()
                                                                 : MeasurementMethodSettings();
    // Members without a value are still written, as empty strings, so they exist in every
    // template.
    json.insert(QStringLiteral("id"), QString());
    json.insert(QStringLiteral("author"), m_author);
    json.insert(QStringLiteral("measurementMethod"), s.method);
    json.insert(QStringLiteral("measurementMethodSettings"), QString());
    json.insert(QStringLiteral("created"),
                QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy, hh:mm")));
    // For every other method the member "measurementParameters" is absent, so a reader has to
    // allow for that.
    if (s.method == MeasurementEnums::DATALOGGER_MEASUREMENT) {
        QJsonObject p;
        p.insert(QStringLiteral("autoRepeat"), s.autoRepeat);
        p.insert(QStringLiteral("currentUnitType"), s.currentUnitType);
        p.insert(QStringLiteral("customUnitType"), s.unitName);
        p.insert(QStringLiteral("defaultUnitType"), s.defaultUnitType);
        p.insert(QStringLiteral("minMaxRecording"), s.recordMinMax);
        // The times are written as text, here and below. A JSON number read as a double is exact
        // only up to 2^53, while text keeps every digit.
        p.insert(QStringLiteral("pretriggerTime_us"), QString::number(s.pretriggerTime));
        p.insert(QStringLiteral("quantity"), s.quantity);
        p.insert(QStringLiteral("ringMemory"), s.useRingMemory);
        p.insert(QStringLiteral("storageInterval"), QString::number(s.storageInterval));
        p.insert(QStringLiteral("storageTime"), QString::number(s.storageTime));
        // The names shift by one between settings and file: the channel name goes to
        // "triggerChannel" and its description to "triggerChannelName". Changing one key without
        // the other would mix them up.
        p.insert(QStringLiteral("triggerChannel"), s.triggerChannelName);
        p.insert(QStringLiteral("triggerChannelName"), s.triggerChannelDescription);
        p.insert(QStringLiteral("triggerEnabled"), s.triggerEnable);
        // Widening adds digits but loses nothing: 0.1f is written as about 0.10000000149, and
        // narrowing it again gives the same float.
        p.insert(QStringLiteral("triggerLevel"), double(s.triggerLevel));
        p.insert(QStringLiteral("triggerSlope"), s.triggerSlope);
        json.insert(QStringLiteral("measurementParameters"), p);
    }
    m_measurementMethod = s.method;
    return true;
}

int HandleSaveTemplate::kindFromDescriptor(const QString &descriptor)
{
    return TemplateChannel::kindFromDescriptor(descriptor);
}

// Fills the entry of one channel over what earlier entries left in it: readers go by
// "descriptor" and "VADCchannel", and stored files carry the carried-over members.
QJsonObject HandleSaveTemplate::channelEntry(AbstractChannel *c, QJsonObject e) const
{
    // These members are emptied for each channel, so none of them can carry over a value from the
    // entry before.
    const QString empty;
    for (const char *key : {"CloudActive", "CloudInterval", "active", "cloudDataActive",
                            "decimalPlacesMax", "filterActive", "filterParameters", "filterType",
                            "maxAlarm", "maxAlarmSet", "maxWarn", "maxWarnSet", "minAlarm",
                            "minAlarmSet", "minWarn", "minWarnSet", "visible"})
        e.insert(QLatin1String(key), empty);
    // The channel's name is stored as "descriptor" and its description as "name". The name also
    // decides the kind in the switch below.
    const QString name = c->name();
    e.insert(QStringLiteral("color"), c->colour());
    e.insert(QStringLiteral("currentUnitType"), c->currentUnitType());
    e.insert(QStringLiteral("customUnit"), c->unitName());
    e.insert(QStringLiteral("decimalPlaces"), c->decimalPlaces());
    e.insert(QStringLiteral("defaultUnitType"), c->defaultUnitType());
    e.insert(QStringLiteral("descriptor"), name);
    e.insert(QStringLiteral("formatType"), int(c->formatType()));
    e.insert(QStringLiteral("ioActive"), c->isIoEnabled());
    e.insert(QStringLiteral("maxRange"), c->rangeMax());
    e.insert(QStringLiteral("minRange"), c->rangeMin());
    e.insert(QStringLiteral("name"), c->description());
    e.insert(QStringLiteral("quantity"), c->quantity());

    const QString none = QStringLiteral("-");
    // Shared ending for channels without a serial number. It writes into the entry by reference
    // and clears the converter mark, which the block after the switch may set again.
    const auto plain = [&e, &none] {
        e.insert(QStringLiteral("VADCchannel"), false);
        e.insert(QStringLiteral("serialNumber"), none);
        e.insert(QStringLiteral("productCode"), none);
    };
    switch (kindFromDescriptor(name)) {
    case 0: {
        // The sensor may be null; product code and vendor are then both written as "0x0".
        const SensorDevice *sensor = c->sensorDevice();
        e.insert(QStringLiteral("VADCchannel"), false);
        e.insert(QStringLiteral("serialNumber"), c->serialLabel());
        e.insert(QStringLiteral("productCode"), hex(sensor ? sensor->productCode() : 0));
        e.insert(QStringLiteral("vendorId"), hex(sensor ? sensor->vendorId() : 0));
        break;
    }
    case 1:
    case 2: {
        // Stays an empty string if the source is missing or the name is neither AUX-1 nor AUX-2.
        QJsonValue signal = empty;
        if (m_sources.auxInputSignal && name == QLatin1String("AUX-1"))
            signal = m_sources.auxInputSignal(0);
        else if (m_sources.auxInputSignal && name == QLatin1String("AUX-2"))
            signal = m_sources.auxInputSignal(1);
        e.insert(QStringLiteral("inputSignal"), signal);
        plain();
        break;
    }
    case 3: {
        const CalcSetup setup = m_sources.calcSetup ? m_sources.calcSetup(name) : CalcSetup();
        // Members count from 1: inputs A and B become "channel1" and "channel2".
        for (int i = 0; i < setup.inputNames.size(); ++i)
            e.insert(QStringLiteral("channel") + QString::number(i + 1), setup.inputNames.at(i));
        if (setup.formulaType == 5)
            e.insert(QStringLiteral("multiplicityFactor"), setup.factor);
        e.insert(QStringLiteral("formula"), setup.formulaType);
        plain();
        break;
    }
    case 4:
        e.insert(QStringLiteral("serialNumber"), none);
        e.insert(QStringLiteral("productCode"), none);
        // Filled in below when a converter record matches this channel.
        e.insert(QStringLiteral("inputSignal"), empty);
        break;
    default:
        plain();
        break;
    }

    // Must come after the switch, because plain() writes false and would undo the mark. It applies
    // to any kind of channel, and the first record whose id matches the channel wins.
    if (c->isVadcChannel() && m_sources.converterRecords) {
        for (const VADCChannelDataItem &record : m_sources.converterRecords()) {
            if (record.channelId == c->uuid()) {
                e.insert(QStringLiteral("VADCchannel"), true);
                e.insert(QStringLiteral("inputSignal"), record.signalInput);
                e.insert(QStringLiteral("outputSignal"), record.signalConfigured);
                break;
            }
        }
    }
    return e;
}

bool HandleSaveTemplate::writeDataInFile(QJsonObject &json)
{
    QJsonArray order;
    QJsonArray settings;
    QJsonObject entry;
    // Null channels are skipped in both arrays, which keeps them equally long.
    for (AbstractChannel *c : qAsConst(m_channels)) {
        if (!c)
            continue;
        // Each entry starts as a copy of the one before. A member that a kind does not set
        // therefore remains: the "vendorId" of a sensor is still found in an AUX entry that
        // follows it.
        entry = channelEntry(c, entry);
        settings.append(entry);
        order.append(QStringLiteral("Channel Identifier"));
    }
    json.insert(QStringLiteral("channelOrder"), order);
    json.insert(QStringLiteral("channelSettings"), settings);
    json.insert(QStringLiteral("comment"), m_comment);
    return true;
}

bool HandleSaveTemplate::handleSaveTemplate()
{
    // Before the post-GUI step the setup cannot be read: an empty file would replace a good
    // default template.
    if (!m_sources.ready || !m_sources.ready())
        return false;
    if (!isValidTemplateName(m_templateName))
        return false;
    // Fetched anew for each save, so the borrowed pointers are those of the present channels.
    m_channels = m_sources.channels ? m_sources.channels() : QVector<AbstractChannel *>();
    handleTemplateSaveLocation();

    QString path = m_templatePath + QLatin1Char('/') + m_templateName + QLatin1String(kExtension);
    // The default template is replaced as a whole, never numbered: the start-up reads only
    // this name. A user template never overwrites another: it takes the first name of the
    // numbered ones that no file has and no writer (the PC's upload, the move) holds, and holds
    // it until it is written.
    NameClaims::Claim claim;
    // The claim is declared outside this block so that it lasts through the write and the list
    // entry. Inside the block it would end before the file exists.
    if (!m_isDefault) {
        const QString folder = m_templatePath;
        const QString name = m_templateName;
        // Number 0 is the plain name: "Motor" gives Motor.dwct, then Motor(1).dwct, Motor(2).dwct
        // and so on.
        const auto candidate = [&folder, &name](int n) {
            const QString numbered = n == 0 ? name : name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
            return folder + QLatin1Char('/') + numbered + QLatin1String(kExtension);
        };
        // Also puts the chosen file name into path. Without a claim nothing has been written, and
        // the save ends here.
        claim = NameClaims::claimFree(NameClaims::Writer::Save, candidate, NameClaims::nameOnDisk, kMaxNumbered, &path);
        if (!claim)
            return false;
        // Its place in internal storage is taken with its name, in one step with the count.
        if (folder == device(kInternalFolder) && !InternalRoom::take(claim, AbstractFileManager::TemplateFile)) {
            // The same message as in checkTemplateCanBeSaved, since the storage can have filled up
            // after that check.
            emit signalPopUpMessage(QObject::tr("max. Anzahl Templates auf internem Speicher überschritten"),
                                    Warning, false, ModuleStorage, 4);
            return false;
        }
        // The shown name follows the numbered file. completeBaseName cuts only the last suffix, so
        // "Test 1.5(1).dwct" gives "Test 1.5(1)", where baseName would stop at "Test 1".
        if (path != candidate(0))
            setSaveTemplateName(QFileInfo(path).completeBaseName());
    }
    // addTemplateToList reads this path to pick the list.
    m_savedFilePath = path;

    QJsonObject json;
    // The two calls insert different members, and QJsonObject sorts by key, so their order does
    // not affect the file.
    writeTemplateInformation(json);
    writeDataInFile(json);
    const QByteArray bytes = encodeTemplate(json);
    // Through a temporary file in the same folder, flushed to disk and renamed: a failed write
    // leaves no partial file and the old default template in place.
    if (!util::FileUtils::writeFile(path.toStdString(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                    size_t(bytes.size())))
        return false;

    // The comment belongs to one template. It is cleared only after a successful write, so a
    // failed save can be repeated with it.
    setTemplateComment(QString());
    if (!m_isDefault)
        addTemplateToList();
    return true;
}

bool HandleSaveTemplate::prepareDefaultTemplateFile()
{
    // The old file is kept until the new one is complete: it is replaced by the rename.
    return util::FileUtils::makeFolderDurably(QFile::encodeName(device(kDefaultFolder)).toStdString());
}

bool HandleSaveTemplate::saveDefaultTemplate(bool isDefault)
{
    // Must be set before handleSaveTemplate, which uses it to choose the folder and to skip both
    // name claim and list entry. With false, the same name is saved as an ordinary, numbered user
    // template.
    m_isDefault = isDefault;
    setSaveTemplateName(QString::fromLatin1(kDefaultName));
    if (!m_sources.ready || !m_sources.ready())
        return false;
    // Only makes the folder; whether the template was saved is decided by the result of
    // handleSaveTemplate.
    prepareDefaultTemplateFile();
    const bool saved = handleSaveTemplate();
    // A later user save goes to the template folders again.
    m_isDefault = false;
    return saved;
}

} // namespace managers
