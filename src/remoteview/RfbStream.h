#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QRect>

// The byte level of one RFB connection: big-endian numbers, rectangles and raw bytes over the
// connection's socket (any QIODevice, so that the encoders can also write into a buffer).
// The device is held weakly: once it is gone or closed, writes are skipped and nothing is
// available to read. Used on the connection's own thread only.
class RfbStream
{
public:
    explicit RfbStream(QIODevice *device = nullptr);

    void setDevice(QIODevice *device);
    QIODevice *device() const;

    qint64 bytesAvailable() const;

    // Callers read only what bytesAvailable() reports as buffered.
    quint8 readU8();
    quint16 readU16();
    quint32 readU32();
    qint64 readBytes(char *data, qint64 count);
    void skip(qint64 count);
    QRect readRect();

    // Values are cut to the field's width.
    void writeU8(quint32 value);
    void writeU16(quint32 value);
    void writeU32(quint32 value);
    void writeS32(qint32 value);
    void writeZeros(int count);
    void writePoint(const QPoint &point);
    // A negative width or height is written as 0.
    void writeSize(const QSize &size);
    // x, y, width and height; the caller writes the encoding after it.
    void writeRect(const QRect &rect);
    void writeBytes(const char *data, qint64 count);
    void writeBytes(const QByteArray &data);
    // count 32-bit pixels as they lie in memory.
    void writePixels32(const void *pixels, int count);

    void flush();
    // Deletes the device (when the connection is destroyed).
    void close();

private:
    bool writable() const;

    QPointer<QIODevice> m_device;
};
