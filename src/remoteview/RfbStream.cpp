/*
 * Reads and writes RFB's basic values on a device that may vanish at any time. The number readers
 * go through readBytes() and turn big-endian bytes into host order, and every write ends in
 * writeBytes(), where a missing or closed device is caught.
 */
#include "remoteview/RfbStream.h"

#include <QAbstractSocket>
#include <QtEndian>

RfbStream::RfbStream(QIODevice *device)
    : m_device(device)
{
}

// The former device is neither closed nor deleted.
void RfbStream::setDevice(QIODevice *device)
{
    m_device = device;
}

QIODevice *RfbStream::device() const
{
    return m_device.data();
}

qint64 RfbStream::bytesAvailable() const
{
    return m_device ? m_device->bytesAvailable() : 0;
}

quint8 RfbStream::readU8()
{
    // Zeroed first, so that without a device the result is 0; the wider readers do the same.
    uchar b[1] = {0};
    readBytes(reinterpret_cast<char *>(b), 1);
    return b[0];
}

quint16 RfbStream::readU16()
{
    uchar b[2] = {0, 0};
    readBytes(reinterpret_cast<char *>(b), 2);
    return qFromBigEndian<quint16>(b);
}

quint32 RfbStream::readU32()
{
    uchar b[4] = {0, 0, 0, 0};
    readBytes(reinterpret_cast<char *>(b), 4);
    return qFromBigEndian<quint32>(b);
}

qint64 RfbStream::readBytes(char *data, qint64 count)
{
    if (!m_device || count <= 0)
        return 0;
    // May return fewer bytes than asked, or -1 on an error.
    return m_device->read(data, count);
}

void RfbStream::skip(qint64 count)
{
    char scratch[4096];
    while (count > 0 && m_device) {
        // 10000 bytes go in reads of 4096, 4096 and 1808; the loop gives up as soon as a read
        // yields nothing.
        const qint64 got = m_device->read(scratch, qMin<qint64>(count, sizeof scratch));
        if (got <= 0)
            return;
        count -= got;
    }
}

QRect RfbStream::readRect()
{
    // Separate statements fix the order of the reads; C++ does not fix it for constructor
    // arguments.
    const int x = readU16();
    const int y = readU16();
    const int w = readU16();
    const int h = readU16();
    return QRect(x, y, w, h);
}

void RfbStream::writeU8(quint32 value)
{
    const char b = char(value & 0xff);
    writeBytes(&b, 1);
}

void RfbStream::writeU16(quint32 value)
{
    uchar b[2];
    qToBigEndian<quint16>(quint16(value), b);
    writeBytes(reinterpret_cast<const char *>(b), 2);
}

void RfbStream::writeU32(quint32 value)
{
    uchar b[4];
    qToBigEndian<quint32>(value, b);
    writeBytes(reinterpret_cast<const char *>(b), 4);
}

void RfbStream::writeS32(qint32 value)
{
    // The bits stay as they are: -223 goes out as 0xFFFFFF21.
    writeU32(quint32(value));
}

void RfbStream::writeZeros(int count)
{
    static const char zeros[16] = {};
    while (count > 0) {
        const int n = qMin<int>(count, sizeof zeros);
        writeBytes(zeros, n);
        count -= n;
    }
}

void RfbStream::writePoint(const QPoint &point)
{
    writeU16(quint32(point.x()));
    writeU16(quint32(point.y()));
}

void RfbStream::writeSize(const QSize &size)
{
    // Cut to 16 bits, a width of -1 would reach the viewer as 65535.
    writeU16(quint32(qMax(0, size.width())));
    writeU16(quint32(qMax(0, size.height())));
}

void RfbStream::writeRect(const QRect &rect)
{
    writePoint(rect.topLeft());
    writeSize(rect.size());
}

void RfbStream::writeBytes(const char *data, qint64 count)
{
    // Data for an unwritable device is dropped, and the caller is not told.
    if (count > 0 && writable())
        m_device->write(data, count);
}

void RfbStream::writeBytes(const QByteArray &data)
{
    writeBytes(data.constData(), data.size());
}

void RfbStream::writePixels32(const void *pixels, int count)
{
    // Widened before multiplying, so a large pixel count does not overflow int.
    writeBytes(static_cast<const char *>(pixels), qint64(count) * 4);
}

void RfbStream::flush()
{
    // Only sockets are flushed; a buffer used as the device is left alone.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device.data())) {
        if (socket->isOpen())
            socket->flush();
    }
}

void RfbStream::close()
{
    // Other pointers to the device dangle after this; m_device is empty and later writes do
    // nothing.
    delete m_device.data();
    m_device = nullptr;
}

bool RfbStream::writable() const
{
    return m_device && m_device->isOpen() && m_device->isWritable();
}
