/*
 * Reads the measurement method of a stored template while the object is constructed and keeps it
 * as an enum value and as display text. The static helpers form a chain, from file bytes to JSON,
 * to a small code, to the enum, to the text.
 */
#include "templates/Template.h"

#include "templates/TemplateFileReader.h"

namespace managers {

Template::Template(QString filePath, QObject *parent)
    : StoredFile(filePath, parent)
{
    // QML reads the method through getTemplateMethodType.
    static const int methodTypeId =
        qRegisterMetaType<MeasurementEnums::MeasurementType>("MeasurementEnums::MeasurementType");
    Q_UNUSED(methodTypeId)
    m_methodType = methodTypeFromCode(readMeasurementMethod(filePath));
    m_methodText = methodText(m_methodType);
}

int Template::readMeasurementMethod(const QString &path)
{
    QByteArray bytes;
    QJsonObject json;
    // Evaluation stops at the first failure, so decode only sees bytes that were read. The -1 ends
    // in the default case of methodTypeFromCode and shows as "InvalidValue".
    if (!TemplateFileReader::readBytes(path, bytes) || !TemplateFileReader::decode(bytes, json))
        return -1;
    return methodCode(json);
}

int Template::methodCode(const QJsonObject &json)
{
    const QJsonValue method = json.value(QStringLiteral("measurementMethod"));
    if (!TemplateFileReader::isWholeNumber(method))
        return 0;
    // Kept as a double because a huge whole number may not fit an int: 1e12 equals neither 0 nor 1
    // and gives 2.
    const double code = method.toDouble();
    // Any other whole number is an unknown method, however large.
    return code == 0.0 ? 0 : code == 1.0 ? 1 : 2;
}

MeasurementEnums::MeasurementType Template::methodTypeFromCode(int code)
{
    switch (code) {
    case 0: return MeasurementEnums::STARTSTOP_MEASUREMENT;
    case 1: return MeasurementEnums::DATALOGGER_MEASUREMENT;
    default: return MeasurementEnums::MEASUREMENT_UNKNOWN;
    }
}

QString Template::methodText(MeasurementEnums::MeasurementType type)
{
    switch (type) {
    case MeasurementEnums::STARTSTOP_MEASUREMENT: return QStringLiteral("Start/Stop");
    case MeasurementEnums::DATALOGGER_MEASUREMENT: return QStringLiteral("DataLogger");
    default: return QStringLiteral("InvalidValue");
    }
}

void Template::setTemplateSelected(bool selected)
{
    m_selected = selected;
    emit templateSelectedChanged();
}

} // namespace managers
