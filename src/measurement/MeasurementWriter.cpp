#include "measurement/MeasurementWriter.h"

MeasurementWriter::MeasurementWriter(QObject *parent)
    : QObject(parent)
{
}

MeasurementWriter::~MeasurementWriter() = default;

void MeasurementWriter::addData(uint64_t, QUuid, AbstractChannel::channelFormatType,
                                AbstractChannel::channelDataType, uint32_t, const void *, uint64_t)
{
}

void MeasurementWriter::triggerHappen(uint64_t)
{
}
