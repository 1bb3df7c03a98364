/*
 * Declares the one store behind the device's persistent settings, as typed getters and setters
 * over named groups and keys of text values. A typed value passes through text on its way to the
 * file, and on the way back a private reader turns the cached text into a number or flag, with a
 * fallback supplied by the caller. Sixteen values are also Qt properties, which QML can bind to;
 * the rest are reachable from C++ only. The start-up step has to run before the getters can give
 * stored values. The cache and the mutex belong to the object, so work on one settings file has to
 * go through one instance.
 */
#pragma once

#include "Util/Common/Singleton.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <mutex>

namespace managers {

// The device settings: one JSON file of groups whose values are texts. The whole file is cached;
// getters answer from the cache, every change rereads the file, changes one key, writes the whole
// document to a temporary file in the same folder (mode 0600: it holds the Wi-Fi pass phrase),
// syncs it and renames it over the settings file, then reloads the cache. A working file that no
// longer parses is kept aside as "<name>.broken" and the factory copy takes its place.
//
// The GUI thread, the measurement thread, maintenance request threads and the PC link's USB
// thread call the store: every operation runs under one recursive mutex; signals are emitted after
// it is released, on the calling thread.
class PersistentSettings : public QObject, public util::Singleton<PersistentSettings>
{
    Q_OBJECT
    Q_PROPERTY(QString DeviceInfo_ProductName READ DeviceInfo_ProductName WRITE
            setDeviceInfo_ProductName NOTIFY DeviceInfo_ProductNameChanged)
    Q_PROPERTY(QString DeviceInfo_Serial READ DeviceInfo_Serial WRITE setDeviceInfo_Serial NOTIFY
            DeviceInfo_SerialChanged)
    Q_PROPERTY(QString DeviceInfo_Manufacturer READ DeviceInfo_Manufacturer WRITE
            setDeviceInfo_Manufacturer NOTIFY DeviceInfo_ManufacturerChanged)
    Q_PROPERTY(QString DeviceInfo_ProductionDate READ DeviceInfo_ProductionDate WRITE
            setDeviceInfo_ProductionDate NOTIFY DeviceInfo_ProductionDateChanged)
    Q_PROPERTY(QString DeviceInfo_FCC READ DeviceInfo_FCC WRITE setDeviceInfo_FCC NOTIFY
            DeviceInfo_FCCChanged)
    Q_PROPERTY(QString DeviceInfo_ZYV READ DeviceInfo_ZYV WRITE setDeviceInfo_ZYV NOTIFY
            DeviceInfo_ZYVChanged)
    Q_PROPERTY(QString DeviceInfo_OrderDesignation READ DeviceInfo_OrderDesignation WRITE
            setDeviceInfo_OrderDesignation NOTIFY DeviceInfo_OrderDesignationChanged)
    Q_PROPERTY(QString DeviceInfo_OrderDesignation_AditionalText READ
            DeviceInfo_OrderDesignation_AditionalText WRITE
                setDeviceInfo_OrderDesignation_AditionalText NOTIFY
                    DeviceInfo_OrderDesignation_AditionalTextChanged)
    Q_PROPERTY(QString DeviceInfo_CalibrationDate READ DeviceInfo_CalibrationDate WRITE
            setDeviceInfo_CalibrationDate NOTIFY DeviceInfo_CalibrationDateChanged)
    Q_PROPERTY(QString DeviceInfo_NextCalibrationDate READ DeviceInfo_NextCalibrationDate WRITE
            setDeviceInfo_NextCalibrationDate NOTIFY DeviceInfo_NextCalibrationDateChanged)
    Q_PROPERTY(QString DeviceInfo_FwVersion READ DeviceInfo_FwVersion WRITE setDeviceInfo_FwVersion
            NOTIFY DeviceInfo_FwVersionChanged)
    Q_PROPERTY(QString DeviceInfo_HwVersion READ DeviceInfo_HwVersion WRITE setDeviceInfo_HwVersion
            NOTIFY DeviceInfo_HwVersionChanged)
    Q_PROPERTY(QString DeviceInfo_Tester READ DeviceInfo_Tester WRITE setDeviceInfo_Tester NOTIFY
            DeviceInfo_TesterChanged)
    Q_PROPERTY(bool WLAN_enabled READ WLAN_enabled WRITE setWLAN_enabled NOTIFY WLAN_enabledChanged)
    Q_PROPERTY(QString WLAN_SSID READ WLAN_SSID WRITE setWLAN_SSID NOTIFY WLAN_SSIDChanged)
    Q_PROPERTY(int persistenSettingsLanguageOption READ persistenSettingsLanguageOption WRITE
            setPersistenSettingsLanguageOption NOTIFY persistenSettingsLanguageOptionChanged)

public:
    // The constructor is public, but a second object would bring its own mutex and its own cache:
    // the two would not lock each other out, and each would miss the other's changes until its
    // next load.
    explicit PersistentSettings(QObject *parent = nullptr);

    // Start-up: brings the working file into place (factory copy when missing or broken), loads
    // it, pushes the identity to the device information and stores the program's version.
    void init();
    bool settingsFileExists() const;
    // True when init found the working file broken, kept it aside and started anew: the
    // user's settings are gone and the start-up tells the user so.
    bool brokenFileReplacedAtStart() const { return m_brokenFileReplaced; }
    bool copyDefaultSettingsFile();
    // Getters asked before the first load have no stored text to answer from. A settings file
    // edited from outside likewise stays unseen until the next load or the next change through
    // this class.
    void load();
    // Start-up runs this after the file is loaded; earlier, the cache would have no stored
    // identity to push.
    bool initDeviceInformation();

    // Generic access. setValue and setTopLevelValue return false when the file could not be
    // read or the new document could not be written; the old file then stays as it was.
    bool setValue(const QString &group, const QString &key, const QString &value);
    // Takes no group: the key sits directly in the top object of the document, beside the groups.
    bool setTopLevelValue(const QString &key, const QString &value);
    // Unlike the cache lookup, this has no flag for a key that was found, and unlike the setters
    // no success result; the text is all the caller gets.
    QString readValueFromFile(const QString &group, const QString &key) const;
    QString readTopLevelValueFromFile(const QString &name) const;
    // Returns nothing, so a caller that depends on the new file has to check for it separately.
    void writeDefaultSettingsFile(const QString &fileName);

    // Writes one coefficient of "ADCActiveConditioning" (families 0 ODU, 1 FREMD1_U, 2 FREMD2_U,
    // 3 FREMD1_I, 4 FREMD2_I) and announces it; false when the write failed.
    bool setActiveConditioningParam(int channelType, int paramIndex, int paramValue);

    // "DeviceInfo"
    QString DeviceInfo_ProductName() const;
    // The typed setters return nothing. A caller that must know whether the value reached the file
    // needs setValue, which reports it.
    void setDeviceInfo_ProductName(const QString &value);
    QString DeviceInfo_Serial() const;
    void setDeviceInfo_Serial(const QString &value);
    QString DeviceInfo_Manufacturer() const;
    void setDeviceInfo_Manufacturer(const QString &value);
    QString DeviceInfo_ProductionDate() const;
    void setDeviceInfo_ProductionDate(const QString &value);
    QString DeviceInfo_FCC() const;
    void setDeviceInfo_FCC(const QString &value);
    QString DeviceInfo_ZYV() const;
    void setDeviceInfo_ZYV(const QString &value);
    QString DeviceInfo_OrderDesignation() const;
    void setDeviceInfo_OrderDesignation(const QString &value);
    QString DeviceInfo_OrderDesignation_AditionalText() const;
    // The spelling "Aditional" is part of the property, both accessors and the signal. QML finds
    // properties by name at run time, so a rename has to cover all of them and the QML users
    // together, and the C++ compiler will not report a forgotten QML use.
    void setDeviceInfo_OrderDesignation_AditionalText(const QString &value);
    QString DeviceInfo_CalibrationDate() const;
    // Dates pass through as plain text; the type enforces neither a format nor that the next
    // calibration lies after the last one.
    void setDeviceInfo_CalibrationDate(const QString &value);
    QString DeviceInfo_NextCalibrationDate() const;
    void setDeviceInfo_NextCalibrationDate(const QString &value);
    QString DeviceInfo_FwVersion() const;
    void setDeviceInfo_FwVersion(const QString &value);
    QString DeviceInfo_HwVersion() const;
    void setDeviceInfo_HwVersion(const QString &value);
    QString DeviceInfo_Tester() const;
    void setDeviceInfo_Tester(const QString &value);
    int persistenSettingsLanguageOption() const;
    // The spelling "persisten" recurs in the property, the getter and the signal, and has to stay
    // the same in all of them for bindings to work.
    void setPersistenSettingsLanguageOption(int value);
    // Has a change signal but no Q_PROPERTY, so QML cannot bind to it; C++ users connect to the
    // signal and call this getter.
    int DeviceInfo_CsvFormat() const;
    void setDeviceInfo_CsvFormat(int value);

    // "WLAN"
    bool WLAN_enabled() const;
    void setWLAN_enabled(bool value);
    QString WLAN_SSID() const;
    void setWLAN_SSID(const QString &value);
    // The pass phrase is neither a property nor announced by a signal of its own. Code that must
    // use a new one has to read it again itself.
    QString WLAN_Password() const;
    void setWLAN_Password(const QString &value);
    int WLAN_SecurityFormat() const;
    void setWLAN_SecurityFormat(const int &value);
    // The channel is handed over as text, unlike the security format, so a caller that needs a
    // number must convert it and handle text that is not one.
    QString WLAN_Channel() const;
    void setWLAN_Channel(const QString &value);

    // "ADCActiveConditioning"
    QString ADC_ODUParam0() const;
    // Coefficients are texts here but integers in setActiveConditioningParam, so a caller of these
    // setters does its own formatting.
    void setADC_ODUParam0(const QString &value);
    QString ADC_ODUParam1() const;
    void setADC_ODUParam1(const QString &value);
    QString ADC_ODUParam2() const;
    void setADC_ODUParam2(const QString &value);
    // The FREMD names count from 1 to 3, while the ODU names count from 0 to 2. Code that loops
    // over all families must not assume the same first number for each.
    QString ADC_FREMD1_U_Param1() const;
    void setADC_FREMD1_U_Param1(const QString &value);
    QString ADC_FREMD1_U_Param2() const;
    void setADC_FREMD1_U_Param2(const QString &value);
    QString ADC_FREMD1_U_Param3() const;
    void setADC_FREMD1_U_Param3(const QString &value);
    QString ADC_FREMD2_U_Param1() const;
    void setADC_FREMD2_U_Param1(const QString &value);
    QString ADC_FREMD2_U_Param2() const;
    void setADC_FREMD2_U_Param2(const QString &value);
    QString ADC_FREMD2_U_Param3() const;
    void setADC_FREMD2_U_Param3(const QString &value);
    QString ADC_FREMD1_I_Param1() const;
    void setADC_FREMD1_I_Param1(const QString &value);
    QString ADC_FREMD1_I_Param2() const;
    void setADC_FREMD1_I_Param2(const QString &value);
    QString ADC_FREMD1_I_Param3() const;
    void setADC_FREMD1_I_Param3(const QString &value);
    QString ADC_FREMD2_I_Param1() const;
    void setADC_FREMD2_I_Param1(const QString &value);
    QString ADC_FREMD2_I_Param2() const;
    void setADC_FREMD2_I_Param2(const QString &value);
    QString ADC_FREMD2_I_Param3() const;
    void setADC_FREMD2_I_Param3(const QString &value);

    // "IdleTimePowerOff"
    bool IdleTimePowerOff_Option() const;
    void setIdleTimePowerOff_Option(bool value);
    void setIdleTimePowerOff_OptionQuiet(bool value);
    int IdleTimePowerOff_Time() const;
    void setIdleTimePowerOff_Time(int value);

    // "Backlight"
    bool Backlight_Enabled() const;
    void setBacklight_Enabled(bool value);
    int Backlight_Brightness() const;
    // Neither brightness nor dimming has a change signal; only the on/off state has one.
    void setBacklight_Brightness(int value);
    int Backlight_Dimming() const;
    void setBacklight_Dimming(int value);

    // "Display"
    int Display_DisplayFiltering() const;
    // From this group down to the calculation channels no setting has a change signal. Whoever
    // keeps a copy of such a value must read it again after a change.
    void setDisplay_DisplayFiltering(int value);

    // "Global Units"
    int GlobalUnit_Pressure() const;
    void setGlobalUnit_Pressure(int value);
    int GlobalUnit_Temperature() const;
    void setGlobalUnit_Temperature(int value);
    int GlobalUnit_Flow() const;
    void setGlobalUnit_Flow(int value);
    int GlobalUnit_RotationalSpeed() const;
    void setGlobalUnit_RotationalSpeed(int value);
    int GlobalUnit_Volume() const;
    void setGlobalUnit_Volume(int value);
    int GlobalUnit_Power() const;
    void setGlobalUnit_Power(int value);

    // "Keyboard Format"
    int KeyboardFormat_Index() const;
    void setKeyboardFormat_Index(int value);

    // "Measurement Method"
    int MeasurementMethod_Type() const;
    void setMeasurementMethod_Type(int value);
    // 64 bits wide, with a reader of its own: a duration above 2147483647 would not fit the int
    // that readInt returns.
    qint64 MeasurementMethod_DurationMax() const;
    void setMeasurementMethod_DurationMax(qint64 value);

    // "Measurement Stop Enable"
    bool MeasurementStop_EnableOption() const;
    void setMeasurementStop_EnableOption(bool value);

    // "Data Logger Settings"
    int DataLogger_StorageRate() const;
    // Each setter is a separate change of the whole file. Changing all eleven logger values means
    // eleven rounds of write, sync and rename, and between two of them another thread can read a
    // mixture of old and new values.
    void setDataLogger_StorageRate(int value);
    int DataLogger_StorageTime() const;
    void setDataLogger_StorageTime(int value);
    bool DataLogger_TriggerEnabled() const;
    void setDataLogger_TriggerEnabled(bool value);
    int DataLogger_PreTriggerTime() const;
    void setDataLogger_PreTriggerTime(int value);
    double DataLogger_TriggerLevel() const;
    // The level and its unit are separate keys. After a level of 5.0 is stored and before the new
    // unit follows, a reader can still pair 5.0 with the old unit.
    void setDataLogger_TriggerLevel(double value);
    int DataLogger_TriggerInput() const;
    void setDataLogger_TriggerInput(int value);
    QString DataLogger_TriggerUnit() const;
    void setDataLogger_TriggerUnit(const QString &value);
    int DataLogger_TriggerSlope() const;
    void setDataLogger_TriggerSlope(int value);
    bool DataLogger_RingBuffer() const;
    void setDataLogger_RingBuffer(bool value);
    bool DataLogger_AutoRepeat() const;
    void setDataLogger_AutoRepeat(bool value);
    QString DataLogger_FileName() const;
    void setDataLogger_FileName(const QString &value);

    // "Time Settings"
    bool TimeSettings_TimeFormat() const;
    void setTimeSettings_TimeFormat(bool value);
    int TimeSettings_DateFormat() const;
    void setTimeSettings_DateFormat(int value);
    bool TimeSettings_AutoSync() const;
    void setTimeSettings_AutoSync(bool value);

    // "Analog_Temp_Calibration"
    int AnalogTempCalibration_Lin() const;
    // The calibration values are whole numbers: a double passed here is cut by the C++ conversion,
    // 1.9 becoming 1.
    void setAnalogTempCalibration_Lin(int value);
    int AnalogTempCalibration_Offset() const;
    void setAnalogTempCalibration_Offset(int value);
    int AnalogTempCalibration_Gain() const;
    void setAnalogTempCalibration_Gain(int value);

    // "Calculation Channel Settings"
    bool CalcChannel_Calc1Enable() const;
    // The two calculation channels have the same six values, each with its own methods rather than
    // a channel index, so a change to one channel's set usually has to be repeated for the other.
    void setCalcChannel_Calc1Enable(bool value);
    QString CalcChannel_Calc1Name() const;
    void setCalcChannel_Calc1Name(const QString &value);
    int CalcChannel_Calc1Formula() const;
    void setCalcChannel_Calc1Formula(int value);
    QString CalcChannel_Calc1Input1() const;
    void setCalcChannel_Calc1Input1(const QString &value);
    QString CalcChannel_Calc1Input2() const;
    void setCalcChannel_Calc1Input2(const QString &value);
    QString CalcChannel_Calc1Input3() const;
    void setCalcChannel_Calc1Input3(const QString &value);
    bool CalcChannel_Calc2Enable() const;
    void setCalcChannel_Calc2Enable(bool value);
    QString CalcChannel_Calc2Name() const;
    void setCalcChannel_Calc2Name(const QString &value);
    int CalcChannel_Calc2Formula() const;
    void setCalcChannel_Calc2Formula(int value);
    QString CalcChannel_Calc2Input1() const;
    void setCalcChannel_Calc2Input1(const QString &value);
    QString CalcChannel_Calc2Input2() const;
    void setCalcChannel_Calc2Input2(const QString &value);
    QString CalcChannel_Calc2Input3() const;
    void setCalcChannel_Calc2Input3(const QString &value);

signals:
    // The signals without arguments say only that something changed; the receiver calls the
    // getter. As the mutex is already free by then, another thread may have stored a newer value,
    // and the getter returns that one. With Qt's default connection type, a receiver living in
    // another thread than the emitting one gets the signal through its event loop, so later than
    // the change.
    void DeviceInfo_ProductNameChanged();
    void DeviceInfo_SerialChanged();
    void DeviceInfo_ManufacturerChanged();
    void DeviceInfo_ProductionDateChanged();
    void DeviceInfo_FCCChanged();
    void DeviceInfo_ZYVChanged();
    void DeviceInfo_OrderDesignationChanged();
    void DeviceInfo_OrderDesignation_AditionalTextChanged();
    void DeviceInfo_CalibrationDateChanged();
    void DeviceInfo_NextCalibrationDateChanged();
    void DeviceInfo_FwVersionChanged();
    void DeviceInfo_HwVersionChanged();
    void DeviceInfo_TesterChanged();
    void persistenSettingsLanguageOptionChanged();
    void WLAN_enabledChanged();
    void WLAN_SSIDChanged();
    // Carries the family, index and value, so a receiver need not map them back to one of the
    // fifteen getters.
    void activeConditioningParamChanged(int channelType, int paramIndex, int paramValue);
    void idleTimePowerOffOptionChanged(bool enabled);
    void idleTimePowerOffTimeChanged(int value);
    // The argument holds the state; the signal's name alone does not mean that the light is on.
    void backlightEnabled(bool enabled);
    void DeviceInfo_CsvFormatChanged();

private:
    // Unreadable and Broken must stay apart. Only a file that was read but does not parse may be
    // replaced by the factory copy; doing so after a mere read failure would throw away settings
    // that may be intact.
    enum class ReadResult { Ok, Unreadable, Broken };

    QString workingFile() const;
    QString factoryFile() const;
    // Being const, it only judges the file and leaves any repair to the caller. The object behind
    // top is meant for use after Ok.
    ReadResult readDocument(const QString &path, QJsonObject *top) const;
    // On false the change has to be given up. Going on with an empty object would write a document
    // holding just the one new key and lose all other settings.
    bool readWorkingDocumentForChange(QJsonObject *top);
    // Takes the complete document, not just the changed group, since the result replaces the file.
    // The temporary file shares the folder because a rename is atomic only within one file system,
    // and the sync comes first so that a power cut does not leave the settings name on unwritten
    // data.
    bool writeWorkingDocument(const QJsonObject &top);
    // Has to come before the factory copy takes over the working name, or the broken contents
    // would be lost.
    void keepBrokenFileAside();
    // A program stopped between creating the temporary file and renaming it leaves that file
    // behind. Cleaning up must not overlap a running write, whose file would vanish before its
    // rename.
    void removeStaleTemporaryFiles();

    // setValue followed by a reload of the cache; false when nothing was written.
    bool storeSetting(const QString &group, const QString &key, const QString &text);
    bool storeIdleTimeOption(bool enabled);

    // The found flag separates a missing key from one that holds an empty text. Without it both
    // would convert to an empty QString, and the readers could not tell when the fallback applies.
    QVariant cached(const QString &group, const QString &key, bool *found) const;
    QString readText(const QString &group, const QString &key, const QString &fallback) const;
    // The fallback comes with each call, so every getter can have its own default instead of a
    // shared 0.
    int readInt(const QString &group, const QString &key, int fallback) const;
    qint64 readInt64(const QString &group, const QString &key, qint64 fallback) const;
    bool readBool(const QString &group, const QString &key, bool fallback) const;
    double readDouble(const QString &group, const QString &key, double fallback) const;
    int readTruncated(const QString &group, const QString &key, int fallback) const;

    // Mutable so that const getters can lock it. Recursive because operations nest: storeSetting,
    // for one, includes a setValue, and a plain std::mutex must not be locked twice by the same
    // thread. Emitting signals only after the release keeps a slot that waits for another thread
    // from blocking that thread on the store.
    mutable std::recursive_mutex m_mutex;
    // Const, so it is fixed in the constructor's initializer list and can be read without the
    // mutex.
    const QString m_factoryFilePath;
    QString m_settingsFilePath;
    // Holds the document as of the last load, with each group as a nested map, so a lookup goes
    // first by group and then by key.
    QVariantMap m_cache;
    bool m_brokenFileReplaced = false;
};

} // namespace managers
