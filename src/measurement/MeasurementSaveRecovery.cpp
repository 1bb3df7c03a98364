#include "measurement/MeasurementSaveRecovery.h"

#include "Util/Common/FileUtils.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <array>

namespace MeasurementSaveRecovery {

namespace {

enum Member { Data, Preview, DataIndex, PreviewIndex, MemberCount };

QString extensionOf(int member)
{
    switch (member) {
    case Data: return QString::fromLatin1(MeasurementDataFile::kDataExtension);
    case Preview: return QString::fromLatin1(MeasurementDataFile::kPreviewExtension);
    case DataIndex: return QString::fromLatin1(MeasurementDataFile::kDataIndexExtension);
    default: return QString::fromLatin1(MeasurementDataFile::kPreviewIndexExtension);
    }
}

// The members in the order a save renames them into place.
constexpr std::array<int, MemberCount> kPublishOrder{Preview, DataIndex, PreviewIndex, Data};

struct Family
{
    std::array<bool, MemberCount> final{};
    std::array<bool, MemberCount> temporary{};
};

// "X.dwco.index" gives the family X and its data index; false for a name of no family.
bool splitMemberName(const QString &name, QString &base, int &member,
                     Qt::CaseSensitivity letterCase = Qt::CaseSensitive)
{
    // The longest extension first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    for (int m : {PreviewIndex, Preview, DataIndex, Data}) {
        const QString tail = QLatin1Char('.') + extensionOf(m);
        if (name.size() > tail.size() && name.endsWith(tail, letterCase)) {
            base = name.left(name.size() - tail.size());
            member = m;
            return true;
        }
    }
    return false;
}

// Whether the blocks of the file lie one after the other from its first to its last byte,
// the last one a checksum block; its value goes to checksum.
bool coversFile(const QString &path, const std::vector<MeasurementIndexFile::Entry> &entries,
                quint32 &checksum)
{
    QFile file(path);
    // The version and the checksum block at least.
    if (entries.size() < 2 || !file.open(QIODevice::ReadOnly))
        return false;
    qint64 next = 0;
    for (const MeasurementIndexFile::Entry &e : entries) {
        if (e.offset != next || e.length <= 0 || e.length > MeasurementDataFile::kMaxBlockLength)
            return false;
        next += e.length;
    }
    if (next != file.size())
        return false;
    const std::shared_ptr<wrapper::Obj> last = MeasurementDataFile::readBlock(file, entries.back());
    const wrapper::List *block = cbornodes::asList(last);
    if (!block || block->children.size() != 2)
        return false;
    const cbornodes::IntNode *type = cbornodes::asInt(block->children[0]);
    const cbornodes::IntNode *value = cbornodes::asInt(block->children[1]);
    if (!type || type->value != MeasurementDataFile::BLOCK_CHECKSUM || !value)
        return false;
    checksum = quint32(value->value);
    return true;
}

bool removeFile(const QString &path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

// The families of the folder's files: which members are there under their names and which as
// a save's temporaries. A cut copy's temporary of a member ("<file>.tmp<pid>_<n>") is removed
// on the way when removeCopies is set, and counted in removedCopies.
QMap<QString, Family> familiesIn(const QDir &dir, bool removeCopies, int *removedCopies = nullptr)
{
    const QString tempSuffix = MeasurementDataFile::temporaryPath(QString());
    QMap<QString, Family> families;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        QString base;
        int member = 0;
        const QString copied = QString::fromStdString(util::FileUtils::temporaryTarget(name.toStdString()));
        if (!copied.isEmpty()) {
            // A copy to the stick cut short: the file it was to become is on the other side.
            if (removeCopies && splitMemberName(copied, base, member) && removeFile(dir.filePath(name))
                && removedCopies)
                ++*removedCopies;
            continue;
        }
        const bool temporary = name.endsWith(tempSuffix);
        if (!splitMemberName(temporary ? name.chopped(tempSuffix.size()) : name, base, member))
            continue;
        Family &family = families[base];
        (temporary ? family.temporary : family.final)[size_t(member)] = true;
    }
    return families;
}

bool anyOf(const std::array<bool, MemberCount> &members)
{
    return std::any_of(members.begin(), members.end(), [](bool m) { return m; });
}

// An earlier version moved a measurement file by file in name order (the data file, its index,
// the preview, the preview's index), each copied and then removed: cut short, it left the last
// ones of that order internal, and the rest on a stick.
bool leftByAnEarlierMove(const Family &family)
{
    bool from = false;
    for (int m : {Data, DataIndex, Preview, PreviewIndex}) {
        if (from && !family.final[size_t(m)])
            return false;
        from = from || family.final[size_t(m)];
    }
    return from && !family.final[Data];
}

// The files a PC upload's placing or a delete left under their step names (FileUtils), by
// member, as the folder names them.
struct Steps
{
    std::array<QString, MemberCount> placing;
    std::array<QString, MemberCount> replaced;
    QStringList deleting;
    // The data piece of an upload is still under its upload name: a placing cut before its
    // decision.
    bool uploading = false;
};

QMap<QString, Steps> stepsIn(const QDir &dir)
{
    QMap<QString, Steps> steps;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        util::FileUtils::FamilyStep step {};
        const QString file = QFile::decodeName(
                QByteArray::fromStdString(util::FileUtils::familyStepTarget(QFile::encodeName(name).toStdString(), &step)));
        QString base;
        int member = 0;
        // Step names are the program's own in any letter case (one file on FAT).
        if (file.isEmpty() || !splitMemberName(file, base, member, Qt::CaseInsensitive))
            continue;
        Steps &family = steps[base];
        switch (step) {
        case util::FileUtils::FamilyStep::Placing: family.placing[size_t(member)] = name; break;
        case util::FileUtils::FamilyStep::Replaced: family.replaced[size_t(member)] = name; break;
        default: family.deleting << name; break;
        }
    }
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString file = QFile::decodeName(
                QByteArray::fromStdString(util::FileUtils::uploadTarget(QFile::encodeName(name).toStdString())));
        QString base;
        int member = 0;
        if (!file.isEmpty() && splitMemberName(file, base, member, Qt::CaseInsensitive) && member == Data
            && steps.contains(base))
            steps[base].uploading = true;
    }
    return steps;
}

bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Finishes or takes back a cut placing (CommandHandler's) that the folder shows is the
// program's own, and leaves the files alone where it does not (a user's or a PC's file named
// like a step): a decided placing (its data piece under its placing name) needs a new piece for
// every member, under its placing name or in place with the older file aside, or new pieces that
// make one whole recording; it is finished then, whatever its pieces hold. One not decided is
// taken back where the older files, aside or back in place, make the older recording whole, or
// where its data piece is an upload's temporary (cut before the decision, or a take-back that
// stopped): the pieces go, and the older files come back where the data file is missing, else
// they go. False when a decided placing could not be finished (the next start tries again).
bool finishOrTakeBackPlacing(const QDir &dir, const QString &key, const Steps &family, Outcome &outcome)
{
    const QString base = dir.filePath(key + QLatin1Char('.'));
    const auto finalPath = [&base](int m) { return base + extensionOf(m); };
    const auto removeAll = [&dir](const std::array<QString, MemberCount> &names) {
        for (const QString &name : names)
            if (!name.isEmpty())
                removeFile(dir.filePath(name));
    };
    const auto whole = [](const std::array<QString, MemberCount> &p) {
        return std::none_of(p.begin(), p.end(), [](const QString &path) { return path.isEmpty(); })
               && isWholeFamily(p[Data], p[Preview], p[DataIndex], p[PreviewIndex]);
    };
    bool anyAside = false;
    bool everyNew = true;
    std::array<QString, MemberCount> fresh;
    std::array<QString, MemberCount> older;
    for (int m = 0; m < MemberCount; ++m) {
        const QString placing = family.placing[size_t(m)];
        const QString replaced = family.replaced[size_t(m)];
        const bool inPlace = isThere(finalPath(m));
        anyAside = anyAside || !replaced.isEmpty();
        everyNew = everyNew && (!placing.isEmpty() || (!replaced.isEmpty() && inPlace));
        fresh[size_t(m)] = !placing.isEmpty() ? dir.filePath(placing) : inPlace ? finalPath(m) : QString();
        older[size_t(m)] = !replaced.isEmpty() ? dir.filePath(replaced) : inPlace ? finalPath(m) : QString();
    }
    if (!family.placing[Data].isEmpty()) {
        if (!everyNew && !whole(fresh))
            return true;
        for (int m : kPublishOrder) {
            if (!family.placing[size_t(m)].isEmpty()
                && !util::FileUtils::renameDurably(QFile::encodeName(dir.filePath(family.placing[size_t(m)])).toStdString(),
                                                   QFile::encodeName(finalPath(m)).toStdString()))
                return false; // the older files stay meanwhile
        }
        removeAll(family.replaced);
        outcome.completed << key;
        return true;
    }
    if (!(anyAside && whole(older)) && !family.uploading)
        return true;
    removeAll(family.placing);
    if (isThere(finalPath(Data))) {
        removeAll(family.replaced);
        return true;
    }
    // Back in the order a save publishes: the data file last, only once the others are back.
    for (int m : kPublishOrder) {
        if (!family.replaced[size_t(m)].isEmpty()
            && !util::FileUtils::renameDurably(QFile::encodeName(dir.filePath(family.replaced[size_t(m)])).toStdString(),
                                               QFile::encodeName(finalPath(m)).toStdString()))
            break;
    }
    return true;
}

// Finishes or takes back what a cut placing or delete left (CommandHandler's placing, the
// delete of Measurement): the placing as finishOrTakeBackPlacing tells; a deleted recording's
// other files go, unless a data file of its name came since.
void finishCutSteps(const QDir &dir, Outcome &outcome)
{
    const QMap<QString, Steps> steps = stepsIn(dir);
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        const Steps &family = it.value();
        const QString base = dir.filePath(it.key() + QLatin1Char('.'));
        const auto finalPath = [&base](int m) { return base + extensionOf(m); };
        if (!finishOrTakeBackPlacing(dir, it.key(), family, outcome))
            continue; // the next start tries again
        if (!family.deleting.isEmpty()) {
            if (!isThere(finalPath(Data))) {
                for (int m : {Preview, DataIndex, PreviewIndex})
                    removeFile(finalPath(m));
            }
            for (const QString &name : family.deleting)
                removeFile(dir.filePath(name));
            outcome.removed << it.key();
        }
        util::FileUtils::syncFolder(QFile::encodeName(dir.absolutePath()).toStdString());
    }
}

} // namespace

const QStringList &publishOrder()
{
    // Never destroyed: a move on its thread may still ask while the program's statics go.
    static const QStringList *const order = [] {
        auto *extensions = new QStringList();
        for (int m : kPublishOrder)
            *extensions << extensionOf(m);
        return extensions;
    }();
    return *order;
}

QString familyOf(const QString &fileName)
{
    QString base;
    int member = 0;
    return splitMemberName(fileName, base, member) ? base : QString();
}

bool isWholeFamily(const QString &data, const QString &preview, const QString &dataIndex,
                   const QString &previewIndex)
{
    QString dataId;
    QString previewId;
    std::vector<MeasurementIndexFile::Entry> dataEntries;
    std::vector<MeasurementIndexFile::Entry> previewEntries;
    quint32 dataChecksum = 0;
    quint32 previewChecksum = 0;
    return MeasurementIndexFile::read(dataIndex, dataId, dataEntries)
           && MeasurementIndexFile::read(previewIndex, previewId, previewEntries)
           && dataId == previewId && coversFile(data, dataEntries, dataChecksum)
           && coversFile(preview, previewEntries, previewChecksum)
           && dataChecksum == previewChecksum;
}

Outcome repairFolder(const QString &folder)
{
    Outcome outcome;
    const QDir dir(folder);
    finishCutSteps(dir, outcome);
    const QMap<QString, Family> families = familiesIn(dir, true, &outcome.strayTemporaries);
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &family = it.value();
        const QString base = dir.filePath(it.key() + QLatin1Char('.'));
        // Without a temporary there is no save to finish: a complete family, or the rest of one
        // whose move to the stick was cut short, which the next move completes there.
        if (!anyOf(family.temporary))
            continue;

        // The newest file of each member: its temporary, else the file already renamed.
        std::array<QString, MemberCount> use;
        bool present = true;
        for (int m = 0; m < MemberCount; ++m) {
            const QString path = base + extensionOf(m);
            use[size_t(m)] = family.temporary[size_t(m)] ? MeasurementDataFile::temporaryPath(path) : path;
            present = present && (family.temporary[size_t(m)] || family.final[size_t(m)]);
        }
        if (present && isWholeFamily(use[Data], use[Preview], use[DataIndex], use[PreviewIndex])) {
            bool renamed = true;
            for (int m : kPublishOrder) {
                if (family.temporary[size_t(m)])
                    renamed = renamed
                              && util::FileUtils::renameDurably(use[size_t(m)].toStdString(),
                                                                (base + extensionOf(m)).toStdString());
            }
            if (renamed) {
                outcome.completed << it.key();
                continue;
            }
        }
        // Cannot be finished: its pieces go, but a data file already in place is a listed
        // measurement (an older one of that name) and stays.
        for (int m = 0; m < MemberCount; ++m) {
            const QString path = base + extensionOf(m);
            if (family.temporary[size_t(m)])
                removeFile(MeasurementDataFile::temporaryPath(path));
            if (family.final[size_t(m)] && !family.final[Data])
                removeFile(path);
        }
        outcome.removed << it.key();
    }
    return outcome;
}

QStringList removeLoosePieces(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    const QMap<QString, Family> families = familiesIn(dir, false);
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &family = it.value();
        if (family.final[Data] || anyOf(family.temporary) || leftByAnEarlierMove(family))
            continue;
        bool gone = true;
        for (int m = 0; m < MemberCount; ++m)
            gone = (!family.final[size_t(m)] || removeFile(dir.filePath(it.key() + QLatin1Char('.') + extensionOf(m))))
                   && gone;
        if (gone)
            removed << it.key();
    }
    return removed;
}

} // namespace MeasurementSaveRecovery
