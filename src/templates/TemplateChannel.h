#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>

namespace managers {

class TemplateChannel;
// Records are shared by the template readers, the channel matching, the default template and
// the list models: each holder keeps a TemplateChannelPtr, and the record goes with the last.
using TemplateChannelPtr = QSharedPointer<TemplateChannel>;
using TemplateChannelList = QVector<TemplateChannelPtr>;

// One channel of a stored template, or one connected channel, with the result of matching the
// two. Plain record: the setters only store (setDescriptor and setMatchState derive one field).
// Records have no Qt parent and stay owned by C++ when QML receives one.
class TemplateChannel : public QObject
{
    Q_OBJECT
public:
    explicit TemplateChannel(QObject *parent = nullptr);

    double minRange() const { return m_minRange; }
    double maxRange() const { return m_maxRange; }
    double actualMinRange() const { return m_actualMinRange; }
    double actualMaxRange() const { return m_actualMaxRange; }
    bool ioActive() const { return m_ioActive; }
    QString serialNumber() const { return m_serialNumber; }
    QString description() const { return m_description; }
    QString descriptor() const { return m_descriptor; }
    QString assignedDescriptor() const { return m_assignedDescriptor; }
    QStringList inputChannels() const { return m_inputChannels; }
    int inputSignal() const { return m_inputSignal; }
    int quantity() const { return m_quantity; }
    int defaultUnitType() const { return m_defaultUnitType; }
    QString unitString() const { return m_unitString; }
    QString customUnit() const { return m_customUnit; }
    int matchState() const { return m_matchState; }
    int kind() const { return m_kind; }
    QString colorString() const { return m_colorString; }
    QString color() const { return m_color; }
    QString productCode() const { return m_productCode; }
    QString vendorId() const { return m_vendorId; }
    int formatType() const { return m_formatType; }
    int formula() const { return m_formula; }
    double multiplicityFactor() const { return m_multiplicityFactor; }
    QUuid uuid() const { return m_uuid; }
    bool isVadcChannel() const { return m_vadcChannel; }
    int vadcInputSignal() const { return m_vadcInputSignal; }
    int vadcOutputSignal() const { return m_vadcOutputSignal; }

    void setMinRange(double v) { m_minRange = v; }
    void setMaxRange(double v) { m_maxRange = v; }
    void setActualMinRange(double v) { m_actualMinRange = v; }
    void setActualMaxRange(double v) { m_actualMaxRange = v; }
    void setIoActive(bool v) { m_ioActive = v; }
    void setSerialNumber(const QString &v) { m_serialNumber = v; }
    void setDescription(const QString &v) { m_description = v; }
    void setDescriptor(const QString &v);
    void setAssignedDescriptor(const QString &v) { m_assignedDescriptor = v; }
    void setInputChannels(const QStringList &v) { m_inputChannels = v; }
    void setInputSignal(int v) { m_inputSignal = v; }
    void setQuantity(int v) { m_quantity = v; }
    void setDefaultUnitType(int v) { m_defaultUnitType = v; }
    void setUnitString(const QString &v) { m_unitString = v; }
    void setCustomUnit(const QString &v) { m_customUnit = v; }
    void setMatchState(int v);
    void setColor(const QString &v) { m_color = v; }
    void setProductCode(const QString &v) { m_productCode = v; }
    void setVendorId(const QString &v) { m_vendorId = v; }
    void setFormatType(int v) { m_formatType = v; }
    void setFormula(int v) { m_formula = v; }
    void setMultiplicityFactor(double v) { m_multiplicityFactor = v; }
    void setUuid(const QUuid &v) { m_uuid = v; }
    void setChannelType(bool v) { m_vadcChannel = v; }
    void setVadcInputSignal(int v) { m_vadcInputSignal = v; }
    void setVadcOutputSignal(int v) { m_vadcOutputSignal = v; }

    static int kindFromDescriptor(const QString &descriptor);
    // 0 when this template record and the connected-channel record describe the same channel.
    int compareWithChannel(const TemplateChannel *other) const;

private:
    double m_minRange = 0.0;
    double m_maxRange = 0.0;
    double m_actualMinRange = 0.0;
    double m_actualMaxRange = 0.0;
    bool m_ioActive = false;
    QString m_serialNumber;
    QString m_description;
    QString m_descriptor;
    QString m_assignedDescriptor;
    QStringList m_inputChannels;
    int m_inputSignal = -1;
    int m_quantity = -1;
    int m_defaultUnitType = -1;
    QString m_unitString;
    QString m_customUnit;
    int m_matchState = 0;
    int m_kind = 5;
    QString m_colorString;
    QString m_color;
    QString m_productCode;
    QString m_vendorId;
    int m_formatType = 8;
    // No formula until a reader sets one (CalculationChannelEnums::None).
    int m_formula = 6;
    double m_multiplicityFactor = 1.0;
    QUuid m_uuid;
    bool m_vadcChannel = false;
    int m_vadcInputSignal = 5;
    int m_vadcOutputSignal = 9;
};

} // namespace managers
