/*
 * Keeps the device's settings and identity texts in one JSON file and serves them from a cache in
 * memory. init() has to run first: it makes sure a working file exists, fills the cache and passes
 * the identity texts to DeviceInformationHandle. A setter reads the file again, changes one key,
 * replaces the file atomically and reloads the cache; a getter looks only at the cache and gives a
 * fallback when the key is missing. One recursive mutex guards file and cache, which lets the
 * methods nest; change signals go out after it is released. Setters store text, but the
 * conversions also accept JSON numbers and booleans.
 */
#include "device/PersistentSettings.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/FirmwareVersion.h"
#include "device/DeviceInformationHandle.h"
#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace managers {

namespace {

const char kFactoryFile[] = "/opt/QOVII_Linux_App/bin/PersistentSettings.json";
const char kWorkingFile[] = "/mnt/mntuser/config/PersistentSettings.json";
const char kConfigDir[] = "/mnt/mntuser/config";
// Shared by the writer and by the removal of stale files at start; both must use the same text, or
// leftovers are not recognised.
const char kTemporaryInfix[] = ".tmp-";
const char kBrokenSuffix[] = ".broken";
// Read and write for the owner only; applied to new files, to broken copies and to an existing
// working file at start.
const mode_t kFileMode = 0600;

using Lock = std::lock_guard<std::recursive_mutex>;

// The stored form of a flag; toBool() reads it back.
QString encodeFlag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString toText(const QVariant &value)
{
    return value.toString();
}

// Text has to be a whole integer: "12" gives 12, while "12.5" or "abc" gives 0. A JSON number goes
// through QVariant's own conversion instead.
int toInt(const QVariant &value)
{
    if (value.type() == QVariant::String) {
        bool ok = false;
        const int result = value.toString().toInt(&ok);
        return ok ? result : 0;
    }
    return value.toInt();
}

// Same rules as toInt(), for values beyond 32 bits such as the default maximum duration.
qint64 toInt64(const QVariant &value)
{
    if (value.type() == QVariant::String) {
        bool ok = false;
        const qint64 result = value.toString().toLongLong(&ok);
        return ok ? result : 0;
    }
    return value.toLongLong();
}

// For text, only an empty string, "0" and "false" in any case count as false. Everything else is
// true, including "no" or "00".
bool toBool(const QVariant &value)
{
    if (value.type() == QVariant::String) {
        const QString text = value.toString();
        return !(text.isEmpty() || text == QLatin1String("0")
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    return value.toBool();
}

double toDouble(const QVariant &value)
{
    if (value.type() == QVariant::String) {
        bool ok = false;
        const double result = value.toString().toDouble(&ok);
        return ok ? result : 0.0;
    }
    return value.toDouble();
}

// Continues after partial writes: of 5000 bytes, a write that takes 4096 leaves 904 for the next
// round. An interrupted call is repeated; any other error ends with false, and part of the data
// may then already be in the file.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = util::FileCalls::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A reader sees either the old or the new file, never a torn one: the document goes to a
// temporary file beside the target, is synced and then renamed over it.
bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    // mkostemp() replaces the six X in this buffer, so afterwards it holds the real file name. The
    // file lies in the target's folder because a rename is atomic only within one file system.
    QByteArray temporary = QFile::encodeName(path + QLatin1String(kTemporaryInfix)) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The steps stop at the first failure. The data is synced before the rename, so the new name
    // never refers to content that has not reached the disk.
    bool ok = ::fchmod(fd, kFileMode) == 0 && writeAll(fd, data) && util::FileUtils::syncFile(fd);
    // close() stands first in the expression so that the descriptor is closed even when an earlier
    // step failed; its own error counts as a failed write.
    ok = util::FileCalls::close(fd) == 0 && ok;
    if (ok)
        ok = util::FileUtils::renameDurably(temporary.toStdString(), QFile::encodeName(path).toStdString());
    if (!ok) {
        // Also reached when the rename failed; the target then still has its old content.
        util::FileCalls::unlink(AT_FDCWD, temporary.toStdString());
        return false;
    }
    return true;
}

// Links a key of the "DeviceInfo" group to the setter that receives its text. The label is passed
// on instead when the file lacks the key.
struct IdentityKey
{
    const char *key;
    const char *label;
    void (DeviceInformationHandle::*setter)(const QString &);
};

// initDeviceInformation() walks this table twice and matches texts to setters by position. Key and
// label may differ: a missing "HwVersion" shows as "HW Version".
const IdentityKey kIdentityKeys[] = {
    { "Product Name", "Product Name", &DeviceInformationHandle::setDeviceInformation_ProductName },
    { "Serial", "Serial", &DeviceInformationHandle::setDeviceInformation_Serial },
    { "Manufacturer", "Manufacturer", &DeviceInformationHandle::setDeviceInformation_Manufacturer },
    { "Production Date", "Production Date",
        &DeviceInformationHandle::setDeviceInformation_ProductionDate },
    { "FCC", "FCC", &DeviceInformationHandle::setDeviceInformation_FCC },
    { "ZYV", "ZYV", &DeviceInformationHandle::setDeviceInformation_ZYV },
    { "OrderDesignation", "Order Designation",
        &DeviceInformationHandle::setDeviceInformation_OrderDesignation },
    { "OrderDesignationAddText", "OrderDesignation_AditionalText",
        &DeviceInformationHandle::setDeviceInformation_OrderDesignation_AditionalText },
    { "Calibration Date", "CalibrationDate",
        &DeviceInformationHandle::setDeviceInformation_CalibrationDate },
    { "Next Calibration Date", "Next Calibration Date",
        &DeviceInformationHandle::setDeviceInformation_NextCalibrationDate },
    { "Fw Version", "Fw Version", &DeviceInformationHandle::setDeviceInformation_FwVersion },
    { "HwVersion", "HW Version", &DeviceInformationHandle::setDeviceInformation_HwVersion },
    { "Tester", "Tester", &DeviceInformationHandle::setDeviceInformation_Tester },
};

// The channel type selects the row and the parameter index the column, with every index other than
// 0 and 1 taken as the third column. So (3, 1) gives "FREMD1_I_Param2" and (0, 7) gives
// "ODUParam2"; type 5 gives null. The numbering in the first row starts at 0, in the others at 1.
const char *conditioningKey(int channelType, int paramIndex)
{
    static const char *const keys[5][3] = {
        { "ODUParam0", "ODUParam1", "ODUParam2" },
        { "FREMD1_U_Param1", "FREMD1_U_Param2", "FREMD1_U_Param3" },
        { "FREMD2_U_Param1", "FREMD2_U_Param2", "FREMD2_U_Param3" },
        { "FREMD1_I_Param1", "FREMD1_I_Param2", "FREMD1_I_Param3" },
        { "FREMD2_I_Param1", "FREMD2_I_Param2", "FREMD2_I_Param3" },
    };
    if (channelType < 0 || channelType > 4)
        return nullptr;
    return keys[channelType][paramIndex == 0 ? 0 : paramIndex == 1 ? 1 : 2];
}

} // namespace

// Only notes the paths. Until init() or a successful store has filled the cache, the getters
// return their fallbacks.
PersistentSettings::PersistentSettings(QObject *parent)
    : QObject(parent),
      m_factoryFilePath(QLatin1String(kFactoryFile)),
      m_settingsFilePath(QLatin1String(kWorkingFile))
{ }

// Resolved on each call, so a new name set by writeDefaultSettingsFile() applies from the next
// access on.
QString PersistentSettings::workingFile() const
{
    return platform::devicePath(m_settingsFilePath);
}

QString PersistentSettings::factoryFile() const
{
    return platform::devicePath(m_factoryFilePath);
}

// Tells a file that cannot be opened, which includes a missing one, from one whose content is no
// JSON object. Callers treat them differently: a broken file may be replaced, an unreadable one is
// left alone. Unless the result is Ok, *top is an empty object.
PersistentSettings::ReadResult PersistentSettings::readDocument(
    const QString &path, QJsonObject *top) const
{
    *top = QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ReadResult::Unreadable;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file ends here as well, and so does valid JSON whose outermost value is an array.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ReadResult::Broken;
    *top = document.object();
    return ReadResult::Ok;
}

void PersistentSettings::keepBrokenFileAside()
{
    // Keep every broken copy: the user's settings may still be recoverable from it.
    const QString path = workingFile();
    for (int n = 0; n < 1000; ++n) {
        // Tries PersistentSettings.json.broken first, then .broken.1, .broken.2 and so on up to
        // .broken.999.
        const QString aside = path + QLatin1String(kBrokenSuffix)
                              + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n));
        // The rename refuses to replace an existing file, so an earlier broken copy is not lost.
        const int error = util::FileUtils::renameNoReplace(QFile::encodeName(path).toStdString(),
                                                           QFile::encodeName(aside).toStdString());
        if (error == 0)
            ::chmod(QFile::encodeName(aside).constData(), kFileMode);
        // Only a name already taken leads to another try. Success ends the loop here, and so does
        // any other error, which leaves the file in place; callers find that out by checking
        // whether it still exists.
        if (error != EEXIST)
            return;
    }
}

// Supplies the document a setter is about to change. An unreadable or missing file gives false, so
// the setter writes nothing. A broken one is moved aside and the factory document, or an empty
// one, takes its place as the starting point.
bool PersistentSettings::readWorkingDocumentForChange(QJsonObject *top)
{
    switch (readDocument(workingFile(), top)) {
    case ReadResult::Ok:
        return true;
    case ReadResult::Unreadable:
        return false;
    case ReadResult::Broken:
        break;
    }
    keepBrokenFileAside();
    if (QFileInfo::exists(workingFile()))
        return false; // could not be moved: never write over it
    // Only the document in memory starts over here; the caller's write creates the new working
    // file.
    if (readDocument(factoryFile(), top) != ReadResult::Ok)
        *top = QJsonObject();
    return true;
}

bool PersistentSettings::writeWorkingDocument(const QJsonObject &top)
{
    return writeFileAtomically(workingFile(), QJsonDocument(top).toJson(QJsonDocument::Indented));
}

// Runs in init() under the mutex and before this object writes anything, so none of its own writes
// is in progress.
void PersistentSettings::removeStaleTemporaryFiles()
{
    // Left behind when the program died in the middle of a write.
    const QFileInfo working(workingFile());
    // Matches names that begin with "PersistentSettings.json.tmp-"; the working file itself and
    // the .broken copies do not match.
    const std::string prefix = QFile::encodeName(working.fileName() + QLatin1String(kTemporaryInfix)).toStdString();
    util::FileUtils::removeFiles(QFile::encodeName(working.absolutePath()).toStdString(),
        [&prefix](const std::string &name) { return name.compare(0, prefix.size(), prefix) == 0; });
}

void PersistentSettings::init()
{
    {
        // The scope ends before initDeviceInformation(), so the mutex is not held while that
        // method calls the identity object's setters and emits a signal.
        Lock lock(m_mutex);
        removeStaleTemporaryFiles();
        if (settingsFileExists()) {
            QJsonObject top;
            // Only broken content is replaced. A file that merely cannot be opened stays as it is.
            if (readDocument(workingFile(), &top) == ReadResult::Broken) {
                keepBrokenFileAside();
                m_brokenFileReplaced = true;
                // The copy also reports false when the broken file could not be moved away. The
                // second test then prevents the empty document from overwriting it.
                if (!copyDefaultSettingsFile() && !settingsFileExists())
                    writeWorkingDocument(QJsonObject());
            }
            // Older versions created the file readable by everyone; it holds the pass phrase.
            ::chmod(QFile::encodeName(workingFile()).constData(), kFileMode);
        } else if (!copyDefaultSettingsFile()) {
            // Without a factory copy the store starts from an empty document (every getter
            // gives its fallback), so that the user's changes are still kept.
            if (settingsFileExists() || !writeWorkingDocument(QJsonObject()))
                return;
        }
        // Reached once a working file is there; if none could be created, init() has already
        // returned without touching the identity texts.
        load();
    }
    initDeviceInformation();
}

// Takes the mutex itself; init() calls it with the mutex already held, which works because the
// mutex is recursive.
bool PersistentSettings::settingsFileExists() const
{
    Lock lock(m_mutex);
    return QFileInfo::exists(workingFile());
}

// Creates the working file from the factory file and reports whether it did. An existing working
// file is left untouched and gives false, so callers have to check for its existence to tell this
// from a failed copy.
bool PersistentSettings::copyDefaultSettingsFile()
{
    Lock lock(m_mutex);
    // Only the one folder: without the user partition mounted there is nothing to create.
    const std::string config = platform::devicePath(std::string(kConfigDir));
    if (util::FileUtils::isDirectory(util::FileUtils::parentPath(config)))
        util::FileUtils::makeFolderDurably(config);
    if (QFileInfo::exists(workingFile()))
        return false;
    QFile factory(factoryFile());
    if (!factory.open(QIODevice::ReadOnly))
        return false;
    // Copied byte for byte without parsing. The error check keeps a partly read factory file from
    // becoming the working file.
    const QByteArray content = factory.readAll();
    if (factory.error() != QFileDevice::NoError)
        return false;
    return writeFileAtomically(workingFile(), content);
}

// Replaces the whole cache with the file's content. If the file cannot be opened, the old cache
// stays; if its content is broken, the cache becomes empty and the getters give their fallbacks.
void PersistentSettings::load()
{
    Lock lock(m_mutex);
    QJsonObject top;
    if (readDocument(workingFile(), &top) == ReadResult::Unreadable)
        return;
    m_cache = top.toVariantMap();
}

// Passes the identity texts to DeviceInformationHandle and records the running program's version.
// The result tells whether the cache held anything on entry, not whether the version could be
// stored.
bool PersistentSettings::initDeviceInformation()
{
    bool result = false;
    bool push = false;
    QStringList texts;
    {
        // The texts are collected under the mutex and passed on after it is released, so the
        // setters run without it.
        Lock lock(m_mutex);
        result = !m_cache.isEmpty();
        const auto group = m_cache.constFind(QStringLiteral("DeviceInfo"));
        // Without a "DeviceInfo" group no text is passed on, not even a label; only the version
        // below is set.
        if (result && group != m_cache.constEnd()) {
            push = true;
            const QVariantMap keys = group->toMap();
            for (const IdentityKey &item : kIdentityKeys) {
                const auto it = keys.constFind(QLatin1String(item.key));
                // One text per table entry, found or not, so that the positions stay in step with
                // the table. A key stored with empty text passes on the empty text, not the label.
                texts << (it != keys.constEnd() ? toText(*it) : QString::fromLatin1(item.label));
            }
        }
    }
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    if (push) {
        // The member pointer is taken out of the table first: GCC 12's -fsanitize=undefined
        // miscompiles a call through an indexed table entry (wrong index, wild read).
        for (int i = 0; i < texts.size(); ++i) {
            const auto setter = kIdentityKeys[i].setter;
            (info->*setter)(texts.at(i));
        }
    }
    // The version shown is always the running program's, even when the file cannot take it.
    const QString version = QString::fromLatin1(FIRMWARE_VERSION);
    // Rewrites the file at each start and reloads the cache, so the getter also gives the running
    // version. A version stored earlier is overwritten.
    const bool stored
        = storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Fw Version"), version);
    info->setDeviceInformation_FwVersion(version);
    if (stored)
        emit DeviceInfo_FwVersionChanged();
    return result;
}

// Changes one key and keeps the rest of the document, since it starts from the file and not from
// the cache. The file stays the same if it cannot be read or replaced. The cache is not updated
// here; storeSetting() adds that step.
bool PersistentSettings::setValue(const QString &group, const QString &key, const QString &value)
{
    Lock lock(m_mutex);
    QJsonObject top;
    if (!readWorkingDocumentForChange(&top))
        return false;
    // A missing group, or one whose value is not an object, gives an empty object here, so the
    // group is created or replaced.
    QJsonObject members = top.value(group).toObject();
    members.insert(key, value);
    top.insert(group, members);
    return writeWorkingDocument(top);
}

// Like setValue(), but for a key outside the groups. An existing value under that name is replaced
// whatever its type, and the cache keeps its old content until the next load().
bool PersistentSettings::setTopLevelValue(const QString &key, const QString &value)
{
    Lock lock(m_mutex);
    QJsonObject top;
    if (!readWorkingDocumentForChange(&top))
        return false;
    top.insert(key, value);
    return writeWorkingDocument(top);
}

// Reads the file itself and bypasses the cache. Only text counts: a missing key, the number 4 or
// the boolean true all give a null string, whereas the cached getters convert such values.
QString PersistentSettings::readValueFromFile(const QString &group, const QString &key) const
{
    Lock lock(m_mutex);
    QJsonObject top;
    if (readDocument(workingFile(), &top) != ReadResult::Ok)
        return QString();
    const QJsonValue value = top.value(group).toObject().value(key);
    return value.isString() ? value.toString() : QString();
}

// Top-level counterpart of readValueFromFile(), with the same rule that only text is returned.
QString PersistentSettings::readTopLevelValueFromFile(const QString &name) const
{
    Lock lock(m_mutex);
    QJsonObject top;
    if (readDocument(workingFile(), &top) != ReadResult::Ok)
        return QString();
    const QJsonValue value = top.value(name);
    return value.isString() ? value.toString() : QString();
}

// Switches the store to another file in the config folder and fills it with fixed defaults if it
// does not exist. The cache is not reloaded, so getters serve the previous content until load()
// runs.
void PersistentSettings::writeDefaultSettingsFile(const QString &fileName)
{
    Lock lock(m_mutex);
    // The switch happens before the check for an existing file, so it holds even when nothing is
    // written.
    m_settingsFilePath = QLatin1String(kConfigDir) + QLatin1Char('/') + fileName;
    const QString path = workingFile();
    if (QFile(path).open(QIODevice::ReadOnly) || QFileInfo::exists(path))
        return; // an existing file is never overwritten

    QJsonObject deviceInfo;
    deviceInfo.insert(QStringLiteral("Product Name"), QStringLiteral("QOV"));
    deviceInfo.insert(QStringLiteral("Serial"), QStringLiteral("123"));
    deviceInfo.insert(QStringLiteral("Manufacturer"), QStringLiteral("Velmor"));
    deviceInfo.insert(QStringLiteral("Production Date"), QStringLiteral("07.07.2023"));
    deviceInfo.insert(QStringLiteral("FCC"), QStringLiteral("FCC"));
    deviceInfo.insert(QStringLiteral("ZYV"), QStringLiteral("ZYV"));
    deviceInfo.insert(QStringLiteral("OrderDesignation"), QStringLiteral("OrderDesignation"));
    deviceInfo.insert(
        QStringLiteral("OrderDesignationAddText"), QStringLiteral("OrderDesignationAditional"));
    deviceInfo.insert(QStringLiteral("Calibration Date"), QStringLiteral("Calib Date"));
    deviceInfo.insert(QStringLiteral("Next Calibration Date"), QStringLiteral("Next Calib Date"));
    deviceInfo.insert(QStringLiteral("Fw Version"), QStringLiteral("V1"));
    deviceInfo.insert(QStringLiteral("HwVersion"), QStringLiteral("V1"));
    deviceInfo.insert(QStringLiteral("Tester"), QStringLiteral("Ruvo"));
    deviceInfo.insert(QStringLiteral("LanguageOption"), QStringLiteral("1"));
    QJsonObject wlan;
    // A JSON boolean here, while setWLAN_enabled() later stores "0" or "1"; toBool() understands
    // both.
    wlan.insert(QStringLiteral("Available"), false);
    wlan.insert(QStringLiteral("Name"), QString());
    wlan.insert(QStringLiteral("Password"), QString());
    QJsonObject top;
    top.insert(QStringLiteral("DeviceInfo"), deviceInfo);
    top.insert(QStringLiteral("WLAN"), wlan);
    writeWorkingDocument(top);
}

// The path behind the typed setters: writes the file, then reloads the cache, both under one lock
// so that no other thread gets in between. False means the file was not changed, and the cache is
// then left alone too. An equal value is not detected; it is written again.
bool PersistentSettings::storeSetting(const QString &group, const QString &key, const QString &text)
{
    Lock lock(m_mutex);
    if (!setValue(group, key, text))
        return false;
    load();
    return true;
}

// Unlike the plain setters, skips the write when the stored flag already has this value. False
// therefore means either "unchanged" or "not stored", and in both cases no signal follows.
bool PersistentSettings::storeIdleTimeOption(bool enabled)
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant stored = cached(
        QStringLiteral("IdleTimePowerOff"), QStringLiteral("IdleTimePowerOff_Option"), &found);
    // A missing key counts as a change: storing false then writes "0", although the getter would
    // have answered false anyway.
    if (found && toBool(stored) == enabled)
        return false;
    return storeSetting(QStringLiteral("IdleTimePowerOff"),
        QStringLiteral("IdleTimePowerOff_Option"), encodeFlag(enabled));
}

void PersistentSettings::setIdleTimePowerOff_Option(bool value)
{
    if (storeIdleTimeOption(value))
        emit idleTimePowerOffOptionChanged(value);
}

// Stores the flag like the setter above, but without telling the observers.
void PersistentSettings::setIdleTimePowerOff_OptionQuiet(bool value)
{
    storeIdleTimeOption(value);
}

// Stores one conditioning parameter as text and announces it. If storing fails, the result is
// false and there is no signal.
bool PersistentSettings::setActiveConditioningParam(int channelType, int paramIndex, int paramValue)
{
    {
        Lock lock(m_mutex);
        // A channel type outside 0 to 4 has no key: nothing is stored, but the signal still goes
        // out and the result is true.
        if (const char *key = conditioningKey(channelType, paramIndex)) {
            if (!storeSetting(QStringLiteral("ADCActiveConditioning"), QLatin1String(key),
                    QString::number(paramValue)))
                return false;
        }
        load();
    }
    // Emitted after the mutex is released, so a slot may wait for another thread that uses the
    // settings. The signal carries the arguments as given, not the key they were mapped to.
    emit activeConditioningParamChanged(channelType, paramIndex, paramValue);
    return true;
}

// Called with the mutex held.
QVariant PersistentSettings::cached(const QString &group, const QString &key, bool *found) const
{
    *found = false;
    // The found flag separates a missing key from one stored with an empty or null value; only a
    // missing one leads to the caller's fallback.
    const auto members = m_cache.constFind(group);
    if (members == m_cache.constEnd())
        return QVariant();
    // A group that is not an object becomes an empty map, so its keys count as missing.
    const QVariantMap map = members->toMap();
    const auto value = map.constFind(key);
    if (value == map.constEnd())
        return QVariant();
    *found = true;
    return *value;
}

// Getters convert under the mutex and hand out texts that share no data with the cache, so a
// reload on another thread never releases memory that a caller still holds a reference to.
QString PersistentSettings::readText(
    const QString &group, const QString &key, const QString &fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    if (!found)
        return fallback;
    const QString text = toText(value);
    // Building the string from pointer and length copies the characters, whereas returning text
    // itself would share them with the cache. A null text stays null.
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

// The fallback stands only for a missing key. Text that is no integer gives 0 instead: with "abc"
// stored for the language option the result is 0, not the fallback 1.
int PersistentSettings::readInt(const QString &group, const QString &key, int fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    return found ? toInt(value) : fallback;
}

// Follows the fallback rule of readInt(), with a 64-bit range.
qint64 PersistentSettings::readInt64(
    const QString &group, const QString &key, qint64 fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    return found ? toInt64(value) : fallback;
}

// The fallback applies only when the key is missing. A flag stored as empty text is false, even
// where the fallback is true.
bool PersistentSettings::readBool(const QString &group, const QString &key, bool fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    return found ? toBool(value) : fallback;
}

// A stored text that is no number gives 0.0, and only a missing key gives the fallback.
double PersistentSettings::readDouble(
    const QString &group, const QString &key, double fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    return found ? toDouble(value) : fallback;
}

// Drops the fraction towards zero: "4.9" gives 4 and "-4.9" gives -4, where readInt() would give 0
// for both. Values outside the int range, such as "3000000000", as well as infinity and NaN, give
// 0.
int PersistentSettings::readTruncated(const QString &group, const QString &key, int fallback) const
{
    Lock lock(m_mutex);
    bool found = false;
    const QVariant value = cached(group, key, &found);
    if (!found)
        return fallback;
    const double number = std::trunc(toDouble(value));
    // Checked before the cast, because converting a double that does not fit into int is undefined
    // behaviour in C++.
    if (!std::isfinite(number) || number > 2147483647.0 || number < -2147483648.0)
        return 0;
    return int(number);
}

// Typed accessors, one pair per key.

QString PersistentSettings::DeviceInfo_ProductName() const
{
    // A null string stands for "not in the file"; the table's labels play no part in the getters.
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Product Name"), QString());
}

// The identity setters share this order: file and cache first, then DeviceInformationHandle, then
// the signal. If storing fails, the other two steps are left out, so the identity shown never runs
// ahead of the file.
void PersistentSettings::setDeviceInfo_ProductName(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Product Name"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_ProductName(value);
    emit DeviceInfo_ProductNameChanged();
}

QString PersistentSettings::DeviceInfo_Serial() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Serial"), QString());
}

// The handle is updated before the signal, so a slot that reads from either object gets the new
// serial.
void PersistentSettings::setDeviceInfo_Serial(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Serial"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_Serial(value);
    emit DeviceInfo_SerialChanged();
}

QString PersistentSettings::DeviceInfo_Manufacturer() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Manufacturer"), QString());
}

// Setting the same text again still rewrites the file and emits the signal.
void PersistentSettings::setDeviceInfo_Manufacturer(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Manufacturer"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_Manufacturer(value);
    emit DeviceInfo_ManufacturerChanged();
}

QString PersistentSettings::DeviceInfo_ProductionDate() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Production Date"), QString());
}

// The date is free text: it is neither parsed nor checked here.
void PersistentSettings::setDeviceInfo_ProductionDate(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Production Date"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_ProductionDate(value);
    emit DeviceInfo_ProductionDateChanged();
}

// Like the other identity getters, answers from the cache, so an edit made to the file from
// outside shows only after the next load.
QString PersistentSettings::DeviceInfo_FCC() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("FCC"), QString());
}

void PersistentSettings::setDeviceInfo_FCC(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("FCC"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_FCC(value);
    emit DeviceInfo_FCCChanged();
}

QString PersistentSettings::DeviceInfo_ZYV() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("ZYV"), QString());
}

// Runs without the mutex after storeSetting() has returned, so slots are called with no lock of
// this class held.
void PersistentSettings::setDeviceInfo_ZYV(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("ZYV"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_ZYV(value);
    emit DeviceInfo_ZYVChanged();
}

QString PersistentSettings::DeviceInfo_OrderDesignation() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("OrderDesignation"), QString());
}

// Concerns the designation alone; the additional text has its own key and its own signal.
void PersistentSettings::setDeviceInfo_OrderDesignation(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("OrderDesignation"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_OrderDesignation(value);
    emit DeviceInfo_OrderDesignationChanged();
}

// The key in the file is "OrderDesignationAddText", which differs from the method's name; getter,
// setter and identity table must agree on it.
QString PersistentSettings::DeviceInfo_OrderDesignation_AditionalText() const
{
    return readText(
        QStringLiteral("DeviceInfo"), QStringLiteral("OrderDesignationAddText"), QString());
}

// The text goes to the file under the short key, but to the handle through the setter with the
// long name.
void PersistentSettings::setDeviceInfo_OrderDesignation_AditionalText(const QString &value)
{
    if (!storeSetting(
            QStringLiteral("DeviceInfo"), QStringLiteral("OrderDesignationAddText"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_OrderDesignation_AditionalText(
        value);
    emit DeviceInfo_OrderDesignation_AditionalTextChanged();
}

QString PersistentSettings::DeviceInfo_CalibrationDate() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Calibration Date"), QString());
}

// Stored as given. The next calibration date is not derived from it and has to be set separately.
void PersistentSettings::setDeviceInfo_CalibrationDate(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Calibration Date"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_CalibrationDate(value);
    emit DeviceInfo_CalibrationDateChanged();
}

QString PersistentSettings::DeviceInfo_NextCalibrationDate() const
{
    return readText(
        QStringLiteral("DeviceInfo"), QStringLiteral("Next Calibration Date"), QString());
}

// Not compared with the calibration date; an earlier date is stored just the same.
void PersistentSettings::setDeviceInfo_NextCalibrationDate(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Next Calibration Date"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_NextCalibrationDate(value);
    emit DeviceInfo_NextCalibrationDateChanged();
}

// After init() this is normally the running program's version, because initDeviceInformation()
// stores it at each start.
QString PersistentSettings::DeviceInfo_FwVersion() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Fw Version"), QString());
}

// Lasts until the next start at most: initDeviceInformation() then puts the running program's
// version back.
void PersistentSettings::setDeviceInfo_FwVersion(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Fw Version"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_FwVersion(value);
    emit DeviceInfo_FwVersionChanged();
}

// The key "HwVersion" has no space, unlike "Fw Version" next to it.
QString PersistentSettings::DeviceInfo_HwVersion() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("HwVersion"), QString());
}

void PersistentSettings::setDeviceInfo_HwVersion(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("HwVersion"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_HwVersion(value);
    emit DeviceInfo_HwVersionChanged();
}

QString PersistentSettings::DeviceInfo_Tester() const
{
    return readText(QStringLiteral("DeviceInfo"), QStringLiteral("Tester"), QString());
}

// The last of the setters that also update DeviceInformationHandle; those below only store and, in
// part, emit a signal.
void PersistentSettings::setDeviceInfo_Tester(const QString &value)
{
    if (!storeSetting(QStringLiteral("DeviceInfo"), QStringLiteral("Tester"), value))
        return;
    DeviceInformationHandle::getInstance()->setDeviceInformation_Tester(value);
    emit DeviceInfo_TesterChanged();
}

// Lives in the "DeviceInfo" group but is not in the identity table, so it is not passed to
// DeviceInformationHandle. The fallback 1 equals the value that writeDefaultSettingsFile() writes.
int PersistentSettings::persistenSettingsLanguageOption() const
{
    return readInt(QStringLiteral("DeviceInfo"), QStringLiteral("LanguageOption"), 1);
}

// The signal carries no value; slots read the new one through the getter, whose cache is already
// reloaded by then.
void PersistentSettings::setPersistenSettingsLanguageOption(int value)
{
    if (storeSetting(
            QStringLiteral("DeviceInfo"), QStringLiteral("LanguageOption"), QString::number(value)))
        emit persistenSettingsLanguageOptionChanged();
}

// writeDefaultSettingsFile() does not write this key, so a file made by it gives the fallback 1
// until a format is stored.
int PersistentSettings::DeviceInfo_CsvFormat() const
{
    return readInt(QStringLiteral("DeviceInfo"), QStringLiteral("CsvFormat"), 1);
}

void PersistentSettings::setDeviceInfo_CsvFormat(int value)
{
    if (storeSetting(
            QStringLiteral("DeviceInfo"), QStringLiteral("CsvFormat"), QString::number(value)))
        emit DeviceInfo_CsvFormatChanged();
}

// The flag is stored under the key "Available". Without it the network counts as switched off.
bool PersistentSettings::WLAN_enabled() const
{
    return readBool(QStringLiteral("WLAN"), QStringLiteral("Available"), false);
}

// Replaces whatever form the flag had in the file, a JSON boolean included, with the text "0" or
// "1".
void PersistentSettings::setWLAN_enabled(bool value)
{
    if (storeSetting(QStringLiteral("WLAN"), QStringLiteral("Available"), encodeFlag(value)))
        emit WLAN_enabledChanged();
}

// Stored under the key "Name" of the "WLAN" group.
QString PersistentSettings::WLAN_SSID() const
{
    return readText(QStringLiteral("WLAN"), QStringLiteral("Name"), QString());
}

// Name and password are separate writes, so a slot on this signal may still see the password of
// the previous network.
void PersistentSettings::setWLAN_SSID(const QString &value)
{
    if (storeSetting(QStringLiteral("WLAN"), QStringLiteral("Name"), value))
        emit WLAN_SSIDChanged();
}

QString PersistentSettings::WLAN_Password() const
{
    return readText(QStringLiteral("WLAN"), QStringLiteral("Password"), QString());
}

// Emits no signal and does not report a failed store; a caller that needs to know has to read the
// value back.
void PersistentSettings::setWLAN_Password(const QString &value)
{
    storeSetting(QStringLiteral("WLAN"), QStringLiteral("Password"), value);
}

// The fallback 0 is also the result for text that is no integer, so the two cases cannot be told
// apart.
int PersistentSettings::WLAN_SecurityFormat() const
{
    return readInt(QStringLiteral("WLAN"), QStringLiteral("SecurityFormat"), 0);
}

// The value is stored without a range check and without a signal.
void PersistentSettings::setWLAN_SecurityFormat(const int &value)
{
    storeSetting(QStringLiteral("WLAN"), QStringLiteral("SecurityFormat"), QString::number(value));
}

// The channel is handled as text, not as a number; "6" applies when the key is missing, while a
// stored empty text is returned as empty.
QString PersistentSettings::WLAN_Channel() const
{
    return readText(QStringLiteral("WLAN"), QStringLiteral("Channel"), QStringLiteral("6"));
}

// Any text is accepted; it is not checked to be a number.
void PersistentSettings::setWLAN_Channel(const QString &value)
{
    storeSetting(QStringLiteral("WLAN"), QStringLiteral("Channel"), value);
}

// The same key that setActiveConditioningParam(0, 0, ...) writes, so a value stored there as a
// number comes back here as its decimal text.
QString PersistentSettings::ADC_ODUParam0() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam0"), QString());
}

// Changes the stored text only. Unlike setActiveConditioningParam() it emits no signal, so
// observers of the conditioning parameters do not learn of it.
void PersistentSettings::setADC_ODUParam0(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam0"), value);
}

// Corresponds to channel type 0 and parameter index 1.
QString PersistentSettings::ADC_ODUParam1() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam1"), QString());
}

void PersistentSettings::setADC_ODUParam1(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam1"), value);
}

// Corresponds to channel type 0 with any parameter index other than 0 and 1.
QString PersistentSettings::ADC_ODUParam2() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam2"), QString());
}

void PersistentSettings::setADC_ODUParam2(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("ODUParam2"), value);
}

// Channel type 1, parameter index 0: from here on the number in the key is one higher than the
// index.
QString PersistentSettings::ADC_FREMD1_U_Param1() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param1"), QString());
}

void PersistentSettings::setADC_FREMD1_U_Param1(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param1"), value);
}

QString PersistentSettings::ADC_FREMD1_U_Param2() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param2"), QString());
}

// Takes free text, whereas setActiveConditioningParam(1, 1, ...) stores only integers under this
// key.
void PersistentSettings::setADC_FREMD1_U_Param2(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param2"), value);
}

QString PersistentSettings::ADC_FREMD1_U_Param3() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param3"), QString());
}

void PersistentSettings::setADC_FREMD1_U_Param3(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_U_Param3"), value);
}

// Channel type 2, parameter index 0 in setActiveConditioningParam().
QString PersistentSettings::ADC_FREMD2_U_Param1() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param1"), QString());
}

void PersistentSettings::setADC_FREMD2_U_Param1(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param1"), value);
}

QString PersistentSettings::ADC_FREMD2_U_Param2() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param2"), QString());
}

void PersistentSettings::setADC_FREMD2_U_Param2(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param2"), value);
}

QString PersistentSettings::ADC_FREMD2_U_Param3() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param3"), QString());
}

void PersistentSettings::setADC_FREMD2_U_Param3(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_U_Param3"), value);
}

QString PersistentSettings::ADC_FREMD1_I_Param1() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param1"), QString());
}

void PersistentSettings::setADC_FREMD1_I_Param1(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param1"), value);
}

QString PersistentSettings::ADC_FREMD1_I_Param2() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param2"), QString());
}

void PersistentSettings::setADC_FREMD1_I_Param2(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param2"), value);
}

QString PersistentSettings::ADC_FREMD1_I_Param3() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param3"), QString());
}

void PersistentSettings::setADC_FREMD1_I_Param3(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD1_I_Param3"), value);
}

// Channel type 4, the highest that conditioningKey() knows, with parameter index 0.
QString PersistentSettings::ADC_FREMD2_I_Param1() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param1"), QString());
}

void PersistentSettings::setADC_FREMD2_I_Param1(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param1"), value);
}

QString PersistentSettings::ADC_FREMD2_I_Param2() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param2"), QString());
}

void PersistentSettings::setADC_FREMD2_I_Param2(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param2"), value);
}

// An empty result means a missing key or an empty stored text; there is no numeric default for the
// conditioning parameters.
QString PersistentSettings::ADC_FREMD2_I_Param3() const
{
    return readText(
        QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param3"), QString());
}

void PersistentSettings::setADC_FREMD2_I_Param3(const QString &value)
{
    storeSetting(QStringLiteral("ADCActiveConditioning"), QStringLiteral("FREMD2_I_Param3"), value);
}

// Gives false when the key is missing, yet storeIdleTimeOption() treats that state as different
// from a stored false.
bool PersistentSettings::IdleTimePowerOff_Option() const
{
    return readBool(
        QStringLiteral("IdleTimePowerOff"), QStringLiteral("IdleTimePowerOff_Option"), false);
}

// 600 applies only when no time is stored. The time can be read and set whether or not the option
// is switched on.
int PersistentSettings::IdleTimePowerOff_Time() const
{
    return readInt(
        QStringLiteral("IdleTimePowerOff"), QStringLiteral("IdleTimePowerOff_Time"), 600);
}

// Emits on each successful store, even when the time is the same as before, unlike the option's
// setter.
void PersistentSettings::setIdleTimePowerOff_Time(int value)
{
    if (storeSetting(QStringLiteral("IdleTimePowerOff"), QStringLiteral("IdleTimePowerOff_Time"),
            QString::number(value)))
        emit idleTimePowerOffTimeChanged(value);
}

// The one flag here with the fallback true: a file without the key leaves the backlight on.
bool PersistentSettings::Backlight_Enabled() const
{
    return readBool(QStringLiteral("Backlight"), QStringLiteral("Backlight Enabled"), true);
}

// The signal carries the new state, so slots need not read it back.
void PersistentSettings::setBacklight_Enabled(bool value)
{
    if (storeSetting(
            QStringLiteral("Backlight"), QStringLiteral("Backlight Enabled"), encodeFlag(value)))
        emit backlightEnabled(value);
}

// Read with truncation, so a fractional value is usable: "3.7" gives 3. A number too large for int
// gives 0, not the fallback 4.
int PersistentSettings::Backlight_Brightness() const
{
    return readTruncated(QStringLiteral("Backlight"), QStringLiteral("Backlight Brightness"), 4);
}

// Stores an integer as text without a range check; no signal tells the display about it.
void PersistentSettings::setBacklight_Brightness(int value)
{
    storeSetting(QStringLiteral("Backlight"), QStringLiteral("Backlight Brightness"),
        QString::number(value));
}

// Read as a strict integer, unlike the brightness: "3.7" gives 0 here.
int PersistentSettings::Backlight_Dimming() const
{
    return readInt(QStringLiteral("Backlight"), QStringLiteral("Backlight Dimming"), 4);
}

void PersistentSettings::setBacklight_Dimming(int value)
{
    storeSetting(
        QStringLiteral("Backlight"), QStringLiteral("Backlight Dimming"), QString::number(value));
}

// 3 applies when the key is missing; a stored text that is no integer gives 0.
int PersistentSettings::Display_DisplayFiltering() const
{
    return readInt(QStringLiteral("Display"), QStringLiteral("DisplayFiltering"), 3);
}

void PersistentSettings::setDisplay_DisplayFiltering(int value)
{
    storeSetting(
        QStringLiteral("Display"), QStringLiteral("DisplayFiltering"), QString::number(value));
}

// The global units share one group and one pattern: an integer, 0 when missing, with no upper
// bound checked here.
int PersistentSettings::GlobalUnit_Pressure() const
{
    return readInt(QStringLiteral("Global Units"), QStringLiteral("Global Unit Pressure"), 0);
}

// As with the other unit setters there is no signal; users of the unit see the change when they
// next call the getter.
void PersistentSettings::setGlobalUnit_Pressure(int value)
{
    storeSetting(QStringLiteral("Global Units"), QStringLiteral("Global Unit Pressure"),
        QString::number(value));
}

int PersistentSettings::GlobalUnit_Temperature() const
{
    return readInt(QStringLiteral("Global Units"), QStringLiteral("Global Unit Temperature"), 0);
}

void PersistentSettings::setGlobalUnit_Temperature(int value)
{
    storeSetting(QStringLiteral("Global Units"), QStringLiteral("Global Unit Temperature"),
        QString::number(value));
}

int PersistentSettings::GlobalUnit_Flow() const
{
    return readInt(QStringLiteral("Global Units"), QStringLiteral("Global Unit Flow"), 0);
}

void PersistentSettings::setGlobalUnit_Flow(int value)
{
    storeSetting(
        QStringLiteral("Global Units"), QStringLiteral("Global Unit Flow"), QString::number(value));
}

// The key writes "RotationalSpeed" as one word, while the group name and the start of the key
// contain spaces.
int PersistentSettings::GlobalUnit_RotationalSpeed() const
{
    return readInt(
        QStringLiteral("Global Units"), QStringLiteral("Global Unit RotationalSpeed"), 0);
}

void PersistentSettings::setGlobalUnit_RotationalSpeed(int value)
{
    storeSetting(QStringLiteral("Global Units"), QStringLiteral("Global Unit RotationalSpeed"),
        QString::number(value));
}

int PersistentSettings::GlobalUnit_Volume() const
{
    return readInt(QStringLiteral("Global Units"), QStringLiteral("Global Unit Volume"), 0);
}

void PersistentSettings::setGlobalUnit_Volume(int value)
{
    storeSetting(QStringLiteral("Global Units"), QStringLiteral("Global Unit Volume"),
        QString::number(value));
}

// Independent of the other units: each has its own key, and setting one rewrites the file with the
// rest unchanged.
int PersistentSettings::GlobalUnit_Power() const
{
    return readInt(QStringLiteral("Global Units"), QStringLiteral("Global Unit Power"), 0);
}

void PersistentSettings::setGlobalUnit_Power(int value)
{
    storeSetting(QStringLiteral("Global Units"), QStringLiteral("Global Unit Power"),
        QString::number(value));
}

int PersistentSettings::KeyboardFormat_Index() const
{
    return readInt(QStringLiteral("Keyboard Format"), QStringLiteral("Keyboard Format Index"), 0);
}

// The index is stored as given; whoever uses it has to check that it fits the list of formats.
void PersistentSettings::setKeyboardFormat_Index(int value)
{
    storeSetting(QStringLiteral("Keyboard Format"), QStringLiteral("Keyboard Format Index"),
        QString::number(value));
}

// 0 stands both for a missing key and for unusable text.
int PersistentSettings::MeasurementMethod_Type() const
{
    return readInt(
        QStringLiteral("Measurement Method"), QStringLiteral("Measurement Method Type"), 0);
}

void PersistentSettings::setMeasurementMethod_Type(int value)
{
    storeSetting(QStringLiteral("Measurement Method"), QStringLiteral("Measurement Method Type"),
        QString::number(value));
}

// The fallback 604800000000 does not fit into 32 bits, hence the 64-bit reader.
qint64 PersistentSettings::MeasurementMethod_DurationMax() const
{
    return readInt64(QStringLiteral("Measurement Method"),
        QStringLiteral("Measurement Method Duration Max"), Q_INT64_C(604800000000));
}

// QString::number() keeps all digits of the 64-bit value, so it is read back exactly.
void PersistentSettings::setMeasurementMethod_DurationMax(qint64 value)
{
    storeSetting(QStringLiteral("Measurement Method"),
        QStringLiteral("Measurement Method Duration Max"), QString::number(value));
}

bool PersistentSettings::MeasurementStop_EnableOption() const
{
    return readBool(QStringLiteral("Measurement Stop Enable"),
        QStringLiteral("Measurement Stop Enable Option"), false);
}

// Stored as "1" or "0"; a failed store is not reported.
void PersistentSettings::setMeasurementStop_EnableOption(bool value)
{
    storeSetting(QStringLiteral("Measurement Stop Enable"),
        QStringLiteral("Measurement Stop Enable Option"), encodeFlag(value));
}

// The fallback 1 is used until a rate has been stored; the value itself is not interpreted here.
int PersistentSettings::DataLogger_StorageRate() const
{
    return readInt(QStringLiteral("Data Logger Settings"), QStringLiteral("Storage Rate"), 1);
}

void PersistentSettings::setDataLogger_StorageRate(int value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Storage Rate"),
        QString::number(value));
}

// Rate and time are independent keys. Changing both takes two file writes, and between them a
// reader can see the new rate with the old time.
int PersistentSettings::DataLogger_StorageTime() const
{
    return readInt(QStringLiteral("Data Logger Settings"), QStringLiteral("Storage Time"), 4);
}

void PersistentSettings::setDataLogger_StorageTime(int value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Storage Time"),
        QString::number(value));
}

bool PersistentSettings::DataLogger_TriggerEnabled() const
{
    return readBool(
        QStringLiteral("Data Logger Settings"), QStringLiteral("TriggerEnabled"), false);
}

// Only the flag changes; level, input, unit and slope keep their stored values while the trigger
// is off.
void PersistentSettings::setDataLogger_TriggerEnabled(bool value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("TriggerEnabled"),
        encodeFlag(value));
}

int PersistentSettings::DataLogger_PreTriggerTime() const
{
    return readInt(QStringLiteral("Data Logger Settings"), QStringLiteral("Pre Trigger Time"), 0);
}

// Negative values are stored too; the limits are up to the caller.
void PersistentSettings::setDataLogger_PreTriggerTime(int value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Pre Trigger Time"),
        QString::number(value));
}

// Gives 0.0 for a missing key as well as for text that is no number.
double PersistentSettings::DataLogger_TriggerLevel() const
{
    return readDouble(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Level"), 0.0);
}

void PersistentSettings::setDataLogger_TriggerLevel(double value)
{
    // Six significant digits are kept: 1234.5678 is stored as "1234.57" and 1234567.0 as
    // "1.23457e+06". The level read back can therefore differ slightly from the one set.
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Level"),
        QString::number(value, 'g', 6));
}

int PersistentSettings::DataLogger_TriggerInput() const
{
    return readInt(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Input"), 0);
}

void PersistentSettings::setDataLogger_TriggerInput(int value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Input"),
        QString::number(value));
}

// Kept apart from the trigger level: changing the unit does not convert the stored level.
QString PersistentSettings::DataLogger_TriggerUnit() const
{
    return readText(
        QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Unit"), QString());
}

void PersistentSettings::setDataLogger_TriggerUnit(const QString &value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Unit"), value);
}

// 0 when missing; any integer is passed through.
int PersistentSettings::DataLogger_TriggerSlope() const
{
    return readInt(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Slope"), 0);
}

void PersistentSettings::setDataLogger_TriggerSlope(int value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("Trigger Slope"),
        QString::number(value));
}

// Ring buffer and auto repeat are separate flags, and neither setter looks at the other.
bool PersistentSettings::DataLogger_RingBuffer() const
{
    return readBool(QStringLiteral("Data Logger Settings"), QStringLiteral("Ring Buffer"), false);
}

void PersistentSettings::setDataLogger_RingBuffer(bool value)
{
    storeSetting(
        QStringLiteral("Data Logger Settings"), QStringLiteral("Ring Buffer"), encodeFlag(value));
}

bool PersistentSettings::DataLogger_AutoRepeat() const
{
    return readBool(QStringLiteral("Data Logger Settings"), QStringLiteral("Auto Repeat"), false);
}

void PersistentSettings::setDataLogger_AutoRepeat(bool value)
{
    storeSetting(
        QStringLiteral("Data Logger Settings"), QStringLiteral("Auto Repeat"), encodeFlag(value));
}

// "REC_0001" is given only when the key is missing. A stored empty name comes back empty, so
// callers have to handle that case.
QString PersistentSettings::DataLogger_FileName() const
{
    return readText(QStringLiteral("Data Logger Settings"), QStringLiteral("File Name"),
        QStringLiteral("REC_0001"));
}

// The text is stored as it is, without checking for characters that a file name cannot contain.
void PersistentSettings::setDataLogger_FileName(const QString &value)
{
    storeSetting(QStringLiteral("Data Logger Settings"), QStringLiteral("File Name"), value);
}

// A flag, whereas the date format next to it is an integer.
bool PersistentSettings::TimeSettings_TimeFormat() const
{
    return readBool(QStringLiteral("Time Settings"), QStringLiteral("Time Format"), false);
}

void PersistentSettings::setTimeSettings_TimeFormat(bool value)
{
    storeSetting(QStringLiteral("Time Settings"), QStringLiteral("Time Format"), encodeFlag(value));
}

int PersistentSettings::TimeSettings_DateFormat() const
{
    return readInt(QStringLiteral("Time Settings"), QStringLiteral("Date Format"), 0);
}

void PersistentSettings::setTimeSettings_DateFormat(int value)
{
    storeSetting(
        QStringLiteral("Time Settings"), QStringLiteral("Date Format"), QString::number(value));
}

// The key begins with a space. Getter and setter must keep the same spelling, or a value already
// stored in a file is no longer found.
bool PersistentSettings::TimeSettings_AutoSync() const
{
    return readBool(QStringLiteral("Time Settings"), QStringLiteral(" AutoSync"), false);
}

void PersistentSettings::setTimeSettings_AutoSync(bool value)
{
    storeSetting(QStringLiteral("Time Settings"), QStringLiteral(" AutoSync"), encodeFlag(value));
}

// Linearity, offset and gain are integers with the fallback 0, so an uncalibrated device reads 0
// for all three, the gain included.
int PersistentSettings::AnalogTempCalibration_Lin() const
{
    return readInt(QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Lin"), 0);
}

void PersistentSettings::setAnalogTempCalibration_Lin(int value)
{
    storeSetting(QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Lin"),
        QString::number(value));
}

int PersistentSettings::AnalogTempCalibration_Offset() const
{
    return readInt(
        QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Offset"), 0);
}

// Each calibration value is written on its own, so a reader between two setter calls can see a mix
// of old and new values.
void PersistentSettings::setAnalogTempCalibration_Offset(int value)
{
    storeSetting(QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Offset"),
        QString::number(value));
}

int PersistentSettings::AnalogTempCalibration_Gain() const
{
    return readInt(
        QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Gain"), 0);
}

// Emits no signal; code that holds a copy of the gain has to read it again.
void PersistentSettings::setAnalogTempCalibration_Gain(int value)
{
    storeSetting(QStringLiteral("Analog_Temp_Calibration"), QStringLiteral("Analog_Temp_Gain"),
        QString::number(value));
}

// The calculation channels share one group, and the prefix "Calc1" or "Calc2" in the key keeps
// them apart.
bool PersistentSettings::CalcChannel_Calc1Enable() const
{
    return readBool(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Enable"), false);
}

void PersistentSettings::setCalcChannel_Calc1Enable(bool value)
{
    storeSetting(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Enable"),
        encodeFlag(value));
}

// "CALC-1" is given until a name is stored; an empty stored name stays empty.
QString PersistentSettings::CalcChannel_Calc1Name() const
{
    return readText(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Name"),
        QStringLiteral("CALC-1"));
}

void PersistentSettings::setCalcChannel_Calc1Name(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Name"), value);
}

// The fallback is 6, but stored text that is no integer gives 0, which may select another formula.
int PersistentSettings::CalcChannel_Calc1Formula() const
{
    return readInt(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Formula"), 6);
}

// Does not touch the inputs, which stay stored even if the new formula does not use them.
void PersistentSettings::setCalcChannel_Calc1Formula(int value)
{
    storeSetting(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Formula"),
        QString::number(value));
}

// The inputs are text. A null string means that nothing has been stored for this input.
QString PersistentSettings::CalcChannel_Calc1Input1() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input1"), QString());
}

void PersistentSettings::setCalcChannel_Calc1Input1(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input1"), value);
}

QString PersistentSettings::CalcChannel_Calc1Input2() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input2"), QString());
}

void PersistentSettings::setCalcChannel_Calc1Input2(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input2"), value);
}

QString PersistentSettings::CalcChannel_Calc1Input3() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input3"), QString());
}

void PersistentSettings::setCalcChannel_Calc1Input3(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc1 Input3"), value);
}

// Both channels are off unless the file says otherwise; each is switched on by itself.
bool PersistentSettings::CalcChannel_Calc2Enable() const
{
    return readBool(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Enable"), false);
}

void PersistentSettings::setCalcChannel_Calc2Enable(bool value)
{
    storeSetting(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Enable"),
        encodeFlag(value));
}

QString PersistentSettings::CalcChannel_Calc2Name() const
{
    return readText(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Name"),
        QStringLiteral("CALC-2"));
}

// Not compared with the first channel's name, so both may carry the same one.
void PersistentSettings::setCalcChannel_Calc2Name(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Name"), value);
}

// Has the same fallback 6 as the first channel, under a key of its own.
int PersistentSettings::CalcChannel_Calc2Formula() const
{
    return readInt(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Formula"), 6);
}

void PersistentSettings::setCalcChannel_Calc2Formula(int value)
{
    storeSetting(QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Formula"),
        QString::number(value));
}

QString PersistentSettings::CalcChannel_Calc2Input1() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input1"), QString());
}

void PersistentSettings::setCalcChannel_Calc2Input1(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input1"), value);
}

// The three inputs are separate keys, so one can be missing while the others are set.
QString PersistentSettings::CalcChannel_Calc2Input2() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input2"), QString());
}

void PersistentSettings::setCalcChannel_Calc2Input2(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input2"), value);
}

QString PersistentSettings::CalcChannel_Calc2Input3() const
{
    return readText(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input3"), QString());
}

// As with the other inputs, the text is not checked against existing channels, and no signal is
// sent.
void PersistentSettings::setCalcChannel_Calc2Input3(const QString &value)
{
    storeSetting(
        QStringLiteral("Calculation Channel Settings"), QStringLiteral("Calc2 Input3"), value);
}

} // namespace managers
