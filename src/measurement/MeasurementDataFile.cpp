/*
 * Writes a measurement's blocks one after another into a temporary file and reads them back
 * through an index. While writing, the running size serves as the offset of the next block, and
 * append() notes offset and length in the table that an index file can later be made from. The
 * calls go open(), append() or appendRaw(), finish(), publish(); a flag remembers whether the
 * temporary file still belongs to this object, so that discard() never deletes a published one.
 * The reading functions are static and share no state with the writer.
 */
#include "measurement/MeasurementDataFile.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Common/Crc.h"
#include "Util/Common/FileUtils.h"

#include <QFile>

#include <limits>

uint32_t MeasurementDataFile::bytesPerPoint(uint8_t encoding)
{
    switch (encoding) {
    case ENCODING_INT16:
        return 2;
    case ENCODING_INT16_TRIPLETS:
        return 6;
    case ENCODING_FLOAT:
        return 4;
    case ENCODING_FLOAT_TRIPLETS:
        return 12;
    default:
        return 0;
    }
}

MeasurementDataFile::~MeasurementDataFile()
{
    if (m_file.isOpen())
        discard();
}

bool MeasurementDataFile::open(const QString &hostPath)
{
    if (m_file.isOpen())
        discard();
    m_entries.clear();
    m_size = 0;
    m_path = hostPath;
    m_file.setFileName(temporaryPath(hostPath));
    // Unbuffered: every block is one write, so a failure shows at the block that caused it.
    m_ownsTemporary = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    return m_ownsTemporary;
}

bool MeasurementDataFile::appendRaw(const char *data, uint32_t length)
{
    if (!m_file.isOpen())
        return false;
    // The sum is made in 64 bits, so it cannot wrap before the comparison. The check comes before
    // the write: a block that would pass the int32 limit leaves the file as it was.
    if (m_size + static_cast<int64_t>(length) > std::numeric_limits<int32_t>::max())
        return false;
    if (length != 0 && m_file.write(data, length) != static_cast<qint64>(length))
        return false;
    m_size += length;
    return true;
}

bool MeasurementDataFile::append(const uint8_t *data, uint32_t length)
{
    // Taken before appendRaw() moves m_size on: the block starts where the file ended until now.
    // After blocks of 100 and 50 bytes the third is entered at offset 150.
    const int64_t offset = m_size;
    if (!appendRaw(reinterpret_cast<const char *>(data), length))
        return false;
    m_entries.push_back({static_cast<int32_t>(offset), static_cast<int32_t>(length)});
    return true;
}

bool MeasurementDataFile::finish()
{
    if (!m_file.isOpen())
        return false;
    // On disk before it is renamed: a power cut must never leave an empty file under the name.
    const bool flushed = m_file.flush() && util::FileUtils::syncFile(m_file.handle());
    m_file.close();
    return flushed && m_file.error() == QFileDevice::NoError;
}

bool MeasurementDataFile::publish()
{
    const QByteArray from = QFile::encodeName(m_file.fileName());
    const QByteArray to = QFile::encodeName(m_path);
    // finish() must have closed the file first. After a successful rename the flag is false, so a
    // second publish() fails here.
    if (!m_ownsTemporary || m_file.isOpen())
        return false;
    // rename(2) replaces an existing file in one step (QFile::rename refuses to); the folder is
    // synced after it, so the renames of a family reach the disk in the order they were made.
    if (!util::FileUtils::renameDurably(from.toStdString(), to.toStdString()))
        return false;
    m_ownsTemporary = false;
    return true;
}

void MeasurementDataFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    // Only a temporary file this object made; one published since belongs to the family.
    if (m_ownsTemporary)
        QFile::remove(m_file.fileName());
    m_ownsTemporary = false;
    m_entries.clear();
    m_size = 0;
}

std::shared_ptr<wrapper::Obj> MeasurementDataFile::readBlock(QFile &file, const Entry &entry)
{
    // The index comes from disk and may not fit the file, so the entry is checked before anything
    // is allocated for it. The end is added up in 64 bits, as two int32 values near their limit
    // would overflow.
    if (entry.offset < 0 || entry.length <= 0 || entry.length > kMaxBlockLength
        || qint64(entry.offset) + entry.length > file.size() || !file.seek(entry.offset))
        return {};
    const QByteArray bytes = file.read(entry.length);
    if (bytes.size() != entry.length)
        return {};
    return wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()),
                               static_cast<uint32_t>(bytes.size()));
}

bool MeasurementDataFile::readBlocks(const QString &hostPath, const std::vector<Entry> &entries,
                                     std::vector<std::shared_ptr<wrapper::Obj>> &blocks)
{
    blocks.clear();
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const Entry &e : entries) {
        auto block = readBlock(file, e);
        if (!block)
            return false;
        blocks.push_back(std::move(block));
    }
    return true;
}

bool MeasurementDataFile::recomputeChecksum(const QString &hostPath,
                                            const std::vector<Entry> &entries, uint32_t &checksum)
{
    checksum = 0;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly) || entries.empty())
        return false;
    // Stops one short of the end because the last entry is the checksum block itself. With three
    // entries the first two are summed; with a single one the result stays 0 and counts as
    // success.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (e.offset < 0 || e.length < 0 || !file.seek(e.offset))
            return false;
        const QByteArray bytes = file.read(e.length);
        if (bytes.size() != e.length)
            return false;
        // Each block continues from the checksum of those before it, so the order of the entries
        // matters.
        checksum = util::crc32Continue(checksum, bytes.constData(),
                                       static_cast<size_t>(bytes.size()));
    }
    return true;
}
