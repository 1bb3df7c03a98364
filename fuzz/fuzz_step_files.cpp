// libFuzzer target, of two kinds of input. One led by the byte 0xff runs the storage steps
// themselves with errors and power cuts at any of their calls (StepOperations.h). Any other: the
// repair at start or at a stick's mount on a measurement folder that a cut
// PC upload's placing of F, a cut rename of G to H or a cut delete of G left, beside a stranger's
// file or a link out of the folder at a step name, the journal and the marks of the program's
// form or any bytes. The input describes F's older and new files and G's files (the seeds hold
// whole recordings, fuzz/make_step_seeds.py) and where each step was cut; the target builds the
// folder a placing, rename or delete cut there leaves, runs the repair as on a file system of one
// of the kinds the program meets (FileCalls::Mode) with one or two of its file calls failing (EIO or
// ENOSPC; a listing of the folder too), or every call from one on (a stick going bad), perhaps cut
// by a power cut that keeps what was synced and of the rest any subset (FileCalls' crash mode),
// then twice cleanly as a start does (the repair, then the stale temporaries go), and checks after
// each run:
// - F's files are whole old or whole new (a journal of the program's form; after the failing call
//   also untouched, as a failed read of the journal leaves them), or untouched (any other
//   journal; one of the form whose hashes tell none of its files may put them and itself under
//   their untold names, bytes kept); once the new data file was in place, whole new after a clean
//   run. A journal goes only with every step file it names; after a clean run all of them are gone.
// - G's files are only removed by a delete mark of the program's form with the recording's id
//   and only once its data file is gone, then all of them after a clean run; a rename leaves each
//   file under one of its names, all under one name after a clean run (only a mark of the
//   program's form: else G and H are untouched). A delete mark of the earlier form (G's data
//   file under the mark's name) whose recording's index covers it, the data file gone: the rest
//   goes, then the mark, the index last; all of it after a clean run. Another recording under H
//   (in any letter case) stays.
// - T's save cut between its temporaries ("<file>.tmp") and its renames: a whole family is
//   finished (never loses a file on the way), else its temporaries go (and its files under
//   their names while it has no data file).
// - Nothing else in the folder or outside it changed; a second clean run changes nothing; no
//   allocation of the repair is larger than 16 MiB; no input makes more than 100,000 file calls
//   or takes 30 s of CPU time (WorkBound.h: an endless loop).
//
// The input: eleven bytes (flags, the placing's cut, its take-back's cut, G's step and cut, the
// members there, the failing call, the stranger's place and the file system's kind, the error
// and the kind of call it fails, a second failing call, the persistent errors and letter cases
// and the other recording under H, T's members), then parts led by their
// 16-bit length (FamilyInput.h): F's older files, F's new pieces, G's files (each data, preview,
// index, preview index), a journal's bytes, a mark's bytes or id, a stranger's bytes; then, for a
// power cut in the first run, its point (16 bits), the variant tried first (all are) and the
// variants' seed.
#include "FamilyInput.h"
#include "StepOperations.h"
#include "WorkBound.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Cbor/CborCodec.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementDataFile.h"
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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

enum Member { Data, Preview, DataIndex, PreviewIndex, MemberCount };
const char *const kExtensions[] = {"dwco", "dwco.preview", "dwco.index", "dwco.preview.index"};
// The orders the program's steps take (MeasurementSaveRecovery).
const int kPublishOrder[] = {Preview, DataIndex, PreviewIndex, Data};
const int kAsideOrder[] = {Data, DataIndex, Preview, PreviewIndex};
const int kDeleteOrder[] = {Data, Preview, PreviewIndex, DataIndex};

enum Flag : uint8_t {
    JournalOfTheForm = 1,
    TakenBack = 2, // a placing not decided (again) and taken back part of the way
    LinkOut = 4, // a link out of the folder at the stranger's place
    HalfStep = 8, // the step after the cut was a link without its old name's removal
    MarkOfTheForm = 16,
    MarkKnowsGsId = 32,
    Stranger = 64, // a stranger's file at the stranger's place
    EarlierForm = 128, // a delete mark of the earlier form: G's data file under the mark's name
};

enum Extra : uint8_t {
    Persistent = 1, // every call from the failing one on fails
    StrangerInOtherCase = 2, // the stranger's name in small letters
    OtherInOtherCase = 4, // the other recording under "h", not "H"
    OtherDecision = 8, // a journal of the form not decided says decided: a decided one, pieces gone
};

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString fileName(const QString &name, int member)
{
    return name + QLatin1Char('.') + QLatin1String(kExtensions[member]);
}

QString stepName(const QString &file, util::FileUtils::FamilyStep step, unsigned number)
{
    return QFile::decodeName(QByteArray::fromStdString(
            util::FileUtils::familyStepName(QFile::encodeName(file).toStdString(), step, number)));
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

// No allocation of the repair comes near what a string header may claim: its files are small
// (the input's), and a step file is read with its size as bound.
constexpr size_t kMaxAllocation = size_t(16) << 20;
// One input's file calls (WorkBound.h): the most in 15 minutes from the seeds was some 5,000.
// The count is the input's own on any machine: twenty times that is an endless loop, reached in
// a few seconds of CPU time (well before the CPU bound).
constexpr long long kMaxCalls = 100000;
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
using Folder = QMap<QString, Entry>;

Folder entriesOf(const QString &folder)
{
    Folder out;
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

QString shownFolder; // the folder whose files a finding lists
QString crashNote; // the power cut the folder went through, if any

[[noreturn]] void finding(const char *what, const QString &name)
{
    fprintf(stderr, "step_files: %s (%s)\n", what, qPrintable(name));
    if (!crashNote.isEmpty())
        fprintf(stderr, "  after a power cut in the first run: %s\n", qPrintable(crashNote));
    const QFileInfoList files = QDir(shownFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files)
        fprintf(stderr, "  %s: %lld bytes, sha256 %s\n", qPrintable(file.fileName()), file.size(),
                QCryptographicHash::hash(
                        [&] {
                            QFile f(file.filePath());
                            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                        }(),
                        QCryptographicHash::Sha256)
                        .toHex()
                        .left(8)
                        .constData());
    abort();
}

// A member's bytes at a name: absent, or a regular file's bytes.
struct Bytes
{
    bool there = false;
    QByteArray bytes;
    bool operator==(const Bytes &o) const { return there == o.there && (!there || bytes == o.bytes); }
    bool operator!=(const Bytes &o) const { return !(*this == o); }
};

Bytes bytesAt(const Folder &folder, const QString &name)
{
    const auto it = folder.constFind(name);
    if (it == folder.constEnd())
        return {};
    return {true, it->link.isEmpty() ? it->bytes : QByteArray("\0link:", 6) + it->link.toUtf8()};
}

// The folder a cut placing of F leaves, step by step as the program takes them.
struct Placing
{
    Bytes older[MemberCount];
    Bytes fresh[MemberCount];
    QString placing[MemberCount];
    QString replaced[MemberCount];
    bool decided = false;
    bool journalThere = true;
    bool freshDataWasInPlace = false;
    // Where each file is now: name -> bytes (hard links: one file under two names).
    QMap<QString, QByteArray> files;
    QStringList linked; // the names a half step gave a file's second name

    QByteArray journal() const
    {
        QCborArray list;
        for (int m = 0; m < MemberCount; ++m)
            list.append(QCborArray{placing[m], replaced[m], fresh[m].there ? sha256(fresh[m].bytes) : QByteArray(),
                                   older[m].there ? sha256(older[m].bytes) : QByteArray()});
        QCborMap map;
        map.insert(QStringLiteral("form"), QStringLiteral("qovii-step"));
        map.insert(QStringLiteral("step"), QStringLiteral("place"));
        map.insert(QStringLiteral("name"), QStringLiteral("F"));
        map.insert(QStringLiteral("decided"), decided);
        map.insert(QStringLiteral("files"), list);
        return QCborValue(map).toCbor();
    }
};

enum class Op { Place, Decide, Aside, In, Drop, Forget, RemoveNew, Back, RemovePiece };
struct Step
{
    Op op;
    int member;
};

// Moves a file: a half step leaves it under both names.
void move(Placing &p, const QString &from, const QString &to, bool half)
{
    if (!p.files.contains(from))
        return;
    p.files.insert(to, p.files.value(from));
    if (half)
        p.linked << to << from;
    else
        p.files.remove(from);
}

void apply(Placing &p, const Step &s, bool half)
{
    const QString own = fileName(QStringLiteral("F"), s.member);
    switch (s.op) {
    case Op::Place: p.files.insert(p.placing[s.member], p.fresh[s.member].bytes); break;
    case Op::Decide: p.decided = true; break;
    case Op::Aside: move(p, own, p.replaced[s.member], half); break;
    case Op::In:
        move(p, p.placing[s.member], own, half);
        p.freshDataWasInPlace = p.freshDataWasInPlace || s.member == Data;
        break;
    case Op::Drop: p.files.remove(p.replaced[s.member]); break;
    case Op::Forget: p.journalThere = false; break;
    case Op::RemoveNew: p.files.remove(own); break;
    case Op::Back: move(p, p.replaced[s.member], own, half); break;
    case Op::RemovePiece: p.files.remove(p.placing[s.member]); break;
    }
}

bool isMove(Op op)
{
    return op == Op::Aside || op == Op::In || op == Op::Back;
}

// Whether the index's blocks lie one after the other over all of data, the last a checksum block:
// the recording's index covers the file (what a delete of the earlier form left under its mark).
bool indexCovers(const QByteArray &index, const QByteArray &data)
{
    QString id;
    std::vector<MeasurementIndexFile::Entry> entries;
    if (!MeasurementIndexFile::decode(index, id, entries) || id.isEmpty() || entries.size() < 2)
        return false;
    qint64 next = 0;
    for (const MeasurementIndexFile::Entry &e : entries) {
        if (e.offset != next || e.length <= 0 || e.length > MeasurementDataFile::kMaxBlockLength)
            return false;
        next += e.length;
    }
    if (next != data.size())
        return false;
    const QByteArray last = data.mid(int(entries.back().offset));
    const std::shared_ptr<wrapper::Obj> decoded
            = wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(last.constData()), uint32_t(last.size()));
    const wrapper::List *block = cbornodes::asList(decoded);
    return block && block->children.size() == 2 && cbornodes::asInt(block->children[0])
           && cbornodes::asInt(block->children[0])->value == MeasurementDataFile::BLOCK_CHECKSUM
           && cbornodes::asInt(block->children[1]);
}

// The repair on a file system of that kind, with the call-th of its file calls (of that kind
// only, or of any: FileCalls) failing with that error (0: none).
// A second call may fail too, or every call from the first on (a cut as far as the calls go).
int failingCall = 0;
int secondCall = 0;
bool persistent = false;
int failingKind = -1;
int failingError = EIO;
int callsSeen = 0;

void repair(const QString &folder, util::FileCalls::Mode mode, int call, int second = 0, bool fromThenOn = false)
{
    callsSeen = 0;
    failingCall = call;
    secondCall = second;
    persistent = fromThenOn;
    if (call || second)
        workbound::setFaults([](util::FileCalls::Call kind, const std::string &) {
            if (failingKind >= 0 && int(kind) != failingKind)
                return 0;
            ++callsSeen;
            return callsSeen == failingCall || callsSeen == secondCall || (persistent && failingCall && callsSeen >= failingCall)
                           ? failingError
                           : 0;
        });
    if (mode != util::FileCalls::Mode::Full)
        util::FileCalls::setModeHook([mode](const std::string &) { return mode; });
    static const int hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    (void)hooked;
    repairing = true;
    MeasurementSaveRecovery::repairFolder(folder);
    repairing = false;
    workbound::setFaults({});
    util::FileCalls::setModeHook({});
}

// The temporary folder's path: a real folder of its own, never the file system's root (an empty
// path would make every name below absolute there).
QString checkedRoot(const QTemporaryDir &root)
{
    const QString path = root.path();
    if (!root.isValid() || path.isEmpty() || !QDir::isAbsolutePath(path) || QDir(path).canonicalPath() == QDir::rootPath()
        || !QFileInfo(path).isDir()) {
        fprintf(stderr, "step_files: no temporary folder of its own (\"%s\"): TMPDIR?\n", qPrintable(path));
        abort();
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"step_files", kMaxCalls, workbound::kMaxCpuSeconds});
    const workbound::CountedCalls counted;
    static QTemporaryDir rootDir;
    static const QString root = checkedRoot(rootDir);
    const QString folder = root + QStringLiteral("/Measurements");
    shownFolder = folder;
    crashNote.clear();
    const QString outside = root + QStringLiteral("/outside");
    QDir().mkpath(folder);
    QDir().mkpath(outside);
    removeAll(folder);
    removeAll(outside);
    familyinput::put(outside + QStringLiteral("/victim.dwco"), QByteArrayLiteral("not the folder's"));
    // The other kind of input: a run of the steps themselves (StepOperations.h).
    if (size >= 1 && data[0] == stepops::kTag)
        return stepops::run(data + 1, size - 1, folder);

    constexpr size_t kHead = 11;
    uint8_t head[kHead] = {};
    for (size_t i = 0; i < kHead; ++i)
        head[i] = i < size ? data[i] : 0;
    const size_t skip = size < kHead ? size : kHead;
    data += skip;
    size -= skip;
    const uint8_t flags = head[0];
    // The stick's kind for every run: one file system. Two names of one file (a rename cut between
    // its link and the old name's removal) are only where there are links.
    const util::FileCalls::Mode mode = util::FileCalls::Mode((head[6] >> 3) & 3);
    const bool half = (flags & HalfStep) && mode != util::FileCalls::Mode::WithoutNoReplaceOrLinks
                      && mode != util::FileCalls::Mode::FuseFat;
    QByteArray olderPart[MemberCount], freshPart[MemberCount], gPart[MemberCount];
    for (auto &part : olderPart)
        part = familyinput::take(data, size);
    for (auto &part : freshPart)
        part = familyinput::take(data, size);
    for (auto &part : gPart)
        part = familyinput::take(data, size);
    const QByteArray journalPart = familyinput::take(data, size);
    const QByteArray markPart = familyinput::take(data, size);
    const QByteArray strangerPart = familyinput::take(data, size);
    // Bytes past the parts: a power cut in the first run (its point, the variant tried first, the
    // seed of the variants that keep no order), as the crash mode of the file layer leaves it.
    const bool crash = size >= 3;
    const int crashPoint = crash ? int(data[0]) | int(data[1]) << 8 : 0;
    const int crashVariant = crash ? data[2] : 0;
    const unsigned crashSeed = size >= 4 ? data[3] : 0;

    // The stranger's file or the link out at a step name of F: the program's step takes the
    // numbered name beside it.
    const int strangerMember = head[6] & 3;
    const auto strangerStep = (head[6] & 4) ? util::FileUtils::FamilyStep::Placing : util::FileUtils::FamilyStep::Replaced;
    const bool strangerThere = flags & (Stranger | LinkOut);
    const QString strangerName = stepName(fileName((head[9] & StrangerInOtherCase) ? QStringLiteral("f") : QStringLiteral("F"),
                                                   strangerMember),
                                          strangerStep, 0);

    Placing p;
    for (int m = 0; m < MemberCount; ++m) {
        if (head[4] & (1 << m))
            p.older[m] = {true, olderPart[m]};
        if (m == Data || (head[4] & (16 << m)))
            p.fresh[m] = {true, freshPart[m]};
        const QString file = fileName(QStringLiteral("F"), m);
        for (auto step : {util::FileUtils::FamilyStep::Placing, util::FileUtils::FamilyStep::Replaced}) {
            const bool taken = strangerThere && m == strangerMember && step == strangerStep;
            (step == util::FileUtils::FamilyStep::Placing ? p.placing : p.replaced)[m] = stepName(file, step, taken ? 1 : 0);
        }
        if (p.older[m].there)
            p.files.insert(file, p.older[m].bytes);
    }

    // Files are told by their bytes: two members of the same bytes (empty ones, say) are one file
    // to anyone. Only a member's older file and its new piece may be alike (the same upload again).
    QMap<QByteArray, int> memberOf;
    for (int m = 0; m < MemberCount; ++m)
        for (const Bytes &file : {p.older[m], p.fresh[m]})
            if (file.there && memberOf.value(file.bytes, m) != m)
                return 0;
            else if (file.there)
                memberOf.insert(file.bytes, m);

    // The placing's steps up to its cut (placeFamily, placeForward), then perhaps its take-back.
    std::vector<Step> forward;
    for (int m : kPublishOrder)
        if (p.fresh[m].there)
            forward.push_back({Op::Place, m});
    forward.push_back({Op::Decide, 0});
    for (int m : kAsideOrder)
        if (p.older[m].there)
            forward.push_back({Op::Aside, m});
    for (int m : kPublishOrder)
        if (p.fresh[m].there)
            forward.push_back({Op::In, m});
    for (int m : kAsideOrder)
        if (p.older[m].there)
            forward.push_back({Op::Drop, m});
    forward.push_back({Op::Forget, 0});
    const size_t cut = head[1] % (forward.size() + 1);
    for (size_t i = 0; i < cut; ++i)
        apply(p, forward[i], false);
    if (half && cut < forward.size() && isMove(forward[cut].op))
        apply(p, forward[cut], true);
    if ((flags & TakenBack) && p.journalThere && !p.freshDataWasInPlace && p.linked.isEmpty()) {
        // Not decided, or its decision written back (placeFamily, the repair's blocked placing):
        // the new pieces in place go and the older files come back, then the pieces.
        p.decided = false;
        std::vector<Step> back;
        for (int m : kPublishOrder) {
            if (p.fresh[m].there && p.files.contains(fileName(QStringLiteral("F"), m))
                && p.files.value(fileName(QStringLiteral("F"), m)) == p.fresh[m].bytes
                && (p.files.contains(p.replaced[m]) || p.fresh[m] != p.older[m]))
                back.push_back({Op::RemoveNew, m});
            if (p.files.contains(p.replaced[m]))
                back.push_back({Op::Back, m});
        }
        for (int m = 0; m < MemberCount; ++m)
            if (p.files.contains(p.placing[m]))
                back.push_back({Op::RemovePiece, m});
        const size_t steps = head[2] % (back.size() + 1);
        for (size_t i = 0; i < steps; ++i)
            apply(p, back[i], false);
    }

    // The folder: F's files where the steps left them (a half step's two names one file).
    for (auto it = p.files.cbegin(); it != p.files.cend(); ++it)
        familyinput::put(folder + '/' + it.key(), it.value());
    for (int i = 0; i + 1 < p.linked.size(); i += 2) {
        const QByteArray to = QFile::encodeName(folder + '/' + p.linked[i]);
        if (::unlink(to.constData()) != 0
            || ::link(QFile::encodeName(folder + '/' + p.linked[i + 1]).constData(), to.constData()) != 0)
            abort();
    }
    const QString journalName = QStringLiteral(".F.dwco.storing");
    const QByteArray formJournal = p.journal();
    Placing otherDecision = p;
    otherDecision.decided = !p.decided;
    const bool sayDecided = (head[9] & OtherDecision) && !p.decided;
    const QByteArray journal = !(flags & JournalOfTheForm) ? journalPart : sayDecided ? otherDecision.journal() : formJournal;
    // Any bytes that happen to be the program's journal for this placing are one.
    const bool ownJournal = journal == formJournal || journal == otherDecision.journal();
    if (p.journalThere)
        familyinput::put(folder + '/' + journalName, journal);
    if (flags & LinkOut) {
        QFile::remove(folder + '/' + strangerName);
        if (!QFile::link(outside + QStringLiteral("/victim.dwco"), folder + '/' + strangerName))
            abort();
    } else if (flags & Stranger) {
        familyinput::put(folder + '/' + strangerName, strangerPart);
    }

    // G's files, and the rename to H or the delete cut at its step.
    const bool renaming = head[3] & 1;
    const QString g = QStringLiteral("G");
    const QString h = QStringLiteral("H");
    for (int m = 0; m < MemberCount; ++m)
        if (!gPart[m].isEmpty())
            familyinput::put(folder + '/' + fileName(g, m), gPart[m]);
    QString gId;
    std::vector<MeasurementIndexFile::Entry> gEntries;
    MeasurementIndexFile::read(folder + '/' + fileName(g, DataIndex), gId, gEntries);
    const QString markId = (flags & MarkKnowsGsId) ? gId : QString::fromUtf8(markPart.left(40));
    const bool markOfTheForm = flags & MarkOfTheForm;
    const QString markName = renaming ? QStringLiteral(".G.dwco.renaming") : QStringLiteral(".G.dwco.deleting");
    const int gCut = (head[3] >> 1) % 6; // the mark, four files, the mark's removal
    // The earlier form of a delete renamed the data file to the mark's name: the mark is its bytes.
    const QByteArray markWritten = markOfTheForm ? markBytes(renaming ? "rename" : "delete", g, renaming ? h : QString(), markId)
                                   : ((flags & EarlierForm) && !renaming) ? gPart[Data]
                                                                          : markPart;
    if (gCut < 5)
        familyinput::put(folder + '/' + markName, markWritten);
    for (int i = 0; i < gCut && i < 4; ++i) {
        const int m = renaming ? kPublishOrder[i] : kDeleteOrder[i];
        const QString from = folder + '/' + fileName(g, m);
        if (renaming && QFileInfo::exists(from) && !QFile::rename(from, folder + '/' + fileName(h, m)))
            abort();
        if (!renaming)
            QFile::remove(from);
    }
    QString twoNames; // G's file that is under H's name too, if any
    if (renaming && half && gCut < 4) {
        const int m = kPublishOrder[gCut];
        const QString from = folder + '/' + fileName(g, m);
        if (QFileInfo::exists(from)
            && ::link(QFile::encodeName(from).constData(), QFile::encodeName(folder + '/' + fileName(h, m)).constData()) != 0)
            abort();
        if (QFileInfo::exists(from))
            twoNames = fileName(g, m);
    }
    // The program's own mark: its form, and for a delete the recording's id (a rename's mark
    // without an id is one of a recording with no readable index).
    const bool ownMark = markOfTheForm && gCut < 5 && !gPart[Data].isEmpty()
                         && (renaming ? markId.isEmpty() || markId == gId : !markId.isEmpty() && markId == gId);
    // A delete of the earlier form, the data file gone: finished while G's index covers the mark.
    // (The mark's bytes are the data file's: the index covering them tells it, nothing else.)
    const bool earlierDelete = !ownMark && !renaming && gCut < 5 && !QFileInfo::exists(folder + '/' + fileName(g, Data))
                               && QFileInfo::exists(folder + '/' + fileName(g, DataIndex))
                               && indexCovers(gPart[DataIndex], markWritten);

    // Another recording (F's older files: another id) under the names of H that G's steps left
    // free, while G's data file is under G: came after the cut; a rename never goes over it.
    QMap<int, QString> otherName;
    // One name on FAT in any letter case.
    const auto onesName = [mode](const QString &a, const QString &b) {
        return a.compare(b, mode == util::FileCalls::Mode::FuseFat ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    };
    {
        QString otherId;
        std::vector<MeasurementIndexFile::Entry> otherEntries;
        MeasurementIndexFile::decode(olderPart[DataIndex], otherId, otherEntries);
        const QString other = (head[9] & OtherInOtherCase) ? QStringLiteral("h") : h;
        for (int m = 0; m < MemberCount; ++m)
            if ((head[9] & (16 << m)) && otherId != gId && !olderPart[m].isEmpty()
                && QFileInfo::exists(folder + '/' + fileName(g, Data)) && !QFileInfo::exists(folder + '/' + fileName(h, m))) {
                otherName.insert(m, fileName(other, m));
                familyinput::put(folder + '/' + otherName[m], olderPart[m]);
            }
    }

    // Which of G's files a take-back puts back from H: those that show they are the rename's (an
    // index with the mark's id, a preview such a preview index covers); the data file decides.
    bool shownG[MemberCount] = {true, false, false, false};
    if (!markId.isEmpty()) {
        QString id;
        std::vector<MeasurementIndexFile::Entry> entries;
        shownG[DataIndex] = MeasurementIndexFile::decode(gPart[DataIndex], id, entries) && id == markId;
        const bool previewIndexOwn = MeasurementIndexFile::decode(gPart[PreviewIndex], id, entries) && id == markId;
        shownG[PreviewIndex] = previewIndexOwn;
        shownG[Preview] = previewIndexOwn && indexCovers(gPart[PreviewIndex], gPart[Preview]);
    }

    // T's save cut between writing its temporaries and renaming them (each member absent, a
    // temporary, under its name, or a temporary half written), of F's new recording's bytes.
    const QString t = QStringLiteral("T");
    int tState[MemberCount];
    bool tAnyTemporary = false;
    bool tPresent = true;
    for (int m = 0; m < MemberCount; ++m) {
        tState[m] = (head[10] >> (2 * m)) & 3;
        const QString path = folder + '/' + fileName(t, m);
        if (tState[m] == 1 || tState[m] == 3)
            familyinput::put(MeasurementDataFile::temporaryPath(path),
                             tState[m] == 3 ? freshPart[m].left(freshPart[m].size() / 2) : freshPart[m]);
        else if (tState[m] == 2)
            familyinput::put(path, freshPart[m]);
        tAnyTemporary = tAnyTemporary || tState[m] == 1 || tState[m] == 3;
        tPresent = tPresent && (tState[m] == 1 || tState[m] == 2);
    }
    const auto tPath = [&](int m) {
        const QString path = folder + '/' + fileName(t, m);
        return tState[m] == 2 ? path : MeasurementDataFile::temporaryPath(path);
    };
    const bool tWhole = tAnyTemporary && tPresent
                        && MeasurementSaveRecovery::isWholeFamily(tPath(Data), tPath(Preview), tPath(DataIndex), tPath(PreviewIndex));

    const Folder before = entriesOf(folder);
    const Folder outsideBefore = entriesOf(outside);
    const QStringList rootBefore = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QSet<QString> fNames{journalName};
    for (int m = 0; m < MemberCount; ++m)
        fNames << fileName(QStringLiteral("F"), m) << p.placing[m] << p.replaced[m];
    // What a journal of the form cannot tell goes under its untold name, its bytes kept.
    QSet<QString> fUntold{journalName + QStringLiteral(".untold")};
    for (int m = 0; m < MemberCount; ++m)
        fUntold << p.placing[m] + QStringLiteral(".untold");
    QSet<QString> gNames{markName};
    for (int m = 0; m < MemberCount; ++m)
        gNames << fileName(g, m) << fileName(h, m);
    QSet<QString> tNames;
    for (int m = 0; m < MemberCount; ++m)
        tNames << fileName(t, m) << MeasurementDataFile::temporaryPath(fileName(t, m));

    const auto check = [&](bool clean) {
        const Folder after = entriesOf(folder);
        if (entriesOf(outside) != outsideBefore
            || QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != rootBefore)
            finding("something outside the folder changed", root);
        // Nothing but F's, G's and H's names changed (a stranger's file, a link out).
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!fNames.contains(it.key()) && !gNames.contains(it.key()) && !tNames.contains(it.key())
                && after.value(it.key()) != it.value())
                finding("another file changed", it.key());
        for (const QString &name : otherName)
            if (bytesAt(after, name) != bytesAt(before, name))
                finding("another recording's file under H changed", name);
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!fNames.contains(it.key()) && !gNames.contains(it.key()) && !tNames.contains(it.key()) && !before.contains(it.key())
                && !fUntold.contains(it.key())
                && (clean || !util::FileUtils::isTemporaryName(QFile::encodeName(it.key()).toStdString())))
                finding("a file came", it.key());

        // F: whole old or whole new for the program's journal, else untouched.
        if (ownJournal) {
            bool old = true;
            bool fresh = true;
            for (int m = 0; m < MemberCount; ++m) {
                const Bytes now = bytesAt(after, fileName(QStringLiteral("F"), m));
                old = old && now == p.older[m];
                fresh = fresh && now == p.fresh[m];
            }
            // A call that fails before anything changed (the journal's read) leaves it all for
            // the next start: untouched is whole enough then, and only then.
            bool untouched = !clean;
            for (const QString &name : fNames)
                untouched = untouched && bytesAt(after, name) == bytesAt(before, name);
            // Past a second error (or all from one on) the run may end with the journal and each
            // file under one of its names: the next start goes on.
            const bool oneError = head[8] == 0 && !(head[9] & Persistent);
            if (!old && !fresh && !untouched && (clean || oneError || !after.contains(journalName)))
                finding("F is neither whole old nor whole new", folder);
            const auto somewhere = [&](const Folder &folder, const QString &step, int m, const Bytes &file) {
                return file.there
                       && (bytesAt(folder, fileName(QStringLiteral("F"), m)) == file || bytesAt(folder, step) == file);
            };
            for (int m = 0; m < MemberCount; ++m)
                if ((somewhere(before, p.replaced[m], m, p.older[m]) && !somewhere(after, p.replaced[m], m, p.older[m]) && !fresh)
                    || (p.freshDataWasInPlace && somewhere(before, p.placing[m], m, p.fresh[m])
                        && !somewhere(after, p.placing[m], m, p.fresh[m]) && !old))
                    finding("a file of F is under none of its names", fileName(QStringLiteral("F"), m));
            // The new recording was listed: an error may bring the older one back for the run,
            // the next start ends new.
            if (clean && p.freshDataWasInPlace && !fresh)
                finding("F's new data file was in place, F is not whole new", folder);
            // A journal goes only once every file it names is where its decision puts it.
            for (int m = 0; m < MemberCount && (clean || !after.contains(journalName)); ++m)
                for (const QString &name : {p.placing[m], p.replaced[m]})
                    if (after.contains(name))
                        finding("a step file of F stays hidden", name);
            if (clean && after.contains(journalName))
                finding("F's journal stays after a clean start", journalName);
        } else {
            for (const QString &name : fNames)
                if (bytesAt(after, name) != bytesAt(before, name)
                    && !(fUntold.contains(name + QStringLiteral(".untold")) && !bytesAt(after, name).there
                         && bytesAt(after, name + QStringLiteral(".untold")) == bytesAt(before, name)))
                    finding("a file of F changed under a journal not the program's", name);
        }

        // T: a whole save finished, never a file of it lost; else its temporaries go, and its files
        // under their names while it has no data file.
        bool tDone = true;
        for (int m = 0; m < MemberCount; ++m) {
            const QString own = fileName(t, m);
            const QString temporary = MeasurementDataFile::temporaryPath(own);
            const Bytes atName = bytesAt(after, own);
            const Bytes atTemporary = bytesAt(after, temporary);
            if (!tAnyTemporary) {
                if (atName != bytesAt(before, own))
                    finding("a file of T changed, no save of it cut", own);
            } else if (tWhole) {
                const Bytes want{true, freshPart[m]};
                if (atName != want && atTemporary != want)
                    finding("a file of T's whole save is lost", own);
                if ((atName.there && atName != want) || (atTemporary.there && atTemporary != want))
                    finding("a file of T's whole save changed", own);
                tDone = tDone && atName == want && !atTemporary.there;
            } else {
                if (atTemporary.there && atTemporary != bytesAt(before, temporary))
                    finding("a temporary of T's save changed", temporary);
                if (atName != bytesAt(before, own) && (atName.there || tState[Data] == 2))
                    finding("a file of T changed that its cut save did not leave", own);
                tDone = tDone && !atTemporary.there && (tState[Data] == 2 || !atName.there);
            }
        }
        if (clean && !tDone)
            finding("T's cut save is neither finished nor removed after a clean start", folder);

        // G: a delete of the earlier form, its rest, then its mark, the index last.
        if (earlierDelete) {
            for (const QString &name : gNames) {
                const Bytes now = bytesAt(after, name);
                if (now.there && now != bytesAt(before, name))
                    finding("a file of G changed under its delete of the earlier form", name);
            }
            const bool markGone = !after.contains(markName);
            if (markGone && (after.contains(fileName(g, Preview)) || after.contains(fileName(g, PreviewIndex))))
                finding("the earlier form's mark went before the rest of G", markName);
            if (!markGone && !after.contains(fileName(g, DataIndex)))
                finding("G's index went before the earlier form's mark", fileName(g, DataIndex));
            if (clean && (!markGone || after.contains(fileName(g, DataIndex))))
                finding("G's delete of the earlier form is not finished after a clean start", folder);
            return;
        }
        // G: a rename's files each under one of their names, a delete's only removed by its own mark.
        if (!ownMark) {
            // Two names of one file are an unfinished rename whatever the mark: one of them may go.
            const QString other = twoNames.isEmpty() ? QString() : QStringLiteral("H") + twoNames.mid(1);
            const bool oneNameLeft = !twoNames.isEmpty()
                                     && (bytesAt(after, twoNames) == bytesAt(before, twoNames)
                                         || bytesAt(after, other) == bytesAt(before, other));
            for (const QString &name : gNames)
                if (name != markName && bytesAt(after, name) != bytesAt(before, name)
                    && !(oneNameLeft && (name == twoNames || name == other) && !bytesAt(after, name).there))
                    finding("a file of G changed under a mark not the program's", name);
            return;
        }
        // Another recording's data file under H beside G's: the rename's is the one G's index
        // covers; where it cannot be told, nothing moves.
        const bool tellable = !onesName(otherName.value(Data), fileName(h, Data))
                              || (!markId.isEmpty() && indexCovers(gPart[DataIndex], gPart[Data])
                                  && !indexCovers(gPart[DataIndex], olderPart[Data]));
        if (renaming && !tellable) {
            for (const QString &name : gNames)
                if (name != markName && bytesAt(after, name) != bytesAt(before, name))
                    finding("a file of G changed, its rename's data file not to be told", name);
            return;
        }
        bool keptUnderH = false; // taken back, a file under H not shown to be the rename's
        if (renaming) {
            bool allG = true;
            bool allH = true;
            for (int m = 0; m < MemberCount; ++m) {
                const Bytes was = gPart[m].isEmpty() ? Bytes() : Bytes{true, gPart[m]};
                const Bytes atG = bytesAt(after, fileName(g, m));
                const Bytes atH = bytesAt(after, fileName(h, m));
                // Another recording's file there, the name H (in this letter case) is not G's.
                const bool other = otherName.contains(m) && onesName(otherName[m], fileName(h, m));
                if ((atG.there && atG != was) || (atH.there && atH != was && !other) || (was.there && atG != was && atH != was))
                    finding("a renamed file of G is lost or changed", fileName(g, m));
                const bool leftUnderH = !shownG[m] && atH.there && atH == was && !atG.there;
                allG = allG && (atG == was || leftUnderH) && (!atH.there || other || leftUnderH);
                allH = allH && atH == was && !atG.there;
                keptUnderH = keptUnderH || leftUnderH || (other && !atG.there);
            }
            if (clean && !allG && !allH)
                finding("G's rename is not under one name after a clean start", folder);
        } else {
            const bool dataWasThere = before.contains(fileName(g, Data));
            bool allGone = true;
            for (int m = 0; m < MemberCount; ++m) {
                const Bytes now = bytesAt(after, fileName(g, m));
                const Bytes was = bytesAt(before, fileName(g, m));
                if (now.there && now != was)
                    finding("a file of G changed under its delete", fileName(g, m));
                if (dataWasThere && now != was)
                    finding("a file of G went while its data file was there", fileName(g, m));
                allGone = allGone && !now.there;
            }
            if (clean && !dataWasThere && !allGone)
                finding("G's cut delete is not finished after a clean start", folder);
        }
        // A take-back that cannot tell a file under H keeps its mark.
        if (clean && after.contains(markName) && !keptUnderH)
            finding("the program's mark stays after a clean start", markName);
    };

    // The error at one call of the first run.
    failingError = (head[7] & 1) ? ENOSPC : EIO;
    const int kinds = int(util::FileCalls::Call::List) + 1;
    failingKind = (head[7] >> 1) % (kinds + 1) - 1;
    if (crash)
        util::FileCalls::startCrashRecord({QFile::encodeName(folder).toStdString()});
    repair(folder, mode, head[5], head[8], head[9] & Persistent);
    const int points = crash ? util::FileCalls::stopCrashRecord() : 0;
    check(head[5] == 0 && head[8] == 0);
    // A start as the program's: the repair, then the file layer's stale temporaries go (a power
    // cut leaves them, and so does a failed call: a name probe whose removal failed).
    const auto start = [&] {
        repair(folder, mode, 0);
        util::FileUtils::removeStaleTemporaries(QFile::encodeName(folder).toStdString(),
                                                [](const std::string &) { return false; });
    };
    const auto cleanStarts = [&] {
        start();
        check(true);
        const Folder settled = entriesOf(folder);
        start();
        if (entriesOf(folder) != settled)
            finding("a second clean start changed the folder", folder);
    };
    if (!crash) {
        cleanStarts();
        return 0;
    }
    // What was synced stays, of the rest each step may be lost, in any order (a FAT stick keeps
    // none; a sync the program promises leaves nothing of the kind): every variant of the cut
    // point from the input, the variant it names first.
    const int point = crashPoint % points;
    const int variants = util::FileCalls::crashVariants(point, true, crashSeed);
    std::set<std::string> tried;
    for (int k = 0; k < variants; ++k) {
        const int variant = (crashVariant + k) % variants;
        if (!tried.insert(util::FileCalls::crashState(point, variant, true, crashSeed)).second)
            continue;
        if (!util::FileCalls::realiseCrash(point, variant, true, crashSeed))
            abort();
        // The record keeps regular files only: the link out is no step of the program's.
        if ((flags & LinkOut) && !QFileInfo(folder + '/' + strangerName).isSymLink()
            && !QFile::link(outside + QStringLiteral("/victim.dwco"), folder + '/' + strangerName))
            abort();
        crashNote = QStringLiteral("cut before %1 (point %2 of %3), variant %4 of %5")
                            .arg(QString::fromStdString(util::FileCalls::crashPointCall(point)))
                            .arg(point)
                            .arg(points)
                            .arg(variant)
                            .arg(variants);
        cleanStarts();
    }
    return 0;
}
