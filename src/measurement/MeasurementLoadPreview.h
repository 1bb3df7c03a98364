/*
 * Holds the header of one measurement as Qt properties, so that QML can bind to it without knowing
 * the file format. A value passes from a setter into its private member, is announced by a signal
 * of its own and is fetched again through the getter. The two opening slots take a folder path and
 * a name. The outcome for the user leaves by signals: one asks for the preview screen, the other
 * carries a message. The text conversions are static and need no object, so other code can format
 * times the same way. The object holds one header at a time, so its members are shared by all
 * views bound to it.
 */
#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QObject>
#include <QString>

#include <cstdint>

// The header of a stored measurement, read from its preview files, as texts for the preview
// screen and the curve view's information pane ("measurementLoadPreview"). Reads only the
// preview pair and writes nothing. GUI thread; a read is synchronous (the preview file holds a
// handful of small blocks).
//
// A property that a file does not supply keeps what the measurement read before gave it.
class MeasurementLoadPreview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString MeasurementName READ measurementName WRITE setMeasurementName NOTIFY MeasurementNameChanged)
    Q_PROPERTY(QString MeasurementStartDate READ measurementStartDate WRITE setMeasurementStartDate NOTIFY MeasurementStartDateChanged)
    Q_PROPERTY(QString MeasurementStopDate READ measurementStopDate WRITE setMeasurementStopDate NOTIFY MeasurementStopDateChanged)
    Q_PROPERTY(QString MeasurementTotalTime READ measurementTotalTime WRITE setMeasurementTotalTime NOTIFY MeasurementTotalTimeChanged)
    Q_PROPERTY(QString MeasurementStorageRate READ measurementStorageRate WRITE setMeasurementStorageRate NOTIFY MeasurementStorageRateChanged)
    Q_PROPERTY(int MeasurementNumberOfChannels READ measurementNumberOfChannels WRITE setMeasurementNumberOfChannels NOTIFY MeasurementNumberOfChannelsChanged)
    Q_PROPERTY(int MeasurementMethod READ measurementMethod WRITE setMeasurementMethod NOTIFY MeasurementMethodChanged)
    Q_PROPERTY(QString MeasurementComment READ measurementComment WRITE setMeasurementComment NOTIFY MeasurementCommentChanged)
    Q_PROPERTY(bool MeasurementRecordingMinMax READ measurementRecordingMinMax WRITE setMeasurementRecordingMinMax NOTIFY MeasurementRecordingMinMaxChanged)
    Q_PROPERTY(bool MeasurementRingMemory READ measurementRingMemory WRITE setMeasurementRingMemory NOTIFY MeasurementRingMemoryChanged)
    Q_PROPERTY(QString MeasurementStorageTime READ measurementStorageTime WRITE setMeasurementStorageTime NOTIFY MeasurementStorageTimeChanged)
    Q_PROPERTY(QString MeasurementTriggerChannelName READ measurementTriggerChannelName WRITE setMeasurementTriggerChannelName NOTIFY MeasurementTriggerChannelNameChanged)
    Q_PROPERTY(QString MeasurementTriggerChannelLevel READ measurementTriggerChannelLevel WRITE setMeasurementTriggerChannelLevel NOTIFY MeasurementTriggerChannelLevelChanged)
    Q_PROPERTY(QString MeasurementTriggerChannelUnit READ measurementTriggerChannelUnit WRITE setMeasurementTriggerChannelUnit NOTIFY MeasurementTriggerChannelUnitChanged)
    Q_PROPERTY(bool MeasurementTriggerEnabled READ measurementTriggerEnabled WRITE setMeasurementTriggerEnabled NOTIFY MeasurementTriggerEnabledChanged)
    Q_PROPERTY(QString MeasurementTriggerPreTriggerTime READ measurementTriggerPreTriggerTime WRITE setMeasurementTriggerPreTriggerTime NOTIFY MeasurementTriggerPreTriggerTimeChanged)
    Q_PROPERTY(bool MeasurementAutoRepeat READ measurementAutoRepeat WRITE setMeasurementAutoRepeat NOTIFY MeasurementAutoRepeatChanged)
    Q_PROPERTY(bool LoadPreviewFromCurveView READ loadPreviewFromCurveView WRITE setLoadPreviewFromCurveView NOTIFY LoadPreviewFromCurveViewChanged)

public:
    // With a parent, Qt deletes this object together with it; without one, the creator has to.
    // Being explicit, it keeps a bare QObject pointer from turning into a preview object by
    // accident.
    explicit MeasurementLoadPreview(QObject *parent = nullptr);

    // Texts of the storage intervals (µs, exact values) and of the pre-trigger a recording held
    // (the options' texts, else seconds).
    static QString intervalToText(uint64_t us);
    // Signed, unlike the other two conversions: a negative time arrives as it is. As uint64_t, -1
    // would become 18446744073709551615.
    static QString pretriggerToText(int64_t us);
    // "D:HH:MM:SS" of a duration in µs; days may take more than two digits.
    static QString durationToText(uint64_t us);

    // The getters read the members directly and take no lock, which holds only as long as reads
    // and writes stay on one thread. QString is implicitly shared, so returning it by value copies
    // no characters.
    QString measurementName() const { return m_measurementName; }
    QString measurementStartDate() const { return m_measurementStartDate; }
    QString measurementStopDate() const { return m_measurementStopDate; }
    QString measurementTotalTime() const { return m_measurementTotalTime; }
    QString measurementStorageRate() const { return m_measurementStorageRate; }
    // 0 until a count is set, so 0 alone does not tell whether a header was read.
    int measurementNumberOfChannels() const { return m_measurementNumberOfChannels; }
    // A plain int: the type itself does not restrict it to known methods, so a view that chooses
    // by it needs a branch for other numbers.
    int measurementMethod() const { return m_measurementMethod; }
    QString measurementComment() const { return m_measurementComment; }
    bool measurementRecordingMinMax() const { return m_measurementRecordingMinMax; }
    bool measurementRingMemory() const { return m_measurementRingMemory; }
    QString measurementStorageTime() const { return m_measurementStorageTime; }
    QString measurementTriggerChannelName() const { return m_measurementTriggerChannelName; }
    // Level and unit are separate properties with separate signals. A binding that joins them can
    // run between the two updates and briefly show a new level with the previous unit.
    QString measurementTriggerChannelLevel() const { return m_measurementTriggerChannelLevel; }
    QString measurementTriggerChannelUnit() const { return m_measurementTriggerChannelUnit; }
    // The getters of the trigger's name, level, unit and pre-trigger time do not look at this
    // flag. They return their texts even when it is false, so a view has to check it before
    // showing them.
    bool measurementTriggerEnabled() const { return m_measurementTriggerEnabled; }
    QString measurementTriggerPreTriggerTime() const { return m_measurementTriggerPreTriggerTime; }
    bool measurementAutoRepeat() const { return m_measurementAutoRepeat; }
    bool loadPreviewFromCurveView() const { return m_loadPreviewFromCurveView; }

signals:
    // The change signals carry no value: a binding calls the getter again when one arrives. The
    // member therefore has to be stored before its signal is emitted, or the binding picks up the
    // old value. One signal for each property keeps the other bindings from being evaluated again.
    void MeasurementNameChanged();
    void MeasurementStartDateChanged();
    void MeasurementStopDateChanged();
    void MeasurementTotalTimeChanged();
    void MeasurementStorageRateChanged();
    void MeasurementNumberOfChannelsChanged();
    void MeasurementMethodChanged();
    void MeasurementCommentChanged();
    void MeasurementRecordingMinMaxChanged();
    void MeasurementRingMemoryChanged();
    void MeasurementStorageTimeChanged();
    void MeasurementTriggerChannelNameChanged();
    void MeasurementTriggerChannelLevelChanged();
    void MeasurementTriggerChannelUnitChanged();
    void MeasurementTriggerEnabledChanged();
    void MeasurementTriggerPreTriggerTimeChanged();
    void MeasurementAutoRepeatChanged();
    void LoadPreviewFromCurveViewChanged();
    // Carries no data, so the receiver takes what it shows from the properties; they have to be
    // filled before this is emitted.
    void signalOpenPreviewScreen();
    // The defaults let an emit stop after confirmation; a five-argument receiver then gets
    // ModuleNone and 0. The enums are written with their namespace because string-based
    // connections compare the type names as text.
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    // The setters are the WRITE functions of the properties and slots as well, so a QML assignment
    // and a connected signal take the same way in. Code that changes a member directly has to emit
    // the matching signal itself, or bound views keep the old value.
    void setMeasurementName(const QString &value);
    void setMeasurementStartDate(const QString &value);
    void setMeasurementStopDate(const QString &value);
    void setMeasurementTotalTime(const QString &value);
    void setMeasurementStorageRate(const QString &value);
    void setMeasurementNumberOfChannels(int value);
    void setMeasurementMethod(int value);
    void setMeasurementComment(const QString &value);
    void setMeasurementRecordingMinMax(bool value);
    void setMeasurementRingMemory(bool value);
    void setMeasurementStorageTime(const QString &value);
    void setMeasurementTriggerChannelName(const QString &value);
    void setMeasurementTriggerChannelLevel(const QString &value);
    void setMeasurementTriggerChannelUnit(const QString &value);
    void setMeasurementTriggerEnabled(bool value);
    void setMeasurementTriggerPreTriggerTime(const QString &value);
    void setMeasurementAutoRepeat(bool value);
    void setLoadPreviewFromCurveView(bool value);
    // Reads the preview pair of measurementName in measurementPath into the properties; true
    // when the whole preview file was read.
    bool openMeasurementPreview(QString measurementPath, QString measurementName);
    // Opens the preview screen, or reports the measurement as damaged.
    void handleOpenMeasurementPreview(QString measurementPath, QString measurementName);

private:
    // The texts start as null strings, which count as empty, so a view bound before the first read
    // shows blanks.
    QString m_measurementName;
    QString m_measurementStartDate;
    QString m_measurementStopDate;
    QString m_measurementTotalTime;
    QString m_measurementStorageRate;
    // The numbers and flags need their initial values here: unlike QString they have no default
    // constructor, and a binding may read them before anything is set.
    int m_measurementNumberOfChannels = 0;
    int m_measurementMethod = 0;
    QString m_measurementComment;
    bool m_measurementRecordingMinMax = false;
    bool m_measurementRingMemory = false;
    QString m_measurementStorageTime;
    QString m_measurementTriggerChannelName;
    QString m_measurementTriggerChannelLevel;
    QString m_measurementTriggerChannelUnit;
    bool m_measurementTriggerEnabled = false;
    QString m_measurementTriggerPreTriggerTime;
    bool m_measurementAutoRepeat = false;
    bool m_loadPreviewFromCurveView = false;
};
