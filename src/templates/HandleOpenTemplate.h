#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementMethodSettings.h"
#include "templates/TemplateChannel.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace managers {

class Template;

// Reads a stored template (a user template chosen in a template list, or the default template
// saved at the last shutdown) and holds what it read until the next read: the method and the
// data-logger settings as preview properties, name, date and comment, and the channels as
// records. Opening changes no channel and no setting; the method reaches the measurement
// settings only when they pull it through fillMethodSettings.
//
// Records are shared: every list and model that keeps some holds them through TemplateChannelPtr,
// and a record is freed when the last holder drops it. GUI thread only; no lock.
class HandleOpenTemplate : public QObject, public util::Singleton<HandleOpenTemplate>
{
    Q_OBJECT
    Q_PROPERTY(QString templateMeasurementMethodQString READ templateMeasurementMethodQString WRITE setTemplateMeasurementMethodQString NOTIFY templateMeasurementMethodQStringChanged)
    Q_PROPERTY(QString templateCreationDate READ templateCreationDate WRITE setTemplateCreationDate NOTIFY templateCreationDateChanged)
    Q_PROPERTY(QString templateStorageRate READ templateStorageRate WRITE setTemplateStorageRate NOTIFY templateStorageRateChanged)
    Q_PROPERTY(QString templateStorageTime READ templateStorageTime WRITE setTemplateStorageTime NOTIFY templateStorageTimeChanged)
    Q_PROPERTY(bool templateRingBuffer READ templateRingBuffer WRITE setTemplateRingBuffer NOTIFY templateRingBufferChanged)
    Q_PROPERTY(bool templateAutoRepeat READ templateAutoRepeat WRITE setTemplateAutoRepeat NOTIFY templateAutoRepeatChanged)
    Q_PROPERTY(bool templateTrigger READ templateTrigger WRITE setTemplateTrigger NOTIFY templateTriggerChanged)
    Q_PROPERTY(float templateTriggerLevel READ templateTriggerLevel WRITE setTemplateTriggerLevel NOTIFY templateTriggerLevelChanged)
    Q_PROPERTY(QString templateTriggerChannel READ templateTriggerChannel WRITE setTemplateTriggerChannel NOTIFY templateTriggerChannelChanged)
    Q_PROPERTY(QString templateTriggerUnitType READ templateTriggerUnitType WRITE setTemplateTriggerUnitType NOTIFY templateTriggerUnitTypeChanged)
    Q_PROPERTY(QString templateComment READ templateComment WRITE setTemplateComment NOTIFY templateCommentChanged)
    Q_PROPERTY(quint64 templatePretriggerTime_us READ templatePretriggerTime_us WRITE setTemplatePretriggerTime_us NOTIFY templatePretriggerTime_usChanged)
    Q_PROPERTY(bool templateRecordingMinMax READ templateRecordingMinMax WRITE setTemplateRecordingMinMax NOTIFY templateRecordingMinMaxChanged)
    Q_PROPERTY(MeasurementEnums::TriggerSlope templateTriggerSlope READ templateTriggerSlope WRITE setTemplateTriggerSlope NOTIFY templateTriggerSlopeChanged)
    Q_PROPERTY(QString templateTriggerEdge READ templateTriggerEdge WRITE setTemplateTriggerEdge NOTIFY templateTriggerEdgeChanged)
    Q_PROPERTY(QString templateTriggerChannelType READ templateTriggerChannelType WRITE setTemplateTriggerChannelType NOTIFY templateTriggerChannelTypeChanged)
    Q_PROPERTY(QString templateTriggerChannelName READ templateTriggerChannelName WRITE setTemplateTriggerChannelName NOTIFY templateTriggerChannelNameChanged)

public:
    // At most this many channel records are taken from one file; further entries count as
    // damaged. The instrument never has nearly as many channels.
    static constexpr int kMaxChannels = 256;

    explicit HandleOpenTemplate(QObject *parent = nullptr);
    ~HandleOpenTemplate() override;

    // The default template's file (mapped into the device root).
    static QString defaultTemplatePath();

    // Copies the method settings read last (of a user template or the default template) into
    // settings; its trigger channel description stays as it is.
    void fillMethodSettings(MeasurementMethodSettings &settings) const;
    // The records of the last openTemplate / handleOpenDefaultTemplate.
    TemplateChannelList openedTemplateChannels() const { return m_openedChannels; }
    TemplateChannelList templateChannels() const { return m_defaultChannels; }
    // The template openTemplate reads; not owned (a list entry, which lives with its list).
    void setSelectedTemplate(Template *selected);
    Template *selectedTemplate() const;

    // Text of an exact duration in microseconds ("1 ms", "10 min", "3 days"); "UNKNOWN" for
    // every other value.
    static QString durationText(qint64 microseconds);

    // Which reader a read is for.
    enum class Reader { Opened, Default };
    // Takes a template's object as the given reader does after opening the file (the gate,
    // the preview members, the records, the damage report). Returns whether the gate passed.
    bool readTemplateObject(const QJsonObject &json, Reader reader);

    int templateMeasurementMethod() const { return m_measurementMethod; }
    void setTemplateMeasurementMethod(int method) { m_measurementMethod = method; }
    qint64 templateStorageInterval_us() const { return m_storageInterval_us; }
    qint64 templateStorageTime_us() const { return m_storageTime_us; }
    int templateTriggerQuantity() const { return m_triggerQuantity; }
    void setTemplateTriggerQuantity(int quantity);
    int templateTriggerDefaultUnitType() const { return m_triggerDefaultUnitType; }
    void setTemplateTriggerDefaultUnitType(int type) { m_triggerDefaultUnitType = type; }
    int templateTriggerCurrentUnitType() const { return m_triggerCurrentUnitType; }
    void setTemplateTriggerCurrentUnitType(int type) { m_triggerCurrentUnitType = type; }
    QString templateTriggerCustomUnitType() const { return m_triggerCustomUnitType; }
    void setTemplateTriggerCustomUnitType(const QString &text) { m_triggerCustomUnitType = text; }

    QString templateMeasurementMethodQString() const { return m_methodText; }
    void setTemplateMeasurementMethodQString(const QString &text);
    QString templateCreationDate() const { return m_creationDate; }
    void setTemplateCreationDate(const QString &date);
    QString templateStorageRate() const { return m_storageRate; }
    void setTemplateStorageRate(const QString &text);
    QString templateStorageTime() const { return m_storageTime; }
    void setTemplateStorageTime(const QString &text);
    bool templateRingBuffer() const { return m_ringBuffer; }
    void setTemplateRingBuffer(bool on);
    bool templateAutoRepeat() const { return m_autoRepeat; }
    void setTemplateAutoRepeat(bool on);
    bool templateTrigger() const { return m_trigger; }
    void setTemplateTrigger(bool on);
    float templateTriggerLevel() const { return m_triggerLevel; }
    void setTemplateTriggerLevel(float level);
    QString templateTriggerChannel() const { return m_triggerChannel; }
    void setTemplateTriggerChannel(const QString &channel);
    QString templateTriggerUnitType() const { return m_triggerUnitType; }
    void setTemplateTriggerUnitType(const QString &unit);
    QString templateComment() const { return m_comment; }
    void setTemplateComment(const QString &comment);
    quint64 templatePretriggerTime_us() const { return m_pretriggerTime_us; }
    void setTemplatePretriggerTime_us(quint64 microseconds);
    bool templateRecordingMinMax() const { return m_recordingMinMax; }
    void setTemplateRecordingMinMax(bool on);
    MeasurementEnums::TriggerSlope templateTriggerSlope() const { return m_triggerSlope; }
    void setTemplateTriggerSlope(MeasurementEnums::TriggerSlope slope);
    QString templateTriggerEdge() const { return m_triggerEdge; }
    void setTemplateTriggerEdge(const QString &edge);
    QString templateTriggerChannelType() const { return m_triggerChannelType; }
    void setTemplateTriggerChannelType(const QString &type);
    QString templateTriggerChannelName() const { return m_triggerChannelName; }
    void setTemplateTriggerChannelName(const QString &name);

signals:
    void templateMeasurementMethodQStringChanged();
    void templateCreationDateChanged();
    void templateStorageRateChanged();
    void templateStorageTimeChanged();
    void templateRingBufferChanged();
    void templateAutoRepeatChanged();
    void templateTriggerChanged();
    void templateTriggerLevelChanged();
    void templateTriggerChannelChanged();
    void templateCommentChanged();
    void templateIsValid();
    void templatePretriggerTime_usChanged();
    void templateRecordingMinMaxChanged();
    void templateTriggerSlopeChanged();
    void templateTriggerUnitTypeChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalTemplateNameInfoLine(QString templateName);
    void templateTriggerEdgeChanged();
    void templateTriggerChannelTypeChanged();
    void templateTriggerChannelNameChanged();

public slots:
    // Reads the selected template; without a selected template it does nothing.
    void openTemplate();
    // The record at that position of the opened template, null outside the list. The record
    // stays valid while the opened list holds it (until the next openTemplate).
    managers::TemplateChannel *getTemplateChannel(int templateIndex) const;
    QString templateName() const { return m_templateName; }
    void setTemplateName(QString newTemplateName);
    // Reads the default template.
    void handleOpenDefaultTemplate();

private:
    void readMeasurementParameters(const QJsonObject &p);
    // A record for one entry, null when the entry lacks a member every record needs.
    static TemplateChannelPtr readChannel(const QJsonValue &entry, Reader reader);

    TemplateChannelList m_openedChannels;
    TemplateChannelList m_defaultChannels;
    QString m_templateName;
    QString m_methodText;
    QString m_creationDate;
    qint64 m_storageInterval_us = 0;
    QString m_storageRate;
    qint64 m_storageTime_us = 0;
    QString m_storageTime;
    bool m_ringBuffer = false;
    bool m_autoRepeat = false;
    bool m_trigger = false;
    bool m_recordingMinMax = false;
    float m_triggerLevel = 0.0f;
    quint64 m_pretriggerTime_us = 0;
    MeasurementEnums::TriggerSlope m_triggerSlope = MeasurementEnums::RISING_EDGE;
    int m_triggerQuantity = 0;
    int m_triggerDefaultUnitType = 0;
    int m_triggerCurrentUnitType = 0;
    QString m_triggerCustomUnitType;
    QString m_triggerChannel;
    QString m_triggerChannelName;
    QString m_triggerUnitType;
    QString m_triggerEdge;
    QString m_triggerChannelType;
    QString m_comment;
    int m_measurementMethod = MeasurementEnums::MEASUREMENT_UNKNOWN;
    QPointer<Template> m_selected;
};

} // namespace managers
