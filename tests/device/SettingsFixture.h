/*
 * Gives a settings test a clean starting state and a list of expectations to loop over. A test
 * makes a device root, has the store and the device information made anew on it, and then walks
 * the rows, reading and writing each setting through the accessors a row carries and comparing
 * with the JSON file or the fallback. The device root has to come before the store and outlive its
 * use, since device paths map below the current root. Store and device information are
 * process-wide instances, so pointers to them from before a renewal must not be used again.
 */
#pragma once

// Shared by the settings store tests: a fresh store per test and a table of every settings key,
// written out independently of the store so that a wrong group, key, type or fallback shows up.

#include "TestDeviceRoot.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace settingsfixture {

using managers::DeviceInformationHandle;
using managers::PersistentSettings;

// Both are paths on the instrument: a test that opens the file itself has to go through
// TestDeviceRoot::path first. No helper here writes the working file, so a test that wants one
// puts it there.
inline const QString kWorking = QStringLiteral("/mnt/mntuser/config/PersistentSettings.json");
inline const QString kFactory = QStringLiteral("/opt/QOVII_Linux_App/bin/PersistentSettings.json");

// Drops the store and the device information of an earlier test and makes new ones.
inline PersistentSettings *freshStore()
{
    // The store goes first and comes back last, so the device information is there for as long as
    // the store is. Deleting is harmless in the first test too, when there may be no instance yet:
    // delete accepts null. Pointers from an earlier call dangle from here on.
    delete PersistentSettings::existingInstance();
    delete DeviceInformationHandle::existingInstance();
    // Called only to have the object made before the store; the pointer is not needed.
    DeviceInformationHandle::getInstance();
    // The store is returned without init(), so a test can still place or change files before it
    // calls that itself.
    return PersistentSettings::getInstance();
}

// The user partition's mount point, as on the instrument.
inline void mountUserPartition(const TestDeviceRoot &root)
{
    // With a root of /tmp/r this makes /tmp/r/mnt/mntuser, parents included; a folder that is
    // already there is no error. The result is not checked.
    QDir().mkpath(root.path(QStringLiteral("/mnt/mntuser")));
}

// A fresh device root whose store starts from the factory settings file; null when the file could
// not be installed.
inline std::unique_ptr<TestDeviceRoot> rootWithFactorySettings()
{
    // The constructor of the root redirects the device paths, so it has to run before anything
    // below touches a file or the store. The caller must hold on to the returned pointer while it
    // uses the store: its destructor deletes the folder and resets the device root.
    auto root = std::make_unique<TestDeviceRoot>();
    mountUserPartition(*root);
    // On failure the root is removed again on return and the store of an earlier test is left as
    // it was, so a caller has to check for null before it goes on.
    if (!root->installData(QStringLiteral("PersistentSettings.json"), kFactory))
        return nullptr;
    // Only now, with the factory file in place and no working file written, may init() run: it has
    // to find the files as the test means them to be.
    freshStore()->init();
    return root;
}

// Parses the bytes as a JSON object for checks on the raw file, without the store. On false, *top
// keeps what it held before.
inline bool parseObject(const QByteArray &bytes, QJsonObject *top)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The second condition catches valid JSON of another shape: [1, 2] parses without an error but
    // is an array, and gives false. Empty input fails as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *top = document.object();
    return true;
}

// The kind of value a key holds, for tests that have to treat kinds differently. Int64 stands
// apart from Int because a value such as 604800000000 does not fit into 32 bits, whose largest
// signed value is 2147483647.
enum class KeyType { Text, Int, Flag, Int64, Double };

// One expected setting. The texts are what the compiler cannot check, while the accessors are real
// member calls, so a renamed getter or setter stops the build instead of failing a test.
struct KeyRow
{
    const char *group;
    // Spelled exactly as expected in the file, odd forms included: " AutoSync" has a leading
    // space, and "Available" belongs to WLAN_enabled. Tidying a spelling here changes what is
    // tested.
    const char *key;
    KeyType type;
    // Held in the same C++ type that get returns, so the two variants compare without a conversion
    // between types.
    QVariant fallback;
    // The bare name without parameters. It cannot be derived from the accessor: Backlight_Enabled
    // goes with "backlightEnabled".
    const char *signal; // change signal, or nullptr
    const char *infoProperty; // device information property that follows it, or nullptr
    // Both take the store as an argument instead of capturing it, because the table lives until
    // the program ends while freshStore replaces the store between tests.
    std::function<QVariant(PersistentSettings *)> get;
    // The variant is converted to the setter's type; one that cannot be converted arrives as that
    // type's default, for example 0 for an int.
    std::function<void(PersistentSettings *, const QVariant &)> set;
};

// Builds one KeyRow in the order of its fields, so a change to the order there has to be made here
// too. ctype is named explicitly so that a fallback written as "" is stored as a QString, not as a
// character pointer.
#define QOVII_ROW(group, key, type, ctype, getter, setter, fallback, signal, info)                 \
    KeyRow                                                                                         \
    {                                                                                              \
        group, key, KeyType::type, QVariant::fromValue<ctype>(fallback), signal, info,             \
                [](PersistentSettings *s) { return QVariant::fromValue<ctype>(s->getter()); },     \
                [](PersistentSettings *s, const QVariant &v) { s->setter(v.value<ctype>()); }      \
    }
// The short forms derive the setter by putting "set" before the getter's name: WLAN_SSID gives
// setWLAN_SSID. Where that does not hold, as for persistenSettingsLanguageOption with its capital
// P in the setter, the row uses QOVII_ROW directly. Of the three, only TEXT takes a device
// information property.
#define TEXT(g, k, name, fb, sig, info) QOVII_ROW(g, k, Text, QString, name, set##name, fb, sig, info)
#define INT(g, k, name, fb, sig) QOVII_ROW(g, k, Int, int, name, set##name, fb, sig, nullptr)
#define FLAG(g, k, name, fb, sig) QOVII_ROW(g, k, Flag, bool, name, set##name, fb, sig, nullptr)

// The table is built at the first call and then shared, so references to its rows stay valid
// across tests and fresh stores.
inline const std::vector<KeyRow> &keyRows()
{
    // A new setting needs its row here, or loops over the table pass it by and keyRow ends the
    // program for it. Int64 and Double have no short form and are written out with QOVII_ROW.
    static const std::vector<KeyRow> rows = {
        TEXT("DeviceInfo", "Product Name", DeviceInfo_ProductName, "", "DeviceInfo_ProductNameChanged", "DeviceInformation_ProductName"),
        TEXT("DeviceInfo", "Serial", DeviceInfo_Serial, "", "DeviceInfo_SerialChanged", "DeviceInformation_Serial"),
        TEXT("DeviceInfo", "Manufacturer", DeviceInfo_Manufacturer, "", "DeviceInfo_ManufacturerChanged", "DeviceInformation_Manufacturer"),
        TEXT("DeviceInfo", "Production Date", DeviceInfo_ProductionDate, "", "DeviceInfo_ProductionDateChanged", "DeviceInformation_ProductionDate"),
        TEXT("DeviceInfo", "FCC", DeviceInfo_FCC, "", "DeviceInfo_FCCChanged", "DeviceInformation_FCC"),
        TEXT("DeviceInfo", "ZYV", DeviceInfo_ZYV, "", "DeviceInfo_ZYVChanged", "DeviceInformation_ZYV"),
        TEXT("DeviceInfo", "OrderDesignation", DeviceInfo_OrderDesignation, "", "DeviceInfo_OrderDesignationChanged", "DeviceInformation_OrderDesignation"),
        TEXT("DeviceInfo", "OrderDesignationAddText", DeviceInfo_OrderDesignation_AditionalText, "", "DeviceInfo_OrderDesignation_AditionalTextChanged", "DeviceInformation_OrderDesignation_AditionalText"),
        TEXT("DeviceInfo", "Calibration Date", DeviceInfo_CalibrationDate, "", "DeviceInfo_CalibrationDateChanged", "DeviceInformation_CalibrationDate"),
        TEXT("DeviceInfo", "Next Calibration Date", DeviceInfo_NextCalibrationDate, "", "DeviceInfo_NextCalibrationDateChanged", "DeviceInformation_NextCalibrationDate"),
        TEXT("DeviceInfo", "Fw Version", DeviceInfo_FwVersion, "", "DeviceInfo_FwVersionChanged", "DeviceInformation_FwVersion"),
        TEXT("DeviceInfo", "HwVersion", DeviceInfo_HwVersion, "", "DeviceInfo_HwVersionChanged", "DeviceInformation_HwVersion"),
        TEXT("DeviceInfo", "Tester", DeviceInfo_Tester, "", "DeviceInfo_TesterChanged", "DeviceInformation_Tester"),
        QOVII_ROW("DeviceInfo", "LanguageOption", Int, int, persistenSettingsLanguageOption, setPersistenSettingsLanguageOption, 1, "persistenSettingsLanguageOptionChanged", nullptr),
        INT("DeviceInfo", "CsvFormat", DeviceInfo_CsvFormat, 1, "DeviceInfo_CsvFormatChanged"),

        FLAG("WLAN", "Available", WLAN_enabled, false, "WLAN_enabledChanged"),
        TEXT("WLAN", "Name", WLAN_SSID, "", "WLAN_SSIDChanged", nullptr),
        TEXT("WLAN", "Password", WLAN_Password, "", nullptr, nullptr),
        INT("WLAN", "SecurityFormat", WLAN_SecurityFormat, 0, nullptr),
        TEXT("WLAN", "Channel", WLAN_Channel, "6", nullptr, nullptr),

        TEXT("ADCActiveConditioning", "ODUParam0", ADC_ODUParam0, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "ODUParam1", ADC_ODUParam1, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "ODUParam2", ADC_ODUParam2, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_U_Param1", ADC_FREMD1_U_Param1, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_U_Param2", ADC_FREMD1_U_Param2, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_U_Param3", ADC_FREMD1_U_Param3, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_U_Param1", ADC_FREMD2_U_Param1, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_U_Param2", ADC_FREMD2_U_Param2, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_U_Param3", ADC_FREMD2_U_Param3, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_I_Param1", ADC_FREMD1_I_Param1, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_I_Param2", ADC_FREMD1_I_Param2, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD1_I_Param3", ADC_FREMD1_I_Param3, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_I_Param1", ADC_FREMD2_I_Param1, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_I_Param2", ADC_FREMD2_I_Param2, "", nullptr, nullptr),
        TEXT("ADCActiveConditioning", "FREMD2_I_Param3", ADC_FREMD2_I_Param3, "", nullptr, nullptr),

        FLAG("IdleTimePowerOff", "IdleTimePowerOff_Option", IdleTimePowerOff_Option, false, "idleTimePowerOffOptionChanged"),
        INT("IdleTimePowerOff", "IdleTimePowerOff_Time", IdleTimePowerOff_Time, 600, "idleTimePowerOffTimeChanged"),

        FLAG("Backlight", "Backlight Enabled", Backlight_Enabled, true, "backlightEnabled"),
        INT("Backlight", "Backlight Brightness", Backlight_Brightness, 4, nullptr),
        INT("Backlight", "Backlight Dimming", Backlight_Dimming, 4, nullptr),

        INT("Display", "DisplayFiltering", Display_DisplayFiltering, 3, nullptr),

        INT("Global Units", "Global Unit Pressure", GlobalUnit_Pressure, 0, nullptr),
        INT("Global Units", "Global Unit Temperature", GlobalUnit_Temperature, 0, nullptr),
        INT("Global Units", "Global Unit Flow", GlobalUnit_Flow, 0, nullptr),
        INT("Global Units", "Global Unit RotationalSpeed", GlobalUnit_RotationalSpeed, 0, nullptr),
        INT("Global Units", "Global Unit Volume", GlobalUnit_Volume, 0, nullptr),
        INT("Global Units", "Global Unit Power", GlobalUnit_Power, 0, nullptr),

        INT("Keyboard Format", "Keyboard Format Index", KeyboardFormat_Index, 0, nullptr),

        INT("Measurement Method", "Measurement Method Type", MeasurementMethod_Type, 0, nullptr),
        QOVII_ROW("Measurement Method", "Measurement Method Duration Max", Int64, qint64, MeasurementMethod_DurationMax, setMeasurementMethod_DurationMax, Q_INT64_C(604800000000), nullptr, nullptr),

        FLAG("Measurement Stop Enable", "Measurement Stop Enable Option", MeasurementStop_EnableOption, false, nullptr),

        INT("Data Logger Settings", "Storage Rate", DataLogger_StorageRate, 1, nullptr),
        INT("Data Logger Settings", "Storage Time", DataLogger_StorageTime, 4, nullptr),
        FLAG("Data Logger Settings", "TriggerEnabled", DataLogger_TriggerEnabled, false, nullptr),
        INT("Data Logger Settings", "Pre Trigger Time", DataLogger_PreTriggerTime, 0, nullptr),
        QOVII_ROW("Data Logger Settings", "Trigger Level", Double, double, DataLogger_TriggerLevel, setDataLogger_TriggerLevel, 0.0, nullptr, nullptr),
        INT("Data Logger Settings", "Trigger Input", DataLogger_TriggerInput, 0, nullptr),
        TEXT("Data Logger Settings", "Trigger Unit", DataLogger_TriggerUnit, "", nullptr, nullptr),
        INT("Data Logger Settings", "Trigger Slope", DataLogger_TriggerSlope, 0, nullptr),
        FLAG("Data Logger Settings", "Ring Buffer", DataLogger_RingBuffer, false, nullptr),
        FLAG("Data Logger Settings", "Auto Repeat", DataLogger_AutoRepeat, false, nullptr),
        TEXT("Data Logger Settings", "File Name", DataLogger_FileName, "REC_0001", nullptr, nullptr),

        FLAG("Time Settings", "Time Format", TimeSettings_TimeFormat, false, nullptr),
        INT("Time Settings", "Date Format", TimeSettings_DateFormat, 0, nullptr),
        FLAG("Time Settings", " AutoSync", TimeSettings_AutoSync, false, nullptr),

        INT("Analog_Temp_Calibration", "Analog_Temp_Lin", AnalogTempCalibration_Lin, 0, nullptr),
        INT("Analog_Temp_Calibration", "Analog_Temp_Offset", AnalogTempCalibration_Offset, 0, nullptr),
        INT("Analog_Temp_Calibration", "Analog_Temp_Gain", AnalogTempCalibration_Gain, 0, nullptr),

        FLAG("Calculation Channel Settings", "Calc1 Enable", CalcChannel_Calc1Enable, false, nullptr),
        TEXT("Calculation Channel Settings", "Calc1 Name", CalcChannel_Calc1Name, "CALC-1", nullptr, nullptr),
        INT("Calculation Channel Settings", "Calc1 Formula", CalcChannel_Calc1Formula, 6, nullptr),
        TEXT("Calculation Channel Settings", "Calc1 Input1", CalcChannel_Calc1Input1, "", nullptr, nullptr),
        TEXT("Calculation Channel Settings", "Calc1 Input2", CalcChannel_Calc1Input2, "", nullptr, nullptr),
        TEXT("Calculation Channel Settings", "Calc1 Input3", CalcChannel_Calc1Input3, "", nullptr, nullptr),
        FLAG("Calculation Channel Settings", "Calc2 Enable", CalcChannel_Calc2Enable, false, nullptr),
        TEXT("Calculation Channel Settings", "Calc2 Name", CalcChannel_Calc2Name, "CALC-2", nullptr, nullptr),
        INT("Calculation Channel Settings", "Calc2 Formula", CalcChannel_Calc2Formula, 6, nullptr),
        TEXT("Calculation Channel Settings", "Calc2 Input1", CalcChannel_Calc2Input1, "", nullptr, nullptr),
        TEXT("Calculation Channel Settings", "Calc2 Input2", CalcChannel_Calc2Input2, "", nullptr, nullptr),
        TEXT("Calculation Channel Settings", "Calc2 Input3", CalcChannel_Calc2Input3, "", nullptr, nullptr),
    };
    return rows;
}

#undef TEXT
#undef INT
#undef FLAG
#undef QOVII_ROW

// Looks a row up by the file's spelling, not by the accessor: ("WLAN", "Name") finds the row of
// WLAN_SSID, while ("WLAN", "SSID") finds none and aborts.
inline const KeyRow &keyRow(const char *group, const char *key)
{
    for (const KeyRow &row : keyRows()) {
        // Compares the characters, since equal literals from different source files need not share
        // an address. Group and key must both match, and case and spaces count.
        if (qstrcmp(row.group, group) == 0 && qstrcmp(row.key, key) == 0)
            return row;
    }
    std::abort(); // a key missing from the table is a mistake in the test
}

} // namespace settingsfixture
