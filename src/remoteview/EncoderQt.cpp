#include "remoteview/EncoderQt.h"

EncoderQt::EncoderQt()
    : m_writer(&m_device, "jpeg")
{
    // Reserved capacity survives the truncation before each encode.
    m_buffer.reserve(256 * 1024);
    m_device.setBuffer(&m_buffer);
}

EncoderQt::~EncoderQt()
{
    m_writer.setDevice(nullptr);
}

bool EncoderQt::encode(const QImage &image, int quality)
{
    // A shorter JPEG must not leave bytes of an earlier one behind its end marker.
    m_buffer.resize(0);
    if (!m_device.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_writer.setQuality(quality);
    const bool ok = m_writer.write(image);
    m_device.close();
    if (!ok)
        m_buffer.resize(0);
    return ok && !m_buffer.isEmpty();
}
