#include "measurement/Measurement.h"

#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/StoredFileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
} // namespace

Measurement::Measurement(QString filePath, QObject *parent)
    : StoredFile(filePath, parent)
{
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
    setMeasurementSelected(false);
    const QString dataPath = path();
    if (!isMeasurementComplete(dataPath))
        return; // an incomplete family shows no method at all
    // The preview files lie beside the data file.
    m_method = toMeasurementMethod(readMethodType(folder(), name()));
    m_methodText = measurementMethodToText(m_method);
}

bool Measurement::isMeasurementComplete(const QString &path)
{
    for (const char *companion : {"", ".index", ".preview.index", ".preview"}) {
        if (!QFileInfo::exists(path + QLatin1String(companion)))
            return false;
    }
    return true;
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

int Measurement::readMethodType(const QString &folder, const QString &name)
{
    const QString base = folder + QLatin1Char('/') + name + QLatin1Char('.');
    const QString indexPath = base + QLatin1String(MeasurementDataFile::kPreviewIndexExtension);
    if (QFileInfo(indexPath).size() > kMaxPreviewIndexBytes)
        return -1;
    QString id;
    std::vector<MeasurementIndexFile::Entry> pairs;
    if (!MeasurementIndexFile::read(indexPath, id, pairs))
        return -1;

    QFile preview(base + QLatin1String(MeasurementDataFile::kPreviewExtension));
    if (!preview.open(QIODevice::ReadOnly))
        return -1;
    const qint64 previewSize = preview.size();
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
        const auto node = MeasurementDataFile::readBlock(preview, {block.first, block.second});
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
                                              oldName + QLatin1Char('.') + suffix))
            return false;
        present = present || QFileInfo::exists(familyPath(oldName, suffix));
    }
    // Whole under one of the two names after a cut at any step (a synced mark, the data file
    // last); a failed step puts back what was renamed.
    if (!present || !MeasurementSaveRecovery::renameFamily(folder(), oldName, newName))
        return false;
    setPathAndName(familyPath(newName, suffixes.first()), newName);
    return true;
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
