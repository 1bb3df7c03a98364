/*
 * Keeps the derived values of a channel record in step with their source: a new descriptor also
 * sets the kind, and a new match state also sets the colour string. compareWithChannel uses the
 * kind to choose the deciding fields, so descriptors must be set before records are compared.
 */
#include "templates/TemplateChannel.h"

#include <QQmlEngine>

namespace managers {

TemplateChannel::TemplateChannel(QObject *parent)
    : QObject(parent)
{
    // A parentless object handed to QML would otherwise be the garbage collector's to delete.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void TemplateChannel::setDescriptor(const QString &v)
{
    m_descriptor = v;
    m_kind = kindFromDescriptor(v);
}

void TemplateChannel::setMatchState(int v)
{
    m_matchState = v;
    switch (v) {
    case 1:
        m_colorString = QStringLiteral("#2dc674");
        break;
    case 2:
        m_colorString = QStringLiteral("#ffb81c");
        break;
    case 3:
        m_colorString = QStringLiteral("#d12b43");
        break;
    default:
        m_colorString = QStringLiteral("#cfd4d9");
        break;
    }
}

int TemplateChannel::kindFromDescriptor(const QString &descriptor)
{
    // The index in this table is the kind and the first hit wins: "CALC-1" holds none of the first
    // three texts and gives 3.
    static const char *const texts[] = {"CAN", "INA", "AUX", "CALC", "VADC"};
    for (int kind = 0; kind < 5; ++kind) {
        if (descriptor.contains(QLatin1String(texts[kind]), Qt::CaseInsensitive))
            return kind;
    }
    return 5;
}

int TemplateChannel::compareWithChannel(const TemplateChannel *other) const
{
    if (!other)
        return -1;
    // Converter records skip the range and quantity test, as applying the template writes those
    // values to the converter slot.
    if (!m_vadcChannel) {
        if (!(other->m_minRange == m_minRange) || !(other->m_maxRange == m_maxRange)
            || other->m_quantity != m_quantity || other->m_kind != m_kind)
            return -1;
    } else if (!other->m_vadcChannel) {
        return -1;
    }

    switch (m_kind) {
    case 0:
        // The descriptor is not compared here, so a device is recognised even under another
        // channel name.
        return (other->m_serialNumber == m_serialNumber && other->m_productCode == m_productCode
                && other->m_vendorId == m_vendorId)
                   ? 0
                   : -1;
    case 1:
    case 2:
    case 3:
        return other->m_descriptor == m_descriptor ? 0 : -1;
    case 4:
        if (other->m_inputSignal != m_inputSignal)
            return -1;
        return other->m_descriptor == m_descriptor ? 0 : -1;
    default:
        return -1;
    }
}

} // namespace managers
