#include "measurement/MeasurementSaveRecovery.h"

#include "Util/Common/FileUtils.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "storage/StoredFileList.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <array>
#include <vector>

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

// The files a PC upload's placing left under their step names (FileUtils), by member, as the
// folder names them.
struct Steps
{
    std::array<QString, MemberCount> placing;
    std::array<QString, MemberCount> replaced;
    // The data piece of an upload is still under its upload name: a placing cut before its
    // decision.
    bool uploading = false;
};

// Whether name is the step name (FileUtils::FamilyStep) of a recording's file: its step, the
// recording and the file it names.
bool splitStepName(const QString &name, util::FileUtils::FamilyStep &step, QString &base, int &member,
                   Qt::CaseSensitivity letterCase)
{
    const QString file = QFile::decodeName(
            QByteArray::fromStdString(util::FileUtils::familyStepTarget(QFile::encodeName(name).toStdString(), &step)));
    return !file.isEmpty() && splitMemberName(file, base, member, letterCase);
}

QMap<QString, Steps> stepsIn(const QDir &dir)
{
    QMap<QString, Steps> steps;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        // Step names are the program's own in any letter case (one file on FAT).
        if (!splitStepName(name, step, base, member, Qt::CaseInsensitive))
            continue;
        Steps &family = steps[base];
        switch (step) {
        case util::FileUtils::FamilyStep::Placing: family.placing[size_t(member)] = name; break;
        case util::FileUtils::FamilyStep::Replaced: family.replaced[size_t(member)] = name; break;
        default: break; // a delete's and a rename's marks are theirs (finishCutDeletes, finishCutRenames)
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

// Finishes or takes back what a cut placing left (CommandHandler's placing), as
// finishOrTakeBackPlacing tells.
void finishCutSteps(const QDir &dir, Outcome &outcome)
{
    const QMap<QString, Steps> steps = stepsIn(dir);
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        finishOrTakeBackPlacing(dir, it.key(), it.value(), outcome);
        util::FileUtils::syncFolder(QFile::encodeName(dir.absolutePath()).toStdString());
    }
}

// A delete's and a rename's mark: a small file of the program's own form under the step name of
// the recording's data file, naming the recording and the id of its index, written (synced)
// before the first change. The repair finishes only what such a mark names; any other file of
// that name stays as it is.
constexpr qint64 kMaxMarkBytes = 4096;
const char *const kMarkForm = "qovii-step";

struct Mark
{
    QString step; // "delete" or "rename"
    QString name;
    QString to; // a rename's new name
    QString id; // the id of the recording's index; empty when it had none readable
};

QString memberPath(const QDir &dir, const QString &name, int member)
{
    return dir.filePath(name + QLatin1Char('.') + extensionOf(member));
}

QString markPath(const QDir &dir, const QString &name, util::FileUtils::FamilyStep step)
{
    return QFile::decodeName(QByteArray::fromStdString(util::FileUtils::familyStepName(
            QFile::encodeName(memberPath(dir, name, Data)).toStdString(), step)));
}

QString indexId(const QDir &dir, const QString &name, std::vector<MeasurementIndexFile::Entry> *entries = nullptr)
{
    QString id;
    std::vector<MeasurementIndexFile::Entry> read;
    if (!MeasurementIndexFile::read(memberPath(dir, name, DataIndex), id, read))
        return QString();
    if (entries)
        *entries = std::move(read);
    return id;
}

void syncDir(const QDir &dir)
{
    util::FileUtils::syncFolder(QFile::encodeName(dir.absolutePath()).toStdString());
}

// Writes the mark through a synced temporary; never over a file of its name (in any letter case).
bool writeMark(const QDir &dir, const QString &path, const Mark &mark)
{
    if (isThere(path) || managers::storedfiles::nameTakenInFolder(dir.absolutePath(), QFileInfo(path).fileName()))
        return false;
    QCborMap map;
    map.insert(QStringLiteral("form"), QString::fromLatin1(kMarkForm));
    map.insert(QStringLiteral("step"), mark.step);
    map.insert(QStringLiteral("name"), mark.name);
    map.insert(QStringLiteral("to"), mark.to);
    map.insert(QStringLiteral("id"), mark.id);
    const QByteArray bytes = QCborValue(map).toCbor();
    return util::FileUtils::writeFile(QFile::encodeName(path).toStdString(),
                                      reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// Reads a mark of this step for the recording name; false for any other file.
bool readMark(const QString &path, const QString &step, const QString &name, Mark &mark)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > kMaxMarkBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QCborValue value = QCborValue::fromCbor(file.readAll());
    if (!value.isMap())
        return false;
    const QCborMap map = value.toMap();
    const auto text = [&map](const char *key, QString &out) {
        const QCborValue entry = map.value(QLatin1String(key));
        out = entry.toString();
        return entry.isString();
    };
    QString form;
    return map.size() == 5 && text("form", form) && form == QLatin1String(kMarkForm) && text("step", mark.step)
           && mark.step == step && text("name", mark.name) && mark.name == name && text("to", mark.to)
           && text("id", mark.id);
}

bool removeMark(const QDir &dir, const QString &path)
{
    const bool gone = removeFile(path);
    syncDir(dir);
    return gone;
}

// Renames within the folder, never over another file (in any letter case), and syncs the folder.
bool renameMember(const QDir &dir, const QString &from, const QString &to)
{
    if (isThere(to) || managers::storedfiles::nameTakenInFolder(dir.absolutePath(), QFileInfo(to).fileName(),
                                                                QFileInfo(from).fileName()))
        return false;
    return util::FileUtils::renameNoReplaceDurably(QFile::encodeName(from).toStdString(),
                                                   QFile::encodeName(to).toStdString());
}

// Whether dataPath holds the recording that the mark names: its index (under either name) has
// the mark's id and covers the file.
bool isMarkedData(const QDir &dir, const Mark &mark, const QString &dataPath)
{
    for (const QString &name : {mark.name, mark.to}) {
        std::vector<MeasurementIndexFile::Entry> entries;
        quint32 checksum = 0;
        if (!name.isEmpty() && indexId(dir, name, &entries) == mark.id && coversFile(dataPath, entries, checksum))
            return true;
    }
    return false;
}

// A cut rename: its data file is renamed last, so where it is decides. Under the new name the
// other files follow it; else those already renamed go back (a file of another recording that
// came under the new name meanwhile stays). True when the recording is whole under one name.
bool finishRename(const QDir &dir, const Mark &mark)
{
    const QString oldData = memberPath(dir, mark.name, Data);
    const QString newData = memberPath(dir, mark.to, Data);
    bool forward = isThere(newData) && !isThere(oldData);
    if (isThere(newData) && isThere(oldData)) {
        // One of them another recording's: the one the marked index covers is the rename's.
        const bool atNew = isMarkedData(dir, mark, newData);
        if (atNew == isMarkedData(dir, mark, oldData))
            return false;
        forward = atNew;
    } else if (!forward && !isThere(oldData)) {
        return false;
    }
    const QString &there = forward ? mark.to : mark.name;
    const QString &away = forward ? mark.name : mark.to;
    bool whole = true;
    for (int m : {Preview, DataIndex, PreviewIndex}) {
        if (!isThere(memberPath(dir, there, m)) && isThere(memberPath(dir, away, m)))
            whole = renameMember(dir, memberPath(dir, away, m), memberPath(dir, there, m)) && whole;
    }
    return whole;
}

// Finishes or takes back the renames a cut left, each named by its mark (and removes the marks'
// temporaries a cut left). A mark that is not the program's, or whose recording is not under
// either name, stays as it is.
void finishCutRenames(const QDir &dir, Outcome &outcome)
{
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        util::FileUtils::FamilyStep step {};
        const std::string target = util::FileUtils::familyStepTarget(name.toStdString(), &step);
        if (target.empty()) {
            const std::string written = util::FileUtils::temporaryTarget(name.toStdString());
            if (!written.empty() && !util::FileUtils::familyStepTarget(written, &step).empty()
                && (step == util::FileUtils::FamilyStep::Renaming || step == util::FileUtils::FamilyStep::Deleting)
                && removeFile(dir.filePath(name)))
                ++outcome.strayTemporaries;
            continue;
        }
        QString base;
        int member = 0;
        Mark mark;
        if (step != util::FileUtils::FamilyStep::Renaming
            || !splitMemberName(QFile::decodeName(QByteArray::fromStdString(target)), base, member) || member != Data
            || !readMark(dir.filePath(name), QStringLiteral("rename"), base, mark)
            || !managers::storedfiles::isStorableName(mark.to) || mark.to == base)
            continue;
        // The program's own when the recording's index under either name has its id.
        if (!mark.id.isEmpty() && indexId(dir, mark.name) != mark.id && indexId(dir, mark.to) != mark.id)
            continue;
        if (finishRename(dir, mark) && removeMark(dir, dir.filePath(name)))
            outcome.completed << (isThere(memberPath(dir, mark.to, Data)) ? mark.to : mark.name);
    }
}

// A recording's files other than its data file, in the order a delete removes them: the index
// last, it tells whose the rest are.
constexpr std::array<int, 3> kDeleteOrder{Preview, PreviewIndex, DataIndex};

bool removeRest(const QDir &dir, const QString &name)
{
    bool gone = true;
    for (int m : kDeleteOrder) {
        const QString path = memberPath(dir, name, m);
        if (isThere(path)) {
            gone = removeFile(path) && gone;
            syncDir(dir);
        }
    }
    return gone;
}

// Finishes the deletes a cut left, each named by its mark: with the data file gone, the rest of
// that recording goes (not the files of another one of that name: its index has another id),
// then the mark. A data file still there was not deleted: only the mark goes. A delete of the
// earlier form (the data file itself under the mark's name) is finished while the recording's
// index covers it. Any other file of a mark's name stays as it is.
void finishCutDeletes(const QDir &dir, Outcome &outcome)
{
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        if (!splitStepName(name, step, base, member, Qt::CaseInsensitive)
            || step != util::FileUtils::FamilyStep::Deleting || member != Data)
            continue;
        const QString path = dir.filePath(name);
        const QString data = memberPath(dir, base, Data);
        Mark mark;
        if (readMark(path, QStringLiteral("delete"), base, mark)) {
            const bool another = isThere(data) || (!mark.id.isEmpty() && isThere(memberPath(dir, base, DataIndex))
                                                   && indexId(dir, base) != mark.id);
            if ((another || removeRest(dir, base)) && removeMark(dir, path) && !another)
                outcome.removed << base;
            continue;
        }
        std::vector<MeasurementIndexFile::Entry> entries;
        quint32 checksum = 0;
        if (isThere(data) || indexId(dir, base, &entries).isEmpty() || !coversFile(path, entries, checksum))
            continue;
        bool gone = true;
        for (int m : {Preview, PreviewIndex})
            gone = removeFile(memberPath(dir, base, m)) && gone;
        if (gone && removeMark(dir, path) && removeFile(memberPath(dir, base, DataIndex)))
            outcome.removed << base;
        syncDir(dir);
    }
}

// The names a rename's mark still names: their files are the rename's, not loose pieces.
QStringList namesOfRenameMarks(const QDir &dir)
{
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        Mark mark;
        if (splitStepName(name, step, base, member, Qt::CaseSensitive) && step == util::FileUtils::FamilyStep::Renaming
            && readMark(dir.filePath(name), QStringLiteral("rename"), base, mark))
            names << mark.name << mark.to;
    }
    return names;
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
    finishCutRenames(dir, outcome);
    finishCutSteps(dir, outcome);
    finishCutDeletes(dir, outcome);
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
    const QStringList renaming = namesOfRenameMarks(dir);
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &family = it.value();
        if (family.final[Data] || anyOf(family.temporary) || leftByAnEarlierMove(family) || renaming.contains(it.key()))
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

bool renameFamily(const QString &folder, const QString &from, const QString &to)
{
    const QDir dir(folder);
    if (!isThere(memberPath(dir, from, Data)))
        return false;
    const QString mark = markPath(dir, from, util::FileUtils::FamilyStep::Renaming);
    if (!writeMark(dir, mark, {QStringLiteral("rename"), from, to, indexId(dir, from)}))
        return false;
    // The data file last: the lists key on it, so the new name is listed only once whole.
    std::vector<int> renamed;
    for (int m : kPublishOrder) {
        if (!isThere(memberPath(dir, from, m)))
            continue;
        if (!renameMember(dir, memberPath(dir, from, m), memberPath(dir, to, m))) {
            // Not decided yet: what was renamed goes back, each step checked. What cannot go
            // back keeps the mark, and the repair at the next start or mount takes it back.
            bool back = true;
            for (auto it = renamed.rbegin(); it != renamed.rend(); ++it)
                back = renameMember(dir, memberPath(dir, to, *it), memberPath(dir, from, *it)) && back;
            if (back)
                removeMark(dir, mark);
            return false;
        }
        renamed.push_back(m);
    }
    // A mark that stays is finished by the repair: the data file is under the new name.
    removeMark(dir, mark);
    return true;
}

bool deleteFamily(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString data = memberPath(dir, name, Data);
    if (!isThere(data))
        return removeRest(dir, name);
    const QString mark = markPath(dir, name, util::FileUtils::FamilyStep::Deleting);
    if (!writeMark(dir, mark, {QStringLiteral("delete"), name, QString(), indexId(dir, name)}))
        return false;
    // The data file first: from its removal on the recording is deleted (no list shows it).
    if (!removeFile(data)) {
        removeMark(dir, mark); // not deleted; a mark that stays is taken back by the repair
        return false;
    }
    syncDir(dir);
    // What cannot go now keeps the mark: the repair at the next start or mount finishes it.
    if (removeRest(dir, name))
        removeMark(dir, mark);
    return true;
}

} // namespace MeasurementSaveRecovery
