// libFuzzer target: the repair at start or at a stick's mount on a measurement folder holding
// step files a stick may bring: a PC upload's journal (".F.dwco.storing"), a rename's and a
// delete's mark (".G.dwco.renaming", ".G.dwco.deleting"), pieces under the placing's step names,
// a link at a step name leading out of the folder, beside the files of the recordings F and G.
// No allocation of the repair is larger than 16 MiB; afterwards nothing outside the folder
// changed, and no file whose bytes the journal does not name moved (the marks may act on G's
// files; the journal itself may go).
//
// The input: a flags byte, a selector byte per member of F, then parts led by their 16-bit
// length (FamilyInput.h): the journal, the rename mark, the delete mark, per member the piece
// under its placing name and the one under its replaced name, G's data file and its index, and
// F's files from the rest. With the flags the journal and the marks are written in the program's
// form from the parts and the files' hashes, so that the repair's steps are reached.
#include "FamilyInput.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementSaveRecovery.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// In the journal's order of its files.
const char *const kExtensions[] = {"dwco", "dwco.preview", "dwco.index", "dwco.preview.index"};

enum Flag : uint8_t {
    JournalOfTheForm = 1,
    Decided = 2,
    LinkOut = 4,
    RenameMarkOfTheForm = 8,
    DeleteMarkOfTheForm = 16,
    MarksKnowGsId = 32,
};

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString text(const QByteArray &part)
{
    return QString::fromUtf8(part.left(40));
}

QByteArray markBytes(const char *step, const QString &name, const QString &to, const QString &id)
{
    QCborMap map;
    map.insert(QStringLiteral("form"), QStringLiteral("qovii-step"));
    map.insert(QStringLiteral("step"), QString::fromLatin1(step));
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("to"), to);
    map.insert(QStringLiteral("id"), id);
    return QCborValue(map).toCbor();
}

// Every byte string anywhere in the tree: what a journal of any form could name.
void collectBytes(const std::shared_ptr<wrapper::Obj> &node, QSet<QByteArray> &out)
{
    if (!node)
        return;
    if (node->getCode() == wrapper::CBOR_NODE_DATA) {
        const auto &bytes = static_cast<const wrapper::Data &>(*node).bytes;
        out.insert(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
    } else if (node->getCode() == wrapper::CBOR_NODE_LIST) {
        for (const auto &child : static_cast<const wrapper::List &>(*node).children)
            collectBytes(child, out);
    } else if (node->getCode() == wrapper::CBOR_NODE_MAP) {
        for (const auto &entry : static_cast<const wrapper::Map &>(*node).entries)
            collectBytes(entry.second, out);
    }
}

// No allocation of the repair comes near what a string header may claim: its files are small
// (the input's), and a step file is read with its size as bound.
constexpr size_t kMaxAllocation = size_t(16) << 20;
std::atomic<bool> repairing{false};

void onMalloc(const volatile void *, size_t size)
{
    if (repairing.load(std::memory_order_relaxed) && size > kMaxAllocation) {
        fprintf(stderr, "the repair allocated %zu bytes at once\n", size);
        abort();
    }
}

void onFree(const volatile void *) {}

struct Entry
{
    QByteArray bytes;
    QString link; // a symbolic link's target (its bytes then empty)
    bool operator==(const Entry &o) const { return bytes == o.bytes && link == o.link; }
    bool operator!=(const Entry &o) const { return !(*this == o); }
};

QMap<QString, Entry> entriesOf(const QString &folder)
{
    QMap<QString, Entry> out;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot)) {
        Entry entry;
        if (info.isSymLink()) {
            entry.link = info.symLinkTarget();
        } else if (info.isDir()) {
            entry.link = QStringLiteral("<folder>");
        } else {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                abort();
            entry.bytes = file.readAll();
        }
        out.insert(info.fileName(), entry);
    }
    return out;
}

void removeAll(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!dir.remove(name) && !QDir(dir.filePath(name)).removeRecursively())
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Measurements");
    const QString outside = root.path() + QStringLiteral("/outside");
    QDir().mkpath(folder);
    QDir().mkpath(outside);
    removeAll(folder);
    removeAll(outside);
    familyinput::put(outside + QStringLiteral("/victim.dwco"), QByteArrayLiteral("not the folder's"));

    const uint8_t flags = size > 0 ? data[0] : 0;
    uint8_t select[4] = {};
    for (int m = 0; m < 4; ++m)
        select[m] = size > size_t(1 + m) ? data[1 + m] : 0;
    const size_t skip = size < 5 ? size : 5;
    data += skip;
    size -= skip;
    const QByteArray journalPart = familyinput::take(data, size);
    const QByteArray renamePart = familyinput::take(data, size);
    const QByteArray deletePart = familyinput::take(data, size);
    QByteArray placing[4];
    QByteArray replaced[4];
    for (int m = 0; m < 4; ++m) {
        placing[m] = familyinput::take(data, size);
        replaced[m] = familyinput::take(data, size);
    }
    const QByteArray gData = familyinput::take(data, size);
    const QByteArray gIndex = familyinput::take(data, size);
    familyinput::writeFamily(folder + QStringLiteral("/F.dwco"), data, size);
    // G's files as far as the input has them (a rename's data file may be under either name).
    if (!gData.isEmpty())
        familyinput::put(folder + QStringLiteral("/G.dwco"), gData);
    if (!gIndex.isEmpty())
        familyinput::put(folder + QStringLiteral("/G.dwco.index"), gIndex);

    // The pieces under the step names of F's files; an empty part leaves its name free.
    for (int m = 0; m < 4; ++m) {
        const QString file = QStringLiteral(".F.") + QLatin1String(kExtensions[m]);
        if (!placing[m].isEmpty())
            familyinput::put(folder + '/' + file + QStringLiteral(".placing"), placing[m]);
        if (!replaced[m].isEmpty())
            familyinput::put(folder + '/' + file + QStringLiteral(".replaced"), replaced[m]);
    }
    if (flags & LinkOut) {
        const QString name = QStringLiteral(".F.") + QLatin1String(kExtensions[select[0] & 3])
                             + ((select[0] & 4) ? QStringLiteral(".placing") : QStringLiteral(".replaced"));
        QFile::remove(folder + '/' + name);
        if (!QFile::link(outside + QStringLiteral("/victim.dwco"), folder + '/' + name))
            abort();
    }

    // The journal: the input's bytes, or one of the program's form naming hashes of the files
    // there (or of the input's bytes).
    QByteArray journal = journalPart;
    if (flags & JournalOfTheForm) {
        QCborArray files;
        for (int m = 0; m < 4; ++m) {
            QFile own(folder + QStringLiteral("/F.") + QLatin1String(kExtensions[m]));
            const QByteArray inPlace = own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
            const QByteArray fresh[] = {QByteArray(), sha256(placing[m]), sha256(inPlace), sha256(journalPart)};
            const QByteArray older[] = {QByteArray(), sha256(replaced[m]), sha256(inPlace), sha256(placing[m])};
            const QString file = QStringLiteral(".F.") + QLatin1String(kExtensions[m]);
            files.append(QCborArray{file + QStringLiteral(".placing"), file + QStringLiteral(".replaced"),
                                    fresh[select[m] & 3], older[(select[m] >> 2) & 3]});
        }
        QCborMap map;
        map.insert(QStringLiteral("form"), QStringLiteral("qovii-step"));
        map.insert(QStringLiteral("step"), QStringLiteral("place"));
        map.insert(QStringLiteral("name"), QStringLiteral("F"));
        map.insert(QStringLiteral("decided"), bool(flags & Decided));
        map.insert(QStringLiteral("files"), files);
        journal = QCborValue(map).toCbor();
    }
    familyinput::put(folder + QStringLiteral("/.F.dwco.storing"), journal);

    QString gId;
    std::vector<MeasurementIndexFile::Entry> gEntries;
    if (flags & MarksKnowGsId)
        MeasurementIndexFile::read(folder + QStringLiteral("/G.dwco.index"), gId, gEntries);
    familyinput::put(folder + QStringLiteral("/.G.dwco.renaming"),
                     (flags & RenameMarkOfTheForm) ? markBytes("rename", QStringLiteral("G"), text(renamePart), gId)
                                                   : renamePart);
    familyinput::put(folder + QStringLiteral("/.G.dwco.deleting"),
                     (flags & DeleteMarkOfTheForm) ? markBytes("delete", QStringLiteral("G"), QString(), gId)
                                                   : deletePart);

    // What the journal names, whatever its form.
    QSet<QByteArray> named;
    collectBytes(wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(journal.constData()), uint32_t(journal.size())),
                 named);
    const QMap<QString, Entry> before = entriesOf(folder);
    const QMap<QString, Entry> outsideBefore = entriesOf(outside);
    const QStringList rootBefore = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    static const int hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    (void)hooked;
    repairing = true;
    MeasurementSaveRecovery::repairFolder(folder);
    repairing = false;

    if (entriesOf(outside) != outsideBefore
        || QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != rootBefore)
        abort(); // something outside the folder changed
    const QMap<QString, Entry> after = entriesOf(folder);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString &name = it.key();
        if (name == QLatin1String(".F.dwco.storing") || name.startsWith(QLatin1String("G."))
            || name.startsWith(QLatin1String(".G.")))
            continue;
        if (it.value().link.isEmpty() && named.contains(sha256(it.value().bytes)))
            continue;
        if (!after.contains(name) || after.value(name) != it.value())
            abort(); // a file whose bytes the journal does not name moved or changed
    }
    return 0;
}
