#include "measurement/Measurement.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/StoredFileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace managers {

namespace {
// A preview index names a handful of blocks; anything far larger is not one of ours.
constexpr qint64 kMaxPreviewIndexBytes = 1 << 20;

using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;

const IntNode *asInt(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_INT ? static_cast<const IntNode *>(node.get())
                                                            : nullptr;
}

// A family file opened for reading through the file calls, closed with it. A stick may hold a
// pipe or a link under the name: the opening never waits, and neither is read.
struct ReadOnlyFile
{
    explicit ReadOnlyFile(const QString &path)
        : fd(util::FileCalls::open(AT_FDCWD, QFile::encodeName(path).toStdString(),
                                   O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW))
        , link(fd < 0 && errno == ELOOP)
    {
    }
    ~ReadOnlyFile()
    {
        if (fd >= 0)
            util::FileCalls::close(fd);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    // The file's size, -1 when it cannot be told; -2 when it is no regular file (a link, a pipe,
    // a device): no piece of a recording.
    qint64 size() const
    {
        if (link)
            return -2;
        struct stat st {};
        if (fd < 0 || util::FileCalls::fstat(fd, &st) != 0)
            return -1;
        return S_ISREG(st.st_mode) ? qint64(st.st_size) : -2;
    }
    const int fd;
    const bool link;
};

// Whether the file is there: yes, no (absent), or unknown (the look failed).
enum class Presence { Yes, No, Unknown };
Presence presenceOf(const QString &path)
{
    struct stat st {};
    if (util::FileCalls::stat(AT_FDCWD, QFile::encodeName(path).toStdString(), &st, 0) == 0)
        return Presence::Yes;
    return errno == ENOENT || errno == ENOTDIR ? Presence::No : Presence::Unknown;
}

Presence familyPresence(const QString &path)
{
    Presence family = Presence::Yes;
    for (const char *companion : {"", ".index", ".preview.index", ".preview"}) {
        const Presence piece = presenceOf(path + QLatin1String(companion));
        if (piece == Presence::No)
            return Presence::No;
        if (piece == Presence::Unknown)
            family = Presence::Unknown;
    }
    return family;
}
} // namespace

Measurement::Measurement(QString filePath, QObject *parent)
    : StoredFile(filePath, parent)
{
    setMeasurementSelected(false);
    initFromFile();
}

QStringList Measurement::familySuffixes()
{
    return {QString::fromLatin1(MeasurementDataFile::kDataExtension),
            QString::fromLatin1(MeasurementDataFile::kDataIndexExtension),
            QString::fromLatin1(MeasurementDataFile::kPreviewExtension),
            QString::fromLatin1(MeasurementDataFile::kPreviewIndexExtension)};
}

void Measurement::initFromFile()
{
    switch (familyPresence(path())) {
    case Presence::No:
        m_method = kNoMethod; // an incomplete family shows no method at all
        return;
    case Presence::Unknown:
        m_method = kMethodUnread;
        return;
    case Presence::Yes:
        break;
    }
    // The preview files lie beside the data file.
    bool unreadable = false;
    const int raw = readMethodType(folder(), name(), &unreadable);
    m_method = unreadable ? kMethodUnread : int(toMeasurementMethod(raw));
}

bool Measurement::isMeasurementComplete(const QString &path)
{
    return familyPresence(path) == Presence::Yes;
}

QString Measurement::getMeasurementMethodQString() const
{
    const int method = m_method.load();
    return method < 0 ? QString() : measurementMethodToText(method);
}

MeasurementEnums::measurementMethod Measurement::toMeasurementMethod(int raw)
{
    switch (raw) {
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP: return MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER: return MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    default: return MeasurementEnums::MEASUREMENT_METHOD_TYPE_NO_MEASUREMENT;
    }
}

QString Measurement::measurementMethodToText(int method)
{
    switch (method) {
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP: return QStringLiteral("Start/Stop");
    case MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER: return QStringLiteral("DataLogger");
    default: return QStringLiteral("InvalidValue");
    }
}

int Measurement::readMethodType(const QString &folder, const QString &name, bool *unreadable)
{
    bool failedCall = false;
    if (!unreadable)
        unreadable = &failedCall;
    *unreadable = false;
    // Each file call that fails makes the answer unknown; bytes read and bad make it -1.
    const auto unread = [unreadable] {
        *unreadable = true;
        return -1;
    };
    const QString base = folder + QLatin1Char('/') + name + QLatin1Char('.');
    const ReadOnlyFile index(base + QLatin1String(MeasurementDataFile::kPreviewIndexExtension));
    const qint64 indexSize = index.size();
    if (indexSize == -1)
        return unread();
    if (indexSize < 0 || indexSize > kMaxPreviewIndexBytes)
        return -1;
    QByteArray indexBytes(int(indexSize), '\0');
    const ssize_t got = util::FileUtils::readAt(index.fd, reinterpret_cast<uint8_t *>(indexBytes.data()),
                                                size_t(indexBytes.size()), 0);
    if (got < 0)
        return unread();
    indexBytes.truncate(int(got));
    QString id;
    std::vector<MeasurementIndexFile::Entry> pairs;
    if (!MeasurementIndexFile::decode(indexBytes, id, pairs))
        return -1;

    const ReadOnlyFile preview(base + QLatin1String(MeasurementDataFile::kPreviewExtension));
    const qint64 previewSize = preview.size();
    if (previewSize == -1)
        return unread();
    if (previewSize < 0)
        return -1;
    // Blocks in ascending offset order; a repeated offset keeps its first length.
    std::map<qint32, qint32> table;
    for (const MeasurementIndexFile::Entry &pair : pairs) {
        if (pair.length <= 0 || pair.length > MeasurementDataFile::kMaxBlockLength || pair.offset < 0
            || qint64(pair.offset) + pair.length > previewSize)
            return -1; // a damaged index: never read past the file
        table.emplace(pair.offset, pair.length);
    }
    if (table.empty())
        return -1;

    int result = -1;
    for (const auto &block : table) {
        QByteArray bytes(block.second, '\0');
        const ssize_t read = util::FileUtils::readAt(preview.fd, reinterpret_cast<uint8_t *>(bytes.data()),
                                                     size_t(bytes.size()), uint64_t(block.first));
        if (read < 0)
            return unread();
        // Shorter than its size said a moment ago: what was read ends there.
        const auto node = read == block.second
                              ? wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                    uint32_t(bytes.size()))
                              : nullptr;
        if (!node || node->getCode() != wrapper::CBOR_NODE_LIST)
            return result;
        const auto &elements = static_cast<const wrapper::List *>(node.get())->children;
        if (elements.empty() || !elements.front())
            return result;
        // Other blocks (the version block starts with a text) are passed over.
        const IntNode *type = asInt(elements.front());
        if (!type || type->value != MeasurementDataFile::BLOCK_HEADER)
            continue;
        if (elements.size() < 2 || !elements[1] || elements[1]->getCode() != wrapper::CBOR_NODE_MAP)
            return result;
        const auto &entries = static_cast<const wrapper::Map *>(elements[1].get())->entries;
        const auto method = entries.find("methodType");
        if (method == entries.end())
            continue;
        const IntNode *value = asInt(method->second);
        if (!value)
            return result;
        // A code beyond int is no method; it must not wrap onto a valid one.
        result = value->value >= std::numeric_limits<int>::min() && value->value <= std::numeric_limits<int>::max()
                     ? int(value->value)
                     : MeasurementEnums::MEASUREMENT_METHOD_TYPE_NO_MEASUREMENT;
    }
    return result;
}

void Measurement::setMeasurementSelected(bool selected)
{
    m_selected = selected;
    emit measurementSelectedChanged();
}

QString Measurement::familyPath(const QString &name, const QString &suffix) const
{
    return folder() + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
}

bool Measurement::renameMeasurement(QString newName)
{
    clearNameRefusal();
    if (!storedfiles::isStorableName(newName))
        return false;
    const QString oldName = name();
    const QStringList suffixes = familySuffixes();
    // Both names stay this rename's until it is done: no upload, save or move writes either.
    NameClaims::Claim oldClaim;
    NameClaims::Claim newClaim;
    if (!claimRename(familyPath(oldName, suffixes.first()), familyPath(newName, suffixes.first()), oldClaim,
                     newClaim))
        return false;
    bool present = false;
    for (const QString &suffix : suffixes) {
        // Another measurement's file, also in other letter case (one name on the stick): never
        // mix two families.
        if (QFileInfo::exists(familyPath(newName, suffix))
            || storedfiles::nameTakenInFolder(folder(), newName + QLatin1Char('.') + suffix,
                                              oldName + QLatin1Char('.') + suffix)) {
            refuseForName();
            return false;
        }
        present = present || QFileInfo::exists(familyPath(oldName, suffix));
    }
    // Whole under one of the two names after a cut at any step (a synced mark, the data file
    // last); a failed step puts back what was renamed. The entry goes by the name its data file
    // has, also where a failed rename could not take that back.
    QString dataName = oldName;
    const bool renamed = present && MeasurementSaveRecovery::renameFamily(folder(), oldName, newName, &dataName);
    if (dataName == newName)
        setPathAndName(familyPath(newName, suffixes.first()), newName);
    return renamed;
}

bool Measurement::handleDeleteMeasurement()
{
    if (!QFileInfo(folder()).isDir())
        return false; // the stick is gone: the entry must stay
    // Not while another writer has the name (the PC uploads over it, the move takes it).
    NameClaims::Claim claim;
    if (!claimDelete(claim))
        return false;
    // A synced mark, then the data file: once it is gone the recording is deleted, and what of
    // the rest cannot go now the repair at the next start or mount removes.
    return MeasurementSaveRecovery::deleteFamily(folder(), name());
}

} // namespace managers
