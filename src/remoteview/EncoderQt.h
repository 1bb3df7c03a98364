#pragma once

#include "remoteview/RfbEncoder.h"

#include <QBuffer>
#include <QImageWriter>

// JPEG encoder on Qt's image writer. Writer, device and buffer are made once and reused.
class EncoderQt : public RfbEncoder::Encoder
{
public:
    EncoderQt();
    ~EncoderQt() override;

    bool encode(const QImage &image, int quality) override;
    const QByteArray &data() const override { return m_buffer; }
    void endUpdate() override {}

private:
    QByteArray m_buffer;
    QBuffer m_device;
    QImageWriter m_writer;
};
