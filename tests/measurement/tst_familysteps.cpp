#include "RecorderFixtures.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/FileCopyer.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include <fcntl.h>
#include <unistd.h>

// A recording's changes in several steps (a PC upload's placing, new or over a stored recording,
// its repair at the next start, the list rename and the delete) on each kind of file system the
// file calls can be run as, cut (every call from one on fails and the change is abandoned), or
// given EIO or ENOSPC at every one of their file calls in turn: the recording is listed whole,
// old or new, in that run and after a clean start, which leaves no step file; a stranger's file
// beside it stays as it was. The power-cut tables (with the save of a recording and the move to
// a stick) cut by the file calls' crash mode: only what was synced is sure to stay.

using util::FileCalls::Call;
using util::FileCalls::Mode;
using namespace recorderfixtures;
using managers::FileCopyer;

Q_DECLARE_METATYPE(Mode)

namespace {

const QStringList kExtensions{"dwco", "dwco.index", "dwco.preview", "dwco.preview.index"};
const QString kStranger = QStringLiteral("notes.txt");
const QByteArray kStrangerBytes = "a user's notes";

enum Operation { PlaceNew, PlaceOver, RepairDecided, RepairTakingBack, Rename, Delete, OperationCount };
// A save of a new recording by the writer (the power-cut table only).
const int Save = OperationCount;
enum Fault { Cut, Eio, Enospc };

// The test's folder (as given and as the kernel names it).
QStringList folderPaths;

// What the file calls on the test's folder meet, counted from 0: the call at `at` fails with
// error, and with `from` every later one too. A setup's cut instead fails every call once the
// file cutWhenThere is there, or from the second rename or link to the name cutAtSecond on (the
// first one failing with EIO).
struct Calls
{
    int count = 0;
    int at = -1;
    int error = 0;
    bool from = false;
    QString failed; // the call at `at`
    QString cutWhenThere;
    QString cutAtSecond;
    int seen = 0;
    bool cut = false;
};
Calls calls;

bool inFolder(const QString &path)
{
    return std::any_of(folderPaths.begin(), folderPaths.end(), [&path](const QString &f) { return path.startsWith(f); });
}

int callHook(Call call, const std::string &name)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(name));
    if (!inFolder(path))
        return 0;
    const int n = calls.count++;
    if (calls.cut)
        return EIO;
    if (!calls.cutWhenThere.isEmpty() && QFileInfo::exists(calls.cutWhenThere)) {
        calls.cut = true;
        return EIO;
    }
    if (!calls.cutAtSecond.isEmpty() && (call == Call::Rename || call == Call::Link) && path.endsWith('/' + calls.cutAtSecond)) {
        calls.cut = calls.seen++ > 0;
        return EIO;
    }
    if (n == calls.at)
        calls.failed = QStringLiteral("%1 %2").arg(QLatin1String(util::FileCalls::callName(call)), QFileInfo(path).fileName());
    return n == calls.at || (calls.from && calls.at >= 0 && n > calls.at) ? calls.error : 0;
}

const char *operationName(int operation)
{
    switch (operation) {
    case PlaceNew: return "placing, new name";
    case PlaceOver: return "placing over a stored recording";
    case RepairDecided: return "repair of a decided placing, the data file aside";
    case RepairTakingBack: return "repair of a take-back, data file and preview index aside";
    case Rename: return "list rename";
    case Save: return "save of a recording";
    default: return "delete";
    }
}

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Full: return "full";
    case Mode::WithoutNoReplace: return "flag refused, links";
    case Mode::WithoutNoReplaceOrLinks: return "flag and links refused";
    default: return "FUSE FAT";
    }
}

bool writeHostFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace

class TestFamilySteps : public QObject
{
    Q_OBJECT

    FamilyBytes m_old;
    FamilyBytes m_new;
    FamilyBytes m_saved; // what the writer's save left
    std::unique_ptr<TestDeviceRoot> m_root;
    QString m_folder;

    // What the folder lists, by whole files: "REC old", "NEU old", "REC new", "none", or what is
    // wrong ("REC mixed", two names). The stranger's file is checked in the test's folder.
    QString listed() const { return listedIn(m_folder, true); }
    QString listedIn(const QString &folder, bool stranger) const
    {
        QStringList found;
        for (const QString &name : {QStringLiteral("REC"), QStringLiteral("NEU")}) {
            if (!QFileInfo::exists(folder + '/' + name + ".dwco"))
                continue;
            FamilyBytes there;
            for (const QString &ext : kExtensions) {
                QFile f(folder + '/' + name + '.' + ext);
                there[ext] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
            }
            found << name + (there == m_old ? " old" : there == m_new ? " new" : there == m_saved ? " saved" : " mixed");
        }
        QFile strangerFile(folder + '/' + kStranger);
        if (stranger && (!strangerFile.open(QIODevice::ReadOnly) || strangerFile.readAll() != kStrangerBytes))
            found << "the stranger's file changed";
        return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
    }

    // The folder's files other than the listed recording's and the stranger's.
    QStringList leftOver(const QString &state) const { return leftOverIn(m_folder, state); }
    QStringList leftOverIn(const QString &folder, const QString &state) const
    {
        QStringList left;
        const QString name = state.section(' ', 0, 0);
        for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            bool known = file == kStranger;
            for (const QString &ext : kExtensions)
                known = known || file == name + '.' + ext;
            if (!known)
                left << file;
        }
        return left;
    }

    static bool acceptable(int operation, const QString &state)
    {
        switch (operation) {
        case PlaceNew: return state == "none" || state == "REC new";
        case Rename: return state == "REC old" || state == "NEU old";
        case Delete: return state == "REC old" || state == "none";
        case Save: return state == "none" || state == "REC saved";
        default: return state == "REC old" || state == "REC new";
        }
    }

    // Whether what the operation answered (1 done, 0 failed, 2 a placing pending, -1 none) is
    // what the folder lists.
    static bool answered(int operation, int result, const QString &state)
    {
        if (result < 0 || result == 2)
            return true;
        switch (operation) {
        case Rename: return state == (result ? "NEU old" : "REC old");
        case Delete: return state == (result ? "none" : "REC old");
        case Save: return state == (result ? "REC saved" : "none");
        default: return (state == "REC new") == (result == 1);
        }
    }

    // The folder as the operation starts from; false when it cannot be set up.
    bool setUp(int operation)
    {
        calls = Calls();
        if (!QDir(m_folder).removeRecursively() || !QDir().mkpath(m_folder)
            || !writeHostFile(m_folder + '/' + kStranger, kStrangerBytes))
            return false;
        if (operation != PlaceNew && operation != Save)
            for (const QString &ext : kExtensions)
                if (!writeHostFile(m_folder + "/REC." + ext, m_old.value(ext)))
                    return false;
        if (operation != RepairDecided && operation != RepairTakingBack)
            return true;
        // A placing over the stored recording cut short: right after the stored data file stepped
        // aside (where links work, between the link and the old name's removal), or in its
        // take-back after the new preview index could not go into place (EIO), once the preview
        // and the data index came back.
        if (operation == RepairDecided)
            calls.cutWhenThere = m_folder + "/.REC.dwco.replaced";
        else
            calls.cutAtSecond = QStringLiteral("REC.dwco.preview.index");
        run(PlaceOver);
        const bool cut = calls.cut;
        calls = Calls();
        return cut;
    }

    // A PC upload of the new recording as REC: 1 placed, 0 failed, 2 pending.
    int place()
    {
        const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::array<util::FileUtils::FolderUpload, 4> uploads;
        bool written = folder >= 0;
        for (int i = 0; i < kExtensions.size() && written; ++i) {
            const QByteArray bytes = m_new.value(kExtensions.at(i));
            written = uploads[size_t(i)].start(folder, QFile::encodeName("REC." + kExtensions.at(i)).toStdString())
                      && uploads[size_t(i)].append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
                      && uploads[size_t(i)].finish();
        }
        using MeasurementSaveRecovery::PlaceResult;
        const PlaceResult result = written ? MeasurementSaveRecovery::placeFamily(folder, QStringLiteral("REC"),
                                                                                  {&uploads[0], &uploads[1], &uploads[2], &uploads[3]})
                                           : PlaceResult::Failed;
        for (auto &upload : uploads)
            upload.drop();
        if (folder >= 0)
            ::close(folder);
        return result == PlaceResult::Placed ? 1 : result == PlaceResult::Pending ? 2 : 0;
    }

    int run(int operation)
    {
        switch (operation) {
        case PlaceNew:
        case PlaceOver: return place();
        case Rename: return MeasurementSaveRecovery::renameFamily(m_folder, "REC", "NEU") ? 1 : 0;
        case Delete: return MeasurementSaveRecovery::deleteFamily(m_folder, "REC") ? 1 : 0;
        case Save: return save();
        default: cleanStart(); return -1;
        }
    }

    // The writer's save of a short recording as REC (1 saved, 0 failed).
    int save()
    {
        RecorderRig rig;
        if (!rig.w.start(startStopRecord()))
            return 0;
        rig.ina.push(uint64_t(rig.w.referenceStart()), std::vector<int16_t>(50, 5));
        rig.w.processQueue();
        rig.w.stopRecording();
        return saveRecording(rig.w, saveInfo("REC")) ? 1 : 0;
    }

    // What the next start does with the folder (internal storage without the removal of loose
    // pieces, as a stick's mount).
    void cleanStart() { cleanStartOf(m_folder); }
    static void cleanStartOf(const QString &folder)
    {
        MeasurementSaveRecovery::repairFolder(folder);
        util::FileUtils::removeStaleTemporaries(folder.toStdString(), [](const std::string &) { return false; });
    }

private slots:
    void initTestCase()
    {
        {
            const std::unique_ptr<TestDeviceRoot> recorder = settingsRoot();
            QVERIFY(recorder);
            m_old = recordAndTake(*recorder, "REC", std::vector<int16_t>(40, 3));
            m_new = recordAndTake(*recorder, "REC", std::vector<int16_t>(70, 9));
        }
        QVERIFY(m_old.size() == 4 && m_new.size() == 4 && m_old != m_new);
        m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
        m_folder = m_root->path(kDir);
        QVERIFY(QDir().mkpath(m_folder));
        folderPaths = QStringList{m_folder, QFileInfo(m_folder).canonicalFilePath()};
        util::FileCalls::setHook(callHook);
    }
    void cleanupTestCase()
    {
        util::FileCalls::setHook({});
        util::FileCalls::setModeHook({});
    }

    void lookThatFailsIsNoAnswer_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("file");
        for (int operation : {RepairTakingBack, RepairDecided})
            for (Call call : {Call::Read, Call::Open, Call::Stat})
                for (const QString &file : {QStringLiteral(".REC.dwco.replaced"), QStringLiteral(".REC.dwco.preview.index.replaced")})
                    if (operation == RepairTakingBack || file == ".REC.dwco.replaced") // the preview index aside
                        QTest::addRow("%s, %s of %s", operationName(operation), util::FileCalls::callName(call), qPrintable(file))
                                << operation << int(call) << file;
    }
    // The repair whose first look of a kind at a file its journal names fails (EIO): that look
    // tells nothing, no step is taken on it, the journal stays until every file it names is where
    // its decision puts it; the recording is listed whole meanwhile and after the next start.
    void lookThatFailsIsNoAnswer()
    {
        QFETCH(int, operation);
        QFETCH(int, call);
        QFETCH(QString, file);
        QVERIFY(setUp(operation));
        bool failedOnce = false;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            if (failedOnce || int(kind) != call || QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName() != file)
                return 0;
            failedOnce = true;
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        cleanStart();
        util::FileCalls::setHook(callHook);
        QVERIFY(failedOnce);
        const QString meanwhile = listed();
        QVERIFY2(acceptable(operation, meanwhile), qPrintable(meanwhile));
        cleanStart();
        const QString after = listed();
        QVERIFY2(acceptable(operation, after) && leftOver(after).isEmpty(), qPrintable(after + ": " + leftOver(after).join(' ')));
    }

    void recordingListedWhereAStepFails_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("failing"); // the renames (by new name) that fail, in order
        QTest::newRow("repair: the first piece into place") << int(RepairDecided) << QStringList{"REC.dwco.preview"};
        QTest::newRow("repair: the data file into place") << int(RepairDecided) << QStringList{"REC.dwco"};
        QTest::newRow("placing: the data file into place and its take-back")
                << int(PlaceOver) << QStringList{"REC.dwco", "REC.dwco"};
        QTest::newRow("placing: a piece into place and its take-back")
                << int(PlaceOver) << QStringList{"REC.dwco.index", "REC.dwco"};
    }
    // A rename that fails (EIO) after the stored data file stepped aside and before the new one
    // is in place: the stored recording (or the new one) is listed whole in that same run, the
    // next start finishes.
    void recordingListedWhereAStepFails()
    {
        QFETCH(int, operation);
        QFETCH(QStringList, failing);
        QVERIFY(setUp(operation));
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            if (kind != Call::Rename || failing.isEmpty()
                || QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName() != failing.first())
                return 0;
            failing.removeFirst();
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        run(operation);
        util::FileCalls::setHook(callHook);
        QVERIFY(failing.isEmpty());
        const QString meanwhile = listed();
        QVERIFY2(acceptable(operation, meanwhile), qPrintable(meanwhile));
        cleanStart();
        const QString after = listed();
        QVERIFY2(acceptable(operation, after) && leftOver(after).isEmpty(), qPrintable(after + ": " + leftOver(after).join(' ')));
    }

    void twoNamesOfOneFileAreAnUnfinishedRename_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the next start") << "start" << "REC new";
        QTest::newRow("a delete") << "delete" << "none";
        QTest::newRow("a new upload") << "upload" << "REC new";
        QTest::newRow("a list rename") << "rename" << "NEU new";
    }
    // Where links work but renameat2 refuses its flag, a placing cut between the link of the
    // stored data file to its step name and the removal of its name leaves two names of one file:
    // that rename is unfinished. The next start finishes the placing; a delete before it removes
    // the recording for good; a new upload and a rename leave no step file of the earlier placing.
    void twoNamesOfOneFileAreAnUnfinishedRename()
    {
        QFETCH(QString, then);
        QFETCH(QString, expected);
        util::FileCalls::setModeHook([](const std::string &path) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(path))) ? Mode::WithoutNoReplace : Mode::Full;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(setUp(RepairDecided));
        QFileInfo data(m_folder + "/REC.dwco");
        QCOMPARE(QFileInfo(m_folder + "/.REC.dwco.replaced").size(), data.size());
        QVERIFY(QFileInfo::exists(m_folder + "/.REC.dwco.storing"));
        if (then == "start")
            cleanStart();
        else if (then == "delete")
            QVERIFY(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"));
        else if (then == "upload")
            QCOMPARE(place(), 1);
        else
            QVERIFY(MeasurementSaveRecovery::renameFamily(m_folder, "REC", "NEU"));
        if (then != "start")
            QCOMPARE(listed(), expected);
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), expected);
        QCOMPARE(leftOver(expected), QStringList());
    }

    void twoRemovalsOfALinkFail()
    {
        util::FileCalls::setModeHook([](const std::string &path) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(path))) ? Mode::WithoutNoReplace : Mode::Full;
        });
        const auto endMode = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(setUp(PlaceOver));
        // The stored data file's step aside: its old name's removal and then the link's fail.
        QStringList failing{"REC.dwco", ".REC.dwco.replaced"};
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
            if (kind != Call::Unlink || failing.isEmpty() || name != failing.first())
                return 0;
            failing.removeFirst();
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        const int answer = place();
        util::FileCalls::setHook(callHook);
        QVERIFY(failing.isEmpty());
        QCOMPARE(answer, 0);
        QCOMPARE(listed(), QStringLiteral("REC old"));
        cleanStart();
        QCOMPARE(listed(), QStringLiteral("REC old"));
        QCOMPARE(leftOver("REC old"), QStringList());
    }

    // The repair's cleanup of a save's pieces leaves the files of a recording a placing's journal
    // names, also a journal it cannot read now: the next start finishes that placing.
    void cleanupLeavesTheFilesAJournalNames()
    {
        QVERIFY(setUp(RepairTakingBack));
        QVERIFY(!QFileInfo::exists(m_folder + "/REC.dwco") && QFileInfo::exists(m_folder + "/REC.dwco.index"));
        // A save's temporary of that name that a cut left.
        QVERIFY(writeHostFile(m_folder + "/REC.dwco.preview.tmp", "half a preview"));
        util::FileCalls::setHook([](Call kind, const std::string &path) {
            return kind == Call::Open && QFile::decodeName(QByteArray::fromStdString(path)).endsWith(".storing") ? EIO : 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        cleanStart();
        util::FileCalls::setHook(callHook);
        QVERIFY(QFileInfo::exists(m_folder + "/.REC.dwco.storing"));
        cleanStart();
        const QString after = listed();
        QCOMPARE(after, QStringLiteral("REC old"));
        QCOMPARE(leftOver(after), QStringList());
    }

    void everyCall_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("fault");
        for (int operation = 0; operation < OperationCount; ++operation)
            for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
                for (int fault : {Cut, Eio, Enospc})
                    QTest::addRow("%s, %s, %s", operationName(operation), modeName(mode),
                                  fault == Cut ? "cut" : fault == Eio ? "EIO" : "ENOSPC")
                            << operation << mode << fault;
    }
    void everyCall()
    {
        QFETCH(int, operation);
        QFETCH(Mode, mode);
        QFETCH(int, fault);
        util::FileCalls::setModeHook([mode](const std::string &path) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(path))) ? mode : Mode::Full;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });

        // The calls of the operation without a fault.
        QVERIFY(setUp(operation));
        const int result = run(operation);
        const int count = calls.count;
        QVERIFY(count > 5);
        const QString done = listed();
        QVERIFY2(acceptable(operation, done) && answered(operation, result, done), qPrintable(done));
        cleanStart();
        QVERIFY2(leftOver(listed()).isEmpty(), qPrintable(leftOver(listed()).join(' ')));

        QStringList failures;
        for (int n = 0; n < count; ++n) {
            QVERIFY(setUp(operation));
            calls.at = n;
            calls.error = fault == Enospc ? ENOSPC : EIO;
            calls.from = fault == Cut;
            const int answer = run(operation);
            const QString failed = calls.failed;
            calls.at = -1;
            QString problem;
            const QString meanwhile = listed();
            if (fault != Cut && !(acceptable(operation, meanwhile) && answered(operation, answer, meanwhile)))
                problem = QStringLiteral("in that run %1 (answered %2)").arg(meanwhile).arg(answer);
            cleanStart();
            const QString after = listed();
            const QStringList left = leftOver(after);
            if (problem.isEmpty()
                && (!acceptable(operation, after) || (fault != Cut && !answered(operation, answer, after)) || !left.isEmpty()))
                problem = QStringLiteral("after a clean start %1 (answered %2), left %3").arg(after).arg(answer).arg(left.join(' '));
            if (!problem.isEmpty())
                failures << QStringLiteral("call %1 of %2 (%3): %4").arg(n).arg(count).arg(failed, problem);
        }
        qInfo("%d calls, each cut or failed", count);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 calls: ").arg(failures.size()).arg(count)
                                                + failures.mid(0, 4).join(QStringLiteral("; "))));
    }

    void powerCut_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<Mode>("mode");
        for (int operation = 0; operation <= Save; ++operation)
            for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
                QTest::addRow("%s, %s", operationName(operation), modeName(mode)) << operation << mode;
    }
    // A power cut before each file call of an operation, and after its answer, that keeps of the
    // steps since the last sync of their file or folder none, each prefix or all (on FAT through
    // FUSE, which keeps no order, also other subsets): after the next start (and another) the
    // recording is whole, the older one or the newer while no answer was given and the answered
    // one after it; no step file is left. A sync the steps leave out shows here.
    void powerCut()
    {
        QFETCH(int, operation);
        QFETCH(Mode, mode);
        util::FileCalls::setModeHook([mode](const std::string &path) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(path))) ? mode : Mode::Full;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        const bool subsets = mode == Mode::FuseFat;
        const unsigned seed = 1;

        QVERIFY(setUp(operation));
        util::FileCalls::startCrashRecord({m_folder.toStdString()});
        const int answer = run(operation);
        const int points = util::FileCalls::stopCrashRecord();
        const QString done = listed();
        if (operation == Save) {
            QCOMPARE(answer, 1);
            m_saved.clear();
            for (const QString &ext : kExtensions) {
                QFile f(m_folder + "/REC." + ext);
                QVERIFY(f.open(QIODevice::ReadOnly));
                m_saved[ext] = f.readAll();
            }
        } else {
            QVERIFY2(acceptable(operation, done) && answered(operation, answer, done), qPrintable(done));
        }

        QStringList failures;
        std::set<std::string> tried;
        int trials = 0;
        for (int point = 0; point < points; ++point) {
            const bool afterAnswer = point == points - 1;
            const int variants = util::FileCalls::crashVariants(point, subsets, seed);
            for (int variant = 0; variant < variants; ++variant) {
                if (!tried.insert(util::FileCalls::crashState(point, variant, subsets, seed)).second)
                    continue;
                ++trials;
                QVERIFY(util::FileCalls::realiseCrash(point, variant, subsets, seed));
                cleanStart();
                const QString after = listed();
                cleanStart();
                const QString again = listed();
                const QStringList left = leftOver(again);
                if (acceptable(operation, after) && (!afterAnswer || answered(operation, answer, after)) && again == after
                    && left.isEmpty())
                    continue;
                failures << QStringLiteral("cut before %1 (point %2 of %3), variant %4 of %5: %6, then %7, left %8")
                                    .arg(QString::fromStdString(util::FileCalls::crashPointCall(point)))
                                    .arg(point).arg(points).arg(variant).arg(variants)
                                    .arg(after, again, left.join(' '));
            }
        }
        qInfo("%d cut points, %d distinct crash states", points, trials);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 crash states: ").arg(failures.size()).arg(trials)
                                                + failures.mid(0, 4).join(QStringLiteral("; "))));
    }

    void powerCutOfAMove_data()
    {
        QTest::addColumn<Mode>("mode");
        for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
            QTest::addRow("stick %s", modeName(mode)) << mode;
    }
    // The move of a stored recording to a stick (the stick's folder of the given kind) cut by a
    // power cut as powerCut does: after the start's repair and the stick's at mount, REC is whole
    // internally or on the stick (on the stick and gone internally once the move answered), and
    // the next move leaves it whole on the stick with no step file on either side.
    void powerCutOfAMove()
    {
        QFETCH(Mode, mode);
        const QString stick = m_root->path(QStringLiteral("/stick/Measurements"));
        util::FileCalls::setModeHook([mode, stick](const std::string &path) {
            return QFile::decodeName(QByteArray::fromStdString(path)).startsWith(stick) ? mode : Mode::Full;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        const bool subsets = mode == Mode::FuseFat;
        const unsigned seed = 1;
        const auto move = [&] { return FileCopyer::moveFolder(m_folder, stick, true); };
        const auto starts = [&] {
            cleanStartOf(m_folder);
            cleanStartOf(stick);
        };

        QVERIFY(setUp(Rename));
        QVERIFY(QFile::remove(m_folder + '/' + kStranger));
        QVERIFY(QDir(stick).removeRecursively() && QDir().mkpath(stick));
        util::FileCalls::startCrashRecord({m_folder.toStdString(), stick.toStdString()});
        const FileCopyer::Outcome outcome = move();
        const int points = util::FileCalls::stopCrashRecord();
        QVERIFY(outcome.complete && outcome.moved == 1);
        QCOMPARE(listedIn(stick, false), QStringLiteral("REC old"));

        QStringList failures;
        std::set<std::string> tried;
        int trials = 0;
        for (int point = 0; point < points; ++point) {
            const int variants = util::FileCalls::crashVariants(point, subsets, seed);
            for (int variant = 0; variant < variants; ++variant) {
                if (!tried.insert(util::FileCalls::crashState(point, variant, subsets, seed)).second)
                    continue;
                ++trials;
                QVERIFY(util::FileCalls::realiseCrash(point, variant, subsets, seed));
                starts();
                const QString internal = listedIn(m_folder, false);
                const QString onStick = listedIn(stick, false);
                bool whole = point == points - 1 ? internal == "none" && onStick == "REC old"
                                                 : (internal == "REC old" || onStick == "REC old")
                                                           && !internal.contains("mixed") && !onStick.contains("mixed");
                const FileCopyer::Outcome next = move();
                starts();
                const QString afterMove = listedIn(stick, false);
                const QStringList left = leftOverIn(stick, afterMove) + leftOverIn(m_folder, "none");
                if (whole && next.complete && afterMove == "REC old" && listedIn(m_folder, false) == "none" && left.isEmpty())
                    continue;
                failures << QStringLiteral("cut before %1 (point %2 of %3), variant %4 of %5: internal %6, stick %7; "
                                           "after the next move %8, left %9")
                                    .arg(QString::fromStdString(util::FileCalls::crashPointCall(point)))
                                    .arg(point).arg(points).arg(variant).arg(variants)
                                    .arg(internal, onStick, afterMove, left.join(' '));
            }
        }
        qInfo("%d cut points, %d distinct crash states", points, trials);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 crash states: ").arg(failures.size()).arg(trials)
                                                + failures.mid(0, 4).join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestFamilySteps)
#include "tst_familysteps.moc"
