#pragma once
// The step_files target's second kind of input: a run of the storage steps themselves on a folder
// of three recording names (A, B, C) of one file system's kind. Each operation is one of the
// program's calls: a PC upload's placing (placeFamily), a rename (renameFamily), a delete
// (deleteFamily), a start (repairFolder, the stale temporaries, the loose pieces on internal
// storage), one of the settles, or a stranger's file at a step name of a name; each may meet an
// error at one or two of its file calls (EIO or ENOSPC), every call from one on failing, or a power cut
// at one of its calls as the file layer's crash mode leaves it (what was synced, of the rest any
// subset). After a cut the program starts again. The input ends with a start that may fail too,
// then two clean starts.
//
// What the answers promise is checked at once (placed: the new recording whole under its name;
// renamed: whole under the new name, no data file under the old; deleted: no data file), and
// after every start that met no fault: each name holds nothing or one whole recording it may hold
// after the answers so far (a placing not answered may or may not have happened, a rename that
// failed may have kept the new name), no recording is under two names, none answered stored is
// lost, no step file of the program's stays, a stranger's file keeps its bytes (under its name, or
// under an untold one once the journal that cannot tell it went aside), and a second start
// changes nothing.
//
// The input after its tag byte: the file system's kind, then operations of four bytes each: the
// operation and its names (a settle: its kind in the second name's bits), the fault (none, one call,
// every call from one, a power cut; EIO or ENOSPC; a second failing call some calls after the
// first; a cut's variant and seed), the call (or the call a cut comes before) within a run of 128
// and a last byte: which run of 128 calls (1-128, 129-256, ...) and the kind of call counted (any,
// or one: FileCalls::Call, from 1), or a stranger's bytes.

#include "FamilyInput.h"
#include "WorkBound.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "measurement/familysteps/RenameDelete.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace stepops {

// The first byte that leads such an input: flags the repair's input never sets together (a link
// out and a stranger's file at one place, a mark of both forms).
constexpr uint8_t kTag = 0xff;
constexpr int kNames = 3;
constexpr int kGone = -1; // a recording's "where": deleted or replaced
constexpr size_t kMaxOperations = 12;
// A file's members in the order of their extensions here: data, preview, data index, preview index.
const char *const kMemberExtensions[] = {"dwco", "dwco.preview", "dwco.index", "dwco.preview.index"};

inline QString nameOf(int n)
{
    return QString(QLatin1Char(char('A' + n)));
}

inline QByteArray cborHead(int major, unsigned n)
{
    QByteArray out;
    if (n < 24) {
        out.append(char(major << 5 | int(n)));
    } else if (n < 256) {
        out.append(char(major << 5 | 24));
        out.append(char(n));
    } else {
        out.append(char(major << 5 | 25));
        out.append(char(n >> 8));
        out.append(char(n & 0xff));
    }
    return out;
}

// A whole recording of its own bytes for a version: indexes with its id covering their files
// block by block, both files ending in one checksum block.
inline std::array<QByteArray, 4> recording(int version)
{
    const QByteArray id = QByteArray("0f1e2d3c-0000-4000-8000-") + QByteArray::number(version, 16).rightJustified(12, '0');
    QByteArray samples;
    for (int i = 0; i < 16 + version % 7; ++i)
        samples.append(char(version * 13 + i));
    const auto block = [](unsigned kind, const QByteArray &payload, bool text) {
        return cborHead(4, 2) + cborHead(0, kind) + cborHead(text ? 3 : 2, unsigned(payload.size())) + payload;
    };
    const auto fileAndIndex = [&](const QByteArray &values) {
        const QByteArray blocks[] = {block(2, "0.1.0", true), block(4, values, false),
                                     cborHead(4, 2) + cborHead(0, 1) + cborHead(0, 0x1000u + unsigned(version))};
        QByteArray data;
        QByteArray index = "ocwd" + id;
        for (const QByteArray &b : blocks) {
            const qint32 entry[2] = {qint32(data.size()), qint32(b.size())};
            index.append(reinterpret_cast<const char *>(entry), sizeof entry);
            data += b;
        }
        return std::make_pair(data, index);
    };
    QByteArray quarter;
    for (int i = 0; i < samples.size(); i += 4)
        quarter.append(samples[i]);
    const auto data = fileAndIndex(samples);
    const auto preview = fileAndIndex(quarter);
    return {data.first, preview.first, data.second, preview.second};
}

struct Run
{
    QString folder;
    util::FileCalls::Mode mode = util::FileCalls::Mode::Full;
    // Where each recording may be: names, kGone.
    std::map<int, std::set<int>> where;
    int versions = 0;
    QMap<QString, QByteArray> strangers;
    QString last; // the operations so far, for a finding
};

[[noreturn]] inline void finding(const Run &run, const char *what, const QString &detail)
{
    fprintf(stderr, "step_files (steps): %s (%s)\n  after: %s\n", what, qPrintable(detail), qPrintable(run.last));
    for (const QFileInfo &file : QDir(run.folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        fprintf(stderr, "  %s: %lld bytes\n", qPrintable(file.fileName()), file.size());
    abort();
}

inline QString memberPath(const Run &run, int name, int member)
{
    return run.folder + QLatin1Char('/') + nameOf(name) + QLatin1Char('.') + QLatin1String(kMemberExtensions[member]);
}

inline bool readAll(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        abort();
    bytes = file.readAll();
    return true;
}

// The version whose four files the name holds whole; 0: none of its files; -1: anything else.
inline int versionAt(const Run &run, int name, bool piecesAllowed)
{
    std::array<QByteArray, 4> files;
    std::array<bool, 4> there{};
    for (int m = 0; m < 4; ++m)
        there[size_t(m)] = readAll(memberPath(run, name, m), files[size_t(m)]);
    if (!there[0] && !there[1] && !there[2] && !there[3])
        return 0;
    for (int v = 1; v <= run.versions; ++v)
        if (files == recording(v) && there == std::array<bool, 4>{true, true, true, true})
            return v;
    // A stick's mount leaves pieces without a data file (no removal of loose pieces there).
    if (piecesAllowed && !there[0])
        return 0;
    return -1;
}

// Counts the file calls of an operation and fails them as the input says.
struct Fault
{
    enum Kind { None, One, FromOn, Cut };
    Kind kind = None;
    int call = 0;
    int second = 0; // One: a second call that fails too (0: none)
    int error = EIO;
    // The calls counted: of that kind only (-1: any). A placing over a stored recording makes some
    // 260 calls, 28 of them renames: counted among those, each of its steps is a few values apart.
    int callKind = -1;
};
inline int callsSeen = 0;
inline Fault activeFault;

inline bool cutReached = false;
inline int cutPoints = 0;

// A power cut comes before the call of its number: the record ends there (the looks of the calls
// after it would only be thrown away), the operation goes on to its answer, and the cut point is
// the record's last one. An operation of fewer calls is cut after its answer.
inline void hookFaults(const Fault &fault)
{
    callsSeen = 0;
    activeFault = fault;
    cutReached = false;
    if (fault.kind == Fault::None) {
        workbound::setFaults({});
        return;
    }
    // Past a single fault the hook goes (the input's count of calls stays).
    workbound::setFaults([](util::FileCalls::Call kind, const std::string &) {
        // Every call from one on: once that one came, whatever their kind.
        if (activeFault.kind == Fault::FromOn && callsSeen >= activeFault.call)
            return activeFault.error;
        if (activeFault.callKind >= 0 && int(kind) != activeFault.callKind)
            return 0;
        ++callsSeen;
        if (callsSeen < activeFault.call)
            return 0;
        if (activeFault.kind == Fault::FromOn)
            return activeFault.error;
        if (activeFault.kind == Fault::One) {
            if (callsSeen == activeFault.call || callsSeen == activeFault.second) {
                if (callsSeen >= activeFault.second)
                    workbound::setFaults({});
                return activeFault.error;
            }
            return 0;
        }
        workbound::setFaults({});
        cutReached = true;
        cutPoints = util::FileCalls::stopCrashRecord();
        return 0;
    });
}

inline void start(Run &run)
{
    MeasurementSaveRecovery::repairFolder(run.folder);
    util::FileUtils::removeStaleTemporaries(QFile::encodeName(run.folder).toStdString(),
                                            [](const std::string &) { return false; });
    if (run.mode == util::FileCalls::Mode::Full)
        MeasurementSaveRecovery::removeLoosePieces(run.folder);
}

inline bool stepFileOf(const QString &entry)
{
    const std::string name = QFile::encodeName(entry).toStdString();
    return !util::FileUtils::familyStepTarget(name).empty() || util::FileUtils::isTemporaryName(name);
}

// A stranger's file keeps its bytes: under its name, or, once a journal that cannot tell it was
// set aside, under that name with ".untold" (numbered beside a taken one), where it is followed on.
inline void checkStrangers(Run &run)
{
    QMap<QString, QByteArray> now;
    for (auto it = run.strangers.cbegin(); it != run.strangers.cend(); ++it) {
        QByteArray bytes;
        QString at = it.key();
        if (!readAll(run.folder + QLatin1Char('/') + at, bytes)) {
            at.clear();
            const QStringList aside = QDir(run.folder).entryList({it.key() + QStringLiteral(".untold*")},
                                                                 QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &entry : aside)
                if (!run.strangers.contains(entry) && !now.contains(entry)
                    && readAll(run.folder + QLatin1Char('/') + entry, bytes) && bytes == it.value()) {
                    at = entry;
                    break;
                }
        }
        if (at.isEmpty() || bytes != it.value())
            finding(run, "a stranger's file changed", it.key());
        now.insert(at, bytes);
    }
    run.strangers = now;
}

// After a start that met no fault: every name holds what the answers allow, and nothing else stays.
inline void checkSettled(Run &run)
{
    checkStrangers(run);
    const bool pieces = run.mode != util::FileCalls::Mode::Full;
    std::map<int, int> holder;
    for (int n = 0; n < kNames; ++n) {
        const int v = versionAt(run, n, pieces);
        if (v < 0)
            finding(run, "a name holds no whole recording", nameOf(n));
        if (v == 0)
            continue;
        const auto it = run.where.find(v);
        if (it == run.where.end() || !it->second.count(n))
            finding(run, "a name holds a recording it may not hold", nameOf(n) + QStringLiteral(" v") + QString::number(v));
        if (holder.count(v))
            finding(run, "a recording is under two names", QStringLiteral("v") + QString::number(v));
        holder[v] = n;
    }
    for (auto &entry : run.where) {
        if (!entry.second.count(kGone) && !holder.count(entry.first))
            finding(run, "a recording answered stored is lost", QStringLiteral("v") + QString::number(entry.first));
        entry.second = {holder.count(entry.first) ? holder[entry.first] : kGone};
    }
    for (const QString &entry : QDir(run.folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (stepFileOf(entry) && !run.strangers.contains(entry))
            finding(run, "a step file stays after a clean start", entry);
}

// The recordings that may be under a name.
inline std::vector<int> mayHold(const Run &run, int name)
{
    std::vector<int> out;
    for (const auto &entry : run.where)
        if (entry.second.count(name))
            out.push_back(entry.first);
    return out;
}

inline void replacedAt(Run &run, int name, bool surely)
{
    for (int v : mayHold(run, name)) {
        auto &places = run.where[v];
        if (surely)
            places.erase(name);
        places.insert(kGone);
    }
}

// A PC upload of a new recording as the name: 1 placed, 2 pending, 0 failed.
inline int place(const Run &run, int name, int version)
{
    const int dir = ::open(QFile::encodeName(run.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        abort();
    const std::array<QByteArray, 4> files = recording(version);
    // The pieces in the order placeFamily takes them: data, data index, preview, preview index.
    const int order[] = {0, 2, 1, 3};
    std::array<util::FileUtils::FolderUpload, 4> uploads;
    bool written = true;
    for (int i = 0; i < 4 && written; ++i) {
        const QByteArray &bytes = files[size_t(order[i])];
        const QString target = nameOf(name) + QLatin1Char('.') + QLatin1String(kMemberExtensions[order[i]]);
        written = uploads[size_t(i)].start(dir, QFile::encodeName(target).toStdString())
                  && uploads[size_t(i)].append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
                  && uploads[size_t(i)].finish();
    }
    using MeasurementSaveRecovery::PlaceResult;
    const PlaceResult result = written ? MeasurementSaveRecovery::placeFamily(dir, nameOf(name),
                                                                              {&uploads[0], &uploads[1], &uploads[2], &uploads[3]})
                                       : PlaceResult::Failed;
    for (auto &upload : uploads)
        upload.drop();
    ::close(dir);
    return result == PlaceResult::Placed ? 1 : result == PlaceResult::Pending ? 2 : 0;
}

inline int run(const uint8_t *data, size_t size, const QString &folder)
{
    Run run;
    run.folder = folder;
    run.mode = util::FileCalls::Mode(size ? data[0] & 3 : 0);
    if (size) {
        ++data;
        --size;
    }
    const util::FileCalls::Mode mode = run.mode;
    if (mode != util::FileCalls::Mode::Full)
        util::FileCalls::setModeHook([mode](const std::string &) { return mode; });
    const std::string folderName = QFile::encodeName(folder).toStdString();

    for (size_t op = 0; op < kMaxOperations + 1 && size >= 4; ++op, data += 4, size -= 4) {
        const bool last = op == kMaxOperations || size < 8;
        const uint8_t what = last ? 3 : data[0];
        const uint8_t faultByte = data[1];
        Fault fault;
        fault.kind = Fault::Kind(faultByte & 3);
        fault.error = (faultByte & 4) ? ENOSPC : EIO;
        // Any of an operation's calls: a placing that replaces a recording makes some 260 (the
        // uploads, then its moves), one beside a journal left behind more.
        fault.call = 1 + data[2] % 128 + 128 * (data[3] & 3);
        // One failing call, and a second one a few calls later (a repair that fails, then its
        // way back).
        if (fault.kind == Fault::One && (faultByte & 8))
            fault.second = fault.call + 1 + (faultByte >> 4);
        const int callKind = (data[3] >> 2 & 15) - 1;
        if (callKind <= int(util::FileCalls::Call::Mkdir))
            fault.callKind = callKind;
        const uint8_t extra = data[3];
        const int kind = (what & 7) % 6;
        const int a = (what >> 3 & 3) % kNames;
        const int b = (what >> 5 & 3) % kNames;

        if (kind == 5) { // a stranger's file at a step name of a name's member (no call of the program)
            const util::FileUtils::FamilyStep steps[] = {
                    util::FileUtils::FamilyStep::Placing, util::FileUtils::FamilyStep::Replaced,
                    util::FileUtils::FamilyStep::Deleting, util::FileUtils::FamilyStep::Renaming,
                    util::FileUtils::FamilyStep::Storing};
            const int member = faultByte & 3;
            const QString file = nameOf(a) + QLatin1Char('.') + QLatin1String(kMemberExtensions[member]);
            const QString name = QFile::decodeName(QByteArray::fromStdString(util::FileUtils::familyStepName(
                    QFile::encodeName(file).toStdString(), steps[(faultByte >> 2) % 5], 0)));
            if (QFileInfo::exists(folder + QLatin1Char('/') + name))
                continue;
            // A text in CBOR: never a step file of the program's form.
            const QByteArray bytes = QByteArray("\x68stranger") + char(extra);
            familyinput::put(folder + QLatin1Char('/') + name, bytes);
            run.strangers.insert(name, bytes);
            run.last += QStringLiteral(" stranger:") + name;
            continue;
        }
        // A rename's caller checked that the new name is free.
        if (kind == 1 && (a == b || !mayHold(run, b).empty()))
            continue;

        const bool cut = fault.kind == Fault::Cut;
        if (cut)
            util::FileCalls::startCrashRecord({folderName});
        hookFaults(fault);
        int answer = 0;
        int version = 0;
        QString told;
        switch (kind) {
        case 0:
            version = ++run.versions;
            answer = place(run, a, version);
            told = QStringLiteral("place %1 v%2: %3").arg(nameOf(a)).arg(version).arg(answer);
            break;
        case 1:
            answer = MeasurementSaveRecovery::renameFamily(folder, nameOf(a), nameOf(b));
            told = QStringLiteral("rename %1 %2: %3").arg(nameOf(a), nameOf(b)).arg(answer);
            break;
        case 2:
            answer = MeasurementSaveRecovery::deleteFamily(folder, nameOf(a));
            told = QStringLiteral("delete %1: %2").arg(nameOf(a)).arg(answer);
            break;
        case 3:
            start(run);
            told = QStringLiteral("start");
            break;
        case 4: {
            // Its kind in the name's two bits: placings, deletes, renames, or a placing as the
            // stored files' list settles one before it takes the name (by the folder's path).
            const int which = what >> 5 & 3;
            const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0)
                abort();
            answer = which == 0   ? MeasurementSaveRecovery::settlePlacingsOf(dir, nameOf(a))
                     : which == 1 ? MeasurementSaveRecovery::settleDeletesOf(dir, nameOf(a))
                     : which == 2 ? MeasurementSaveRecovery::settleRenamesOf(QDir(folder), nameOf(a))
                                  : MeasurementSaveRecovery::settlePlacing(folder, nameOf(a));
            ::close(dir);
            told = QStringLiteral("settle %1 of %2: %3").arg(which).arg(nameOf(a)).arg(answer);
            break;
        }
        }
        workbound::setFaults({});
        const char *faultNames[] = {"", " one call fails", " every call from one fails", " power cut"};
        const QString counted = fault.callKind < 0
                                        ? QString()
                                        : QString::fromLatin1(util::FileCalls::callName(util::FileCalls::Call(fault.callKind)))
                                                  + QLatin1Char(' ');
        run.last += QStringLiteral("; ") + told
                    + (fault.kind == Fault::None ? QString()
                                                 : QString::fromLatin1(faultNames[fault.kind]) + QStringLiteral(" at ")
                                                           + counted + QString::number(fault.call)
                                                           + (fault.second ? QStringLiteral(" and ") + QString::number(fault.second)
                                                                           : QString()));
        // A power cut before the answer leaves either end: the answer counts only at the last point.
        bool answered = true;
        if (cut) {
            answered = !cutReached;
            const int points = cutReached ? cutPoints : util::FileCalls::stopCrashRecord();
            const int point = points - 1;
            const unsigned seed = faultByte >> 4;
            const int variants = util::FileCalls::crashVariants(point, true, seed);
            if (!util::FileCalls::realiseCrash(point, (faultByte >> 2) % variants, true, seed))
                abort();
            run.last += answered ? QStringLiteral(" (after its answer)") : QString();
        }

        switch (kind) {
        case 0:
            // Pending: decided, the repair puts it in place.
            if (!answered) {
                replacedAt(run, a, false);
                run.where[version] = {a, kGone};
            } else if (answer) {
                replacedAt(run, a, true);
                run.where[version] = {a};
                if (answer == 1 && versionAt(run, a, false) != version)
                    finding(run, "placed, the new recording is not whole under its name", nameOf(a));
            } else {
                run.where[version] = {kGone};
            }
            break;
        case 1:
            for (int v : mayHold(run, a)) {
                auto &places = run.where[v];
                if (answered && answer)
                    places.erase(a);
                places.insert(b);
            }
            if (answered && answer) {
                const int v = versionAt(run, b, false);
                if (v <= 0 || QFileInfo::exists(memberPath(run, a, 0)))
                    finding(run, "renamed, the recording is not whole under the new name alone", nameOf(b));
            }
            break;
        case 2:
            replacedAt(run, a, answered && answer);
            if (answered && answer && QFileInfo::exists(memberPath(run, a, 0)))
                finding(run, "deleted, the data file stays", nameOf(a));
            break;
        default:
            break;
        }
        checkStrangers(run);
        if (cut) {
            start(run); // the program starts again after the cut
            run.last += QStringLiteral("; start");
            checkSettled(run);
        } else if (kind == 3 && fault.kind == Fault::None) {
            checkSettled(run);
        }
    }
    // Two clean starts: everything settled, the second changes nothing.
    workbound::setFaults({});
    start(run);
    run.last += QStringLiteral("; clean start");
    checkSettled(run);
    QMap<QString, QByteArray> settled;
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        readAll(folder + QLatin1Char('/') + entry, settled[entry]);
    start(run);
    QMap<QString, QByteArray> again;
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        readAll(folder + QLatin1Char('/') + entry, again[entry]);
    if (again != settled)
        finding(run, "a second clean start changed the folder", folder);
    util::FileCalls::setModeHook({});
    return 0;
}

} // namespace stepops
