#include "FamilyFolder.h"
#include "RecorderFixtures.h"

#include "storage/FileCopyer.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QtTest>

#include <cerrno>
#include <set>

// A recording's changes in several steps (a PC upload's placing, new or over a stored recording,
// its repair at the next start, the list rename and the delete) on each kind of file system the
// file calls can be run as, cut (every call from one on fails and the change is abandoned), or
// given EIO or ENOSPC at every one of their file calls in turn: the recording is listed whole,
// old or new, in that run and after a clean start, which leaves no step file; a stranger's file
// beside it stays as it was. The power-cut tables (with the save of a recording and the move to
// a stick) cut by the file calls' crash mode: only what was synced is sure to stay.

using namespace familyfolder;
using namespace recorderfixtures;
using managers::FileCopyer;

Q_DECLARE_METATYPE(Mode)

namespace {

enum Operation { PlaceNew, PlaceOver, RepairDecided, RepairTakingBack, Rename, Delete, OperationCount };
// A save of a new recording by the writer (the power-cut table only).
const int Save = OperationCount;
enum Fault { Cut, Eio, Enospc };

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

} // namespace

class TestFamilySteps : public QObject
{
    Q_OBJECT

    FamilyBytes m_old;
    FamilyBytes m_new;
    FamilyBytes m_saved; // what the writer's save left
    std::unique_ptr<TestDeviceRoot> m_root;
    QString m_folder;

    FamilyFolder m_family;

    // "saved" is what the writer's save left.
    QString listed() const { return m_family.listed(); }
    // What another folder lists of REC and NEU, without the stranger's file.
    QString listedIn(const QString &folder) const
    {
        FamilyFolder other = m_family;
        other.folder = folder;
        QString listed = other.listed().remove(QStringLiteral(", the stranger's file changed"));
        listed.remove(QStringLiteral("the stranger's file changed"));
        return listed.isEmpty() ? QStringLiteral("none") : listed;
    }
    QStringList leftOverIn(const QString &folder, const QString &state) const
    {
        FamilyFolder other = m_family;
        other.folder = folder;
        return other.leftOver(state);
    }
    QStringList leftOver(const QString &state) const { return m_family.leftOver(state); }
    int place() const { return m_family.place(m_new); }
    // A placing whose every call in the folder fails (EIO) once a file is at that path.
    int placeFailingOnceThere(const QString &path) const
    {
        util::FileCalls::setHook([&path](Call, const std::string &file) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(file))) && QFileInfo::exists(path) ? EIO : 0;
        });
        const int answer = place();
        util::FileCalls::setHook(callHook);
        return answer;
    }
    // The folder's calls as on a file system of that kind, until the guard goes.
    static auto inMode(Mode mode)
    {
        util::FileCalls::setModeHook([mode](const std::string &path) {
            return inFolder(QFile::decodeName(QByteArray::fromStdString(path))) ? mode : Mode::Full;
        });
        return qScopeGuard([] { util::FileCalls::setModeHook({}); });
    }
    void cleanStart() const { m_family.cleanStart(); }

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
        if (operation == RepairDecided || operation == RepairTakingBack)
            return m_family.cutPlacingOver(operation == RepairDecided ? CutPlacing::Decided : CutPlacing::TakingBack, m_new);
        return operation == PlaceNew || operation == Save ? m_family.reset() : m_family.reset({{QStringLiteral("REC"), QStringLiteral("old")}});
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

    // The crash state of a cut with whether the operation had answered by then: the same files
    // may be fine before the answer and a lost answer after it.
    static std::string crashStateKey(int point, int points, int variant, bool subsets, unsigned seed)
    {
        return (point == points - 1 ? "answered\n" : "not answered\n")
               + util::FileCalls::crashState(point, variant, subsets, seed);
    }

    // What the next start does with the folder (internal storage without the removal of loose
    // pieces, as a stick's mount).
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
        m_family.folder = m_folder;
        m_family.versions = {{QStringLiteral("old"), m_old}, {QStringLiteral("new"), m_new}};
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
            if (failedOnce || int(kind) != call || QFileInfo(decoded(path)).fileName() != file)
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
                || QFileInfo(decoded(path)).fileName() != failing.first())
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
        setFolderMode(Mode::WithoutNoReplace);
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

    void takeBackLeavesAnotherRecordingUnderTheNewName_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("other");
        QTest::newRow("same letters") << Mode::Full << "NEU";
        QTest::newRow("FAT, small letters") << Mode::FuseFat << "neu";
    }
    // A rename of REC (data file and index, its previews lost) to NEU cut after its mark; another
    // recording came under NEU meanwhile. The take-back moves nothing of it to REC: its preview
    // and preview index are not the rename's (another id), though REC has no file of them.
    void takeBackLeavesAnotherRecordingUnderTheNewName()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, other);
        setFolderMode(mode);
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(m_family.reset({{QStringLiteral("REC"), QStringLiteral("old")}, {other, QStringLiteral("new")}}));
        QVERIFY(QFile::remove(m_folder + "/REC.dwco.preview") && QFile::remove(m_folder + "/REC.dwco.preview.index"));
        QString id;
        std::vector<MeasurementIndexFile::Entry> entries;
        QVERIFY(MeasurementIndexFile::read(m_folder + "/REC.dwco.index", id, entries) && !id.isEmpty());
        QCborMap mark;
        mark.insert(QStringLiteral("form"), QStringLiteral("qovii-step"));
        mark.insert(QStringLiteral("step"), QStringLiteral("rename"));
        mark.insert(QStringLiteral("name"), QStringLiteral("REC"));
        mark.insert(QStringLiteral("to"), QStringLiteral("NEU"));
        mark.insert(QStringLiteral("id"), id);
        QVERIFY(writeHostFile(m_folder + "/.REC.dwco.renaming", QCborValue(mark).toCbor()));

        cleanStart();
        QCOMPARE(m_family.versionOf(other), QStringLiteral("new"));
        QVERIFY(!QFileInfo::exists(m_folder + "/REC.dwco.preview"));
        QVERIFY(!QFileInfo::exists(m_folder + "/REC.dwco.preview.index"));
        QCOMPARE(QFileInfo(m_folder + "/REC.dwco").size(), qint64(m_old.value("dwco").size()));
        QVERIFY(!QFileInfo::exists(m_folder + "/.REC.dwco.renaming"));
    }

    void twoRemovalsOfALinkFail()
    {
        setFolderMode(Mode::WithoutNoReplace);
        const auto endMode = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(setUp(PlaceOver));
        // The stored data file's step aside: its old name's removal and then the link's fail.
        QStringList failing{"REC.dwco", ".REC.dwco.replaced"};
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            const QString name = QFileInfo(decoded(path)).fileName();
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
            return kind == Call::Open && decoded(path).endsWith(".storing") ? EIO : 0;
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

    void sameUploadAgainWithPiecesGone_data()
    {
        QTest::addColumn<QStringList>("gone"); // the pieces (by extension) gone from their placing names
        QTest::addColumn<QString>("expected");
        QTest::newRow("the data file's and the preview index's") << QStringList{"dwco", "dwco.preview.index"} << "REC old";
        QTest::newRow("the preview index's") << QStringList{"dwco.preview.index"} << "REC old";
        QTest::newRow("the data file's") << QStringList{"dwco"} << "REC again";
        QTest::newRow("none") << QStringList() << "REC again";
    }
    // An upload over the stored REC whose data file holds the stored one's bytes (the same upload
    // again), cut right after its journal said "decided"; then pieces are gone from their placing
    // names (a computer clearing hidden files). The stored data file is not the new one in place:
    // where a piece is gone the placing is taken back, the stored recording whole, else it ends
    // whole new.
    void sameUploadAgainWithPiecesGone()
    {
        QFETCH(QStringList, gone);
        QFETCH(QString, expected);
        FamilyBytes again = m_new;
        again[QStringLiteral("dwco")] = m_old.value(QStringLiteral("dwco"));
        m_family.versions.insert(QStringLiteral("again"), again);
        const auto endVersion = qScopeGuard([this] { m_family.versions.remove(QStringLiteral("again")); });
        QVERIFY(setUp(PlaceOver));
        const QString journal = m_folder + "/.REC.dwco.storing";
        calls.before = [&](int) {
            QFile f(journal);
            calls.cut = calls.cut
                        || (f.open(QIODevice::ReadOnly)
                            && QCborValue::fromCbor(f.readAll()).toMap().value(QStringLiteral("decided")).toBool());
        };
        m_family.place(again);
        const bool cut = calls.cut;
        calls = Calls();
        QVERIFY(cut);
        for (const QString &ext : kExtensions)
            QVERIFY2(QFileInfo::exists(m_folder + "/.REC." + ext + ".placing"), qPrintable(ext));
        for (const QString &ext : gone)
            QVERIFY(QFile::remove(m_folder + "/.REC." + ext + ".placing"));

        cleanStart();
        const QString meanwhile = listed();
        QVERIFY2(meanwhile == "REC old" || meanwhile == expected, qPrintable(meanwhile));
        cleanStart();
        QCOMPARE(listed(), expected);
        QCOMPARE(leftOver(expected), QStringList());
    }

    void cutSaveWhoseCleanupFails_data()
    {
        QTest::addColumn<QString>("file"); // whose removal fails (EIO)
        for (const char *file : {"REC.dwco.preview", "REC.dwco.index", "REC.dwco.tmp", "REC.dwco.preview.index.tmp"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    // A save cut with its preview and index under their names, its data file and preview index
    // still temporaries, the data file's half written: not whole, it goes. A removal that fails
    // leaves a temporary of it, so that the next start still sees a cut save and removes the rest.
    void cutSaveWhoseCleanupFails()
    {
        QFETCH(QString, file);
        QVERIFY(m_family.reset());
        const QByteArray data = m_new.value(QStringLiteral("dwco"));
        QVERIFY(writeHostFile(m_folder + "/REC.dwco.tmp", data.left(data.size() / 2)));
        QVERIFY(writeHostFile(m_folder + "/REC.dwco.preview", m_new.value(QStringLiteral("dwco.preview"))));
        QVERIFY(writeHostFile(m_folder + "/REC.dwco.index", m_new.value(QStringLiteral("dwco.index"))));
        QVERIFY(writeHostFile(m_folder + "/REC.dwco.preview.index.tmp", m_new.value(QStringLiteral("dwco.preview.index"))));
        bool failed = false;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            if (failed || kind != Call::Unlink || QFileInfo(decoded(path)).fileName() != file)
                return 0;
            failed = true;
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        cleanStart();
        util::FileCalls::setHook(callHook);
        QVERIFY(failed);
        cleanStart();
        QCOMPARE(listed(), QStringLiteral("none"));
        QCOMPARE(leftOver(QStringLiteral("none")).join(' '), QString());
    }

    void secondOperationWaitsForTheEarlierPlacing_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("operation");
        for (const QString &earlier : {QStringLiteral("pending"), QStringLiteral("not decided"), QStringLiteral("cut, decided"),
                                       QStringLiteral("cut, taking back")})
            for (const QString &fault : {QStringLiteral("none"), QStringLiteral("its first rename"), QStringLiteral("journal unreadable")})
                for (int operation : {PlaceOver, Rename, Delete})
                    QTest::addRow("%s, %s, %s", qPrintable(earlier), qPrintable(fault), operationName(operation))
                            << earlier << fault << operation;
    }
    // A placing over the stored recording that an error left (answered pending: every rename to
    // REC.dwco failed, and the journal's third write; or taken back but for the stored data file's
    // way back) or a cut left, its journal there. Then a re-sent upload of the same recording, a
    // rename or a delete of the name, whose first rename fails (EIO), or whose every open of the
    // journal fails: the earlier placing cannot be settled now, so the operation is refused and
    // changes nothing. A clean start then lists the stored or the new recording whole and leaves
    // no step file. Without a fault the operation settles the earlier placing first and goes on.
    void secondOperationWaitsForTheEarlierPlacing()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, fault);
        QFETCH(int, operation);
        if (earlier.startsWith("cut")) {
            QVERIFY(setUp(earlier == "cut, decided" ? RepairDecided : RepairTakingBack));
        } else {
            QVERIFY(setUp(PlaceOver));
            int journalWrites = 0;
            int dataFile = 0;
            util::FileCalls::setHook([&](Call kind, const std::string &path) {
                const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
                if ((kind != Call::Rename && kind != Call::Link) || !inFolder(QFile::decodeName(QByteArray::fromStdString(path))))
                    return 0;
                if (name == ".REC.dwco.storing")
                    return ++journalWrites == 3 && earlier == "pending" ? EIO : 0;
                return name == "REC.dwco" && dataFile++ < 2 ? EIO : 0; // the stored one comes back
            });
            const int answer = place();
            util::FileCalls::setHook(callHook);
            QCOMPARE(answer, earlier == "pending" ? 2 : 0);
            QCOMPARE(listed(), QStringLiteral("REC old"));
            QVERIFY(QFileInfo::exists(m_folder + "/.REC.dwco.storing"));
        }
        bool failedOnce = false;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            const QString file = QFile::decodeName(QByteArray::fromStdString(path));
            if (!inFolder(file))
                return 0;
            if (fault == "journal unreadable")
                return kind == Call::Open && file.endsWith(".storing") ? EIO : 0;
            if (fault == "none" || failedOnce || kind != Call::Rename)
                return 0;
            failedOnce = true;
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        const int answer = run(operation);
        util::FileCalls::setHook(callHook);
        const QString meanwhile = listed();
        // A journal not decided is taken back with removals only: the fault meets the operation.
        if (fault == "journal unreadable" || (fault != "none" && earlier != "not decided"))
            QCOMPARE(answer, 0);
        else if (fault == "none" && (operation != Rename || !earlier.startsWith("cut")))
            QCOMPARE(answer, 1);
        cleanStart();
        cleanStart();
        const QString after = listed();
        QCOMPARE(leftOver(after), QStringList());
        if (answer == 1 && operation == PlaceOver) {
            QCOMPARE(meanwhile, QStringLiteral("REC new"));
            QCOMPARE(after, QStringLiteral("REC new"));
        } else if (answer == 1 && operation == Delete) {
            QCOMPARE(meanwhile, QStringLiteral("none"));
            QCOMPARE(after, QStringLiteral("none"));
        } else if (answer == 1) {
            QVERIFY2(meanwhile.startsWith("NEU ") && after == meanwhile, qPrintable(meanwhile + " -> " + after));
        } else {
            QVERIFY2(after == "REC old" || after == "REC new", qPrintable(after));
        }
    }

    void changeAfterAnUnfinishedRename_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expected"); // listed right after (when done) and after two starts
        QTest::newRow("rename cut after its preview, an upload") << "cut" << "upload" << 1 << "REC new, NEU old";
        QTest::newRow("rename cut after its preview, a delete") << "cut" << "delete" << 1 << "NEU old";
        QTest::newRow("rename cut after its preview, a rename back") << "cut" << "rename" << 0 << "NEU old";
        QTest::newRow("rename done, its mark left, an upload") << "mark left" << "upload" << 1 << "REC new";
        QTest::newRow("rename done, its mark left, a delete") << "mark left" << "delete" << 1 << "none";
        QTest::newRow("rename cut, its mark unreadable, an upload") << "unreadable" << "upload" << 0 << "NEU old";
        QTest::newRow("rename cut, its mark unreadable, a delete") << "unreadable" << "delete" << 0 << "NEU old";
    }
    // A list rename NEU -> REC that a cut stopped once the preview went to REC, or that was done
    // but whose mark could not be removed. An upload or a delete of REC, or a rename of REC to
    // NEU, finishes or takes back that rename first (never takes its files for REC's), and is
    // refused while its mark cannot be read; the next starts leave both names whole, no step file.
    void changeAfterAnUnfinishedRename()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, then);
        QFETCH(int, answer);
        QFETCH(QString, expected);
        QVERIFY(m_family.reset({{QStringLiteral("NEU"), QStringLiteral("old")}}));
        if (earlier == "mark left") {
            util::FileCalls::setHook([](Call kind, const std::string &path) {
                return kind == Call::Unlink && decoded(path).endsWith("/.NEU.dwco.renaming") ? EIO : 0;
            });
        } else {
            calls.cutWhenThere = m_folder + "/REC.dwco.preview";
        }
        const bool renamed = MeasurementSaveRecovery::renameFamily(m_folder, "NEU", "REC");
        util::FileCalls::setHook(callHook);
        calls = Calls();
        QCOMPARE(renamed, earlier == "mark left");
        QVERIFY(QFileInfo::exists(m_folder + "/.NEU.dwco.renaming"));
        if (earlier == "unreadable")
            util::FileCalls::setHook([](Call kind, const std::string &path) {
                return kind == Call::Open && decoded(path).endsWith(".renaming") ? EIO : 0;
            });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        const int result = then == "upload" ? place()
                           : then == "delete" ? int(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"))
                                              : int(MeasurementSaveRecovery::renameFamily(m_folder, "REC", "NEU"));
        util::FileCalls::setHook(callHook);
        QCOMPARE(result, answer);
        if (result == 1)
            QCOMPARE(listed(), expected);
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), expected);
        QCOMPARE(leftOver(expected), QStringList());
    }

    void renameCutWithAFileUnderBothNames_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("expected"); // listed right after and after two starts
        QTest::newRow("the next start") << "start" << "NEU old";
        QTest::newRow("an upload") << "upload" << "REC new, NEU old";
    }
    // Where links work but renameat2 refuses its flag, a list rename NEU -> REC cut between the
    // link of the preview to its new name and the removal of its old one: one file under both
    // names, the data file under NEU. The rename is taken back, and that file keeps its old name
    // at once: NEU is whole in that run even where every link to a name of NEU fails (EIO).
    void renameCutWithAFileUnderBothNames()
    {
        QFETCH(QString, then);
        QFETCH(QString, expected);
        setFolderMode(Mode::WithoutNoReplace);
        const auto endMode = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(m_family.reset({{QStringLiteral("NEU"), QStringLiteral("old")}}));
        bool cut = false;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            cut = cut || (kind == Call::Unlink && decoded(path).endsWith("/NEU.dwco.preview"));
            return cut && inFolder(decoded(path)) ? EIO : 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        QVERIFY(!MeasurementSaveRecovery::renameFamily(m_folder, "NEU", "REC"));
        QVERIFY(cut);
        QCOMPARE(QFileInfo(m_folder + "/REC.dwco.preview").size(), QFileInfo(m_folder + "/NEU.dwco.preview").size());
        util::FileCalls::setHook([](Call kind, const std::string &path) {
            return kind == Call::Link && decoded(path).endsWith("/NEU.dwco.preview") ? EIO : 0;
        });
        if (then == "start")
            cleanStart();
        else
            QCOMPARE(place(), 1);
        util::FileCalls::setHook(callHook);
        QCOMPARE(listed(), expected);
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), expected);
        QCOMPARE(leftOver(expected), QStringList());
    }

    void failedLookRefusesTheChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("skipped"); // such calls that go through first
        QTest::addColumn<bool>("always");
        QTest::newRow("rename of a name without a recording, the stat of its data file")
                << "rename" << int(Call::Stat) << "NEU.dwco" << 0 << false;
        QTest::newRow("delete, every open of its index") << "delete" << int(Call::Open) << "REC.dwco.index" << 0 << true;
        // The upload's first stat of the name (for the file's mode) goes through.
        // Every later stat of the preview fails too: the take-back cannot end, the journal stays
        // for the next start.
        QTest::newRow("placing the stored bytes, every stat of the stored preview from the placing's")
                << "placing" << int(Call::Stat) << "REC.dwco.preview" << 1 << true;
        QTest::newRow("placing the stored bytes, the placing's stat of the stored data file")
                << "placing" << int(Call::Stat) << "REC.dwco" << 1 << false;
    }
    // A look of a change (EIO on a stat or an open) is no answer: the rename of NEU, which holds no
    // recording, is no rename; a delete whose index cannot be read cannot mark whose files go; a
    // placing that cannot tell the stored file cannot put it back. Each is refused, the stored
    // REC whole in that run and after the next starts, no step file left.
    void failedLookRefusesTheChange()
    {
        QFETCH(QString, change);
        QFETCH(int, call);
        QFETCH(QString, file);
        QFETCH(int, skipped);
        QFETCH(bool, always);
        QVERIFY(setUp(PlaceOver));
        int failed = 0;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            if (int(kind) != call || QFileInfo(decoded(path)).fileName() != file || (failed > 0 && !always) || skipped-- > 0)
                return 0;
            ++failed;
            return EIO;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        const int answer = change == "rename" ? int(MeasurementSaveRecovery::renameFamily(m_folder, "NEU", "XYZ"))
                           : change == "delete" ? int(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"))
                                                : m_family.place(m_old);
        util::FileCalls::setHook(callHook);
        QVERIFY(failed > 0);
        QCOMPARE(answer, 0);
        QCOMPARE(listed(), QStringLiteral("REC old"));
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), QStringLiteral("REC old"));
        QCOMPARE(leftOver("REC old"), QStringList());
    }

    void placingAfterADeleteWhoseMarkStayed_data()
    {
        QTest::addColumn<bool>("markStuck"); // the placing's removal of the mark fails too
        QTest::newRow("the mark goes first") << false;
        QTest::newRow("the mark cannot go") << true;
    }
    // A delete answered deleted whose mark could not be removed (EIO), the recording's files all
    // gone. An upload of the name removes that mark first; where it cannot, the upload is refused,
    // else the mark would stay beside the new recording for good.
    void placingAfterADeleteWhoseMarkStayed()
    {
        QFETCH(bool, markStuck);
        QVERIFY(setUp(Delete));
        int unlinks = 0;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            const bool mark = kind == Call::Unlink && decoded(path).endsWith("/.REC.dwco.deleting");
            return mark && (unlinks++ == 0 || markStuck) ? EIO : 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        QVERIFY(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"));
        QCOMPARE(leftOver(listed()), QStringList{".REC.dwco.deleting"});
        const int answer = place();
        util::FileCalls::setHook(callHook);
        QCOMPARE(answer, markStuck ? 0 : 1);
        const QString expected = markStuck ? "none" : "REC new";
        QCOMPARE(listed(), expected);
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), expected);
        QCOMPARE(leftOver(expected), QStringList());
    }

    void deleteMarkOfARecordingGoneByTheNextOne_data()
    {
        QTest::addColumn<bool>("markStuck"); // the second delete cannot remove the mark either
        QTest::newRow("the second delete removes the mark") << false;
        QTest::newRow("the mark stays until the start") << true;
    }
    // NEU holds one recording and REC another (an upload). REC's delete removes its data file, then
    // every call fails: answered deleted, its other files and its mark stay. A delete of REC again
    // (no data file) removes the rest, and the mark that now names nothing; then NEU is renamed to
    // REC. The mark, which carries the deleted recording's id, is never taken for the renamed
    // one's: REC is listed whole, and no step file stays beside it after the start.
    void deleteMarkOfARecordingGoneByTheNextOne()
    {
        QFETCH(bool, markStuck);
        QVERIFY(m_family.reset({{QStringLiteral("NEU"), QStringLiteral("old")}}));
        QCOMPARE(place(), 1);
        QCOMPARE(listed(), QStringLiteral("REC new, NEU old"));
        bool dataGone = false;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            // Every removal after the data file's fails (the folder's sync after it goes through).
            if (kind != Call::Unlink)
                return 0;
            if (dataGone)
                return EIO;
            dataGone = decoded(path).endsWith("/REC.dwco");
            return 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        QVERIFY(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"));
        util::FileCalls::setHook(callHook);
        QVERIFY(dataGone);
        QCOMPARE(listed(), QStringLiteral("NEU old"));
        QVERIFY(QFileInfo::exists(m_folder + "/.REC.dwco.deleting"));
        QVERIFY(QFileInfo::exists(m_folder + "/REC.dwco.index"));

        if (markStuck)
            util::FileCalls::setHook([](Call kind, const std::string &path) {
                return kind == Call::Unlink && decoded(path).endsWith("/.REC.dwco.deleting") ? EIO : 0;
            });
        QVERIFY(MeasurementSaveRecovery::deleteFamily(m_folder, "REC"));
        util::FileCalls::setHook(callHook);
        QCOMPARE(leftOver(listed()), markStuck ? QStringList{".REC.dwco.deleting"} : QStringList());
        QVERIFY(MeasurementSaveRecovery::renameFamily(m_folder, "NEU", "REC"));
        QCOMPARE(listed(), QStringLiteral("REC old"));
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), QStringLiteral("REC old"));
        QCOMPARE(leftOver(QStringLiteral("REC old")), QStringList());
    }

    void placingWhoseDataFileCannotBeReadInPlace_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("new name") << int(PlaceNew);
        QTest::newRow("over a stored recording") << int(PlaceOver);
    }
    // A placing whose new data file went into place, after which every look at it fails (EIO):
    // no answer that it is not in place. The placing is not answered failed while the next start
    // keeps the new recording: what was answered holds after it.
    void placingWhoseDataFileCannotBeReadInPlace()
    {
        QFETCH(int, operation);
        QVERIFY(setUp(operation));
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            return (kind == Call::Open || kind == Call::Read) && decoded(path).endsWith("/REC.dwco")
                                   && QFileInfo::exists(m_folder + "/.REC.dwco.storing")
                                   && !QFileInfo::exists(m_folder + "/.REC.dwco.placing")
                           ? EIO
                           : 0;
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        const int answer = place();
        util::FileCalls::setHook(callHook);
        cleanStart();
        cleanStart();
        const QString after = listed();
        QCOMPARE(leftOver(after), QStringList());
        QVERIFY2(acceptable(operation, after) && answered(operation, answer, after),
                 qPrintable(QStringLiteral("answered %1, then %2").arg(answer).arg(after)));
    }

    void journalThatCannotTellItsFilesKeepsTheRecording_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("all");    // the stored files' hashes zeroed too, not only the new pieces'
        QTest::addColumn<QString>("cut"); // the piece the cut comes before
        QTest::addColumn<int>("then");    // the change of the name after the starts
        for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
            for (bool all : {true, false})
                for (const QString &cut : {QStringLiteral("preview"), QStringLiteral("data file")})
                    for (int then : {PlaceOver, Rename, Delete})
                        QTest::addRow("%s, %s zeroed, cut before the new %s goes in, then a %s", modeName(mode),
                                      all ? "all eight" : "the new pieces'", qPrintable(cut), operationName(then))
                                << mode << all << cut << then;
    }
    // A placing cut once the stored files stepped aside, its journal's SHA-256s then zeros (the form
    // valid; as an earlier version wrote on a FAT stick through FUSE, or damaged): the hashes tell
    // no file. The stored recording comes back whole under its name at the first start, and what
    // the journal cannot tell (its new pieces) and then the journal go under untold names, kept:
    // nothing under a step name is left, and the name is free, so an upload over it, a list
    // rename and a delete of it go through.
    void journalThatCannotTellItsFilesKeepsTheRecording()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, all);
        QFETCH(QString, cut);
        QFETCH(int, then);
        const auto endMode = inMode(mode);
        QVERIFY(setUp(PlaceOver));
        // The cut: every call fails once the stored files are all aside and (before the data file)
        // the new preview index went in.
        const QString lastAside = m_folder + "/.REC.dwco.preview.index.replaced";
        bool stopped = false;
        util::FileCalls::setHook([&](Call, const std::string &path) {
            if (!inFolder(QFile::decodeName(QByteArray::fromStdString(path))))
                return 0;
            stopped = stopped
                      || (QFileInfo::exists(lastAside)
                          && (cut == "preview" || !QFileInfo::exists(m_folder + "/.REC.dwco.preview.index.placing")));
            return stopped ? EIO : 0;
        });
        place();
        util::FileCalls::setHook(callHook);
        QVERIFY(stopped);
        QCOMPARE(listed(), QStringLiteral("none"));

        QFile journal(m_folder + "/.REC.dwco.storing");
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCborMap map = QCborValue::fromCbor(journal.readAll()).toMap();
        journal.close();
        QCborArray files = map.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 4);
        for (int m = 0; m < 4; ++m) {
            QCborArray file = files.at(m).toArray();
            QCOMPARE(file.at(2).toByteArray().size(), 32);
            file[2] = QByteArray(32, '\0');
            if (all)
                file[3] = QByteArray(32, '\0');
            files[m] = file;
        }
        map[QStringLiteral("files")] = files;
        QVERIFY(writeHostFile(journal.fileName(), QCborValue(map).toCbor()));
        // The new pieces (those in place go back under their placing names first) and the
        // journal, each kept whole under its untold name.
        const auto untold = [&](const QStringList &left) {
            QStringList expected{QStringLiteral(".REC.dwco.storing.untold")};
            bool kept = true;
            for (const QString &ext : kExtensions) {
                const QString name = ".REC." + ext + ".placing.untold";
                QFile piece(m_folder + '/' + name);
                kept = kept && piece.open(QIODevice::ReadOnly) && piece.readAll() == m_new.value(ext);
                expected << name;
            }
            expected.sort();
            QStringList sorted = left;
            sorted.sort();
            return kept && sorted == expected;
        };
        for (int start = 1; start <= 2; ++start) {
            cleanStart();
            const QString state = listed();
            QVERIFY2(state == "REC old", qPrintable(QStringLiteral("start %1: %2").arg(start).arg(state)));
        }
        const QStringList left = leftOver(QStringLiteral("REC old"));
        const int answer = run(then);
        const QString expected = then == PlaceOver ? "REC new" : then == Rename ? "NEU old" : "none";
        QVERIFY2(answer == 1, qPrintable(QStringLiteral("answered %1 beside %2").arg(answer).arg(left.join(' '))));
        QVERIFY2(untold(left), qPrintable(left.join(' ')));
        QCOMPARE(listed(), expected);
        cleanStart();
        QCOMPARE(listed(), expected);
        QVERIFY2(untold(leftOver(expected)), qPrintable(leftOver(expected).join(' ')));
    }

    void strangerAtAStepNameBlocksNothing_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("operation");
        for (Mode mode : {Mode::Full, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
            for (int operation : {PlaceNew, PlaceOver})
                QTest::addRow("%s, %s", modeName(mode), operationName(operation)) << mode << operation;
    }
    // A placing cut once its journal is written, and then a stranger's file at one of the
    // journal's aside names, where the placing put nothing (no older file, or the older file
    // still in place): the journal cannot tell that file. Once the starts took the placing back,
    // the file and the journal go under untold names, kept, and the name is free: the next
    // placing of it goes through.
    void strangerAtAStepNameBlocksNothing()
    {
        QFETCH(Mode, mode);
        QFETCH(int, operation);
        const QString before = operation == PlaceNew ? QStringLiteral("none") : QStringLiteral("REC old");
        const auto endMode = inMode(mode);
        QVERIFY(setUp(operation));
        const QString journal = m_folder + "/.REC.dwco.storing";
        placeFailingOnceThere(journal);
        QVERIFY(QFileInfo::exists(journal));
        const QString stranger = m_folder + "/.REC.dwco.index.replaced";
        QVERIFY(writeHostFile(stranger, "a stranger's bytes"));
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), before);
        QVERIFY2(!QFileInfo::exists(journal), qPrintable(leftOver(before).join(' ')));
        QFile kept(stranger + ".untold");
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(leftOver(before).join(' ')));
        QCOMPARE(kept.readAll(), QByteArray("a stranger's bytes"));
        QCOMPARE(place(), 1);
        QCOMPARE(listed(), QStringLiteral("REC new"));
    }

    void strangerAtAnAsideNameKeepsAPendingPlacing_data() { strangerAtAStepNameBlocksNothing_data(); }
    // A placing whose calls fail once the older data file is aside (over REC) or the new data
    // file is in place (a new name): decided, it is answered pending (stored, the next start
    // puts it in place). A stranger's file then takes an aside name where nothing is: of the
    // older preview, still in place, or of the data file. The starts end with the new recording
    // in place as answered, the stranger's file under its untold name, kept, and no journal.
    void strangerAtAnAsideNameKeepsAPendingPlacing()
    {
        QFETCH(Mode, mode);
        QFETCH(int, operation);
        const auto endMode = inMode(mode);
        QVERIFY(setUp(operation));
        const QString failFrom = m_folder + (operation == PlaceOver ? "/.REC.dwco.replaced" : "/REC.dwco");
        const int answer = placeFailingOnceThere(failFrom);
        QCOMPARE(answer, 2);
        const QString stranger = m_folder + (operation == PlaceOver ? "/.REC.dwco.preview.replaced" : "/.REC.dwco.replaced");
        QVERIFY(!QFileInfo::exists(stranger));
        QVERIFY(writeHostFile(stranger, "a stranger's bytes"));
        cleanStart();
        cleanStart();
        QCOMPARE(listed(), QStringLiteral("REC new"));
        const QStringList left = leftOver("REC new");
        QVERIFY2(left.contains(".REC.dwco.preview.replaced.untold") || left.contains(".REC.dwco.replaced.untold"),
                 qPrintable(left.join(' ')));
        QVERIFY2(!left.contains(".REC.dwco.storing"), qPrintable(left.join(' ')));
        QFile kept(stranger + ".untold");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("a stranger's bytes"));
    }

    void failedListingRefusesTheChange_data()
    {
        QTest::addColumn<int>("operation");
        for (int operation : {PlaceOver, Rename, Delete})
            QTest::newRow(operationName(operation)) << operation;
    }
    // Each listing of the folder that a placing, a rename or a delete makes (to settle the
    // earlier steps of its names, to find free step names) fails in turn, its second try too
    // (EIO), the rest going through: no answer which step files are there, so the change is
    // refused, REC whole as it was, then and after a start.
    void failedListingRefusesTheChange()
    {
        QFETCH(int, operation);
        int listings = 0;
        int failAt = -1;
        util::FileCalls::setHook([&](Call kind, const std::string &path) {
            if (kind != Call::List || !inFolder(decoded(path)))
                return 0;
            const int n = listings++;
            return failAt >= 0 && (n == failAt || n == failAt + 1) ? EIO : 0; // a listing and its second try
        });
        const auto end = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        QVERIFY(setUp(operation));
        QCOMPARE(run(operation), 1);
        const int count = listings;
        QVERIFY(count > 2);
        QStringList failures;
        for (int n = 0; n < count; ++n) {
            QVERIFY(setUp(operation));
            listings = 0;
            failAt = n;
            const int answer = run(operation);
            failAt = -1;
            const QString meanwhile = listed();
            cleanStart();
            const QString after = listed();
            if (answer != 0 || meanwhile != "REC old" || after != "REC old" || !leftOver(after).isEmpty())
                failures << QStringLiteral("listing %1 of %2 failed: answered %3, %4, after a start %5, left %6")
                                    .arg(n).arg(count).arg(answer).arg(meanwhile, after, leftOver(after).join(' '));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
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
        setFolderMode(mode);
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

    void answerHoldsWhenCallsStop_data()
    {
        QTest::addColumn<Mode>("mode");
        for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
            QTest::addRow("%s", modeName(mode)) << mode;
    }
    // A placing over REC whose file calls all fail from one on (EIO), each in turn, then a start
    // with the storage answering again: "pending" and "placed" end with REC new, "failed" with
    // REC old, also where the calls stop inside the write of the decision or its sync.
    void answerHoldsWhenCallsStop()
    {
        QFETCH(Mode, mode);
        setFolderMode(mode);
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        QVERIFY(setUp(PlaceOver));
        QCOMPARE(place(), 1);
        const int count = calls.count;
        QStringList failures;
        for (int n = 0; n < count; ++n) {
            QVERIFY(setUp(PlaceOver));
            calls.at = n;
            calls.error = EIO;
            calls.from = true;
            const int answer = place();
            const QString failed = calls.failed;
            calls.at = -1;
            cleanStart();
            const QString after = listed();
            const QString expected = answer == 0 ? QStringLiteral("REC old") : QStringLiteral("REC new");
            if (after != expected || !leftOver(after).isEmpty())
                failures << QStringLiteral("calls failing from %1 of %2 (%3): answered %4, after a start %5, left %6")
                                    .arg(n).arg(count).arg(failed).arg(answer).arg(after, leftOver(after).join(' '));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 4).join(QStringLiteral("; "))));
    }

    void powerCut_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("unordered");
        for (int operation = 0; operation <= Save; ++operation)
            for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
                QTest::addRow("%s, %s", operationName(operation), modeName(mode)) << operation << mode << (mode == Mode::FuseFat);
        // A file system that refuses the flag but links is one through FUSE, which need keep no
        // order among unsynced changes either: a rename there is a link and a removal, and a cut
        // that kept the removal alone lost the file (a list rename lost its preview).
        for (int operation = 0; operation < Save; ++operation)
            QTest::addRow("%s, %s, no order", operationName(operation), modeName(Mode::WithoutNoReplace))
                    << operation << Mode::WithoutNoReplace << true;
    }
    // A power cut before each file call of an operation, and after its answer, that keeps of the
    // steps since the last sync of their file or folder none, each prefix or all (where the file
    // system keeps no order, FAT or another through FUSE, also other subsets): after the next start (and another) the
    // recording is whole, the older one or the newer while no answer was given and the answered
    // one after it; no step file is left. A sync the steps leave out shows here.
    void powerCut()
    {
        QFETCH(int, operation);
        QFETCH(Mode, mode);
        QFETCH(bool, unordered);
        const auto end = inMode(mode);
        const bool subsets = unordered;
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
            m_family.versions[QStringLiteral("saved")] = m_saved;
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
                // A state is judged against what was answered at its cut: one fine before the
                // answer (the older recording) is tried again after it.
                if (!tried.insert(crashStateKey(point, points, variant, subsets, seed)).second)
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
        QCOMPARE(listedIn(stick), QStringLiteral("REC old"));

        QStringList failures;
        std::set<std::string> tried;
        int trials = 0;
        for (int point = 0; point < points; ++point) {
            const int variants = util::FileCalls::crashVariants(point, subsets, seed);
            for (int variant = 0; variant < variants; ++variant) {
                if (!tried.insert(crashStateKey(point, points, variant, subsets, seed)).second)
                    continue;
                ++trials;
                QVERIFY(util::FileCalls::realiseCrash(point, variant, subsets, seed));
                starts();
                const QString internal = listedIn(m_folder);
                const QString onStick = listedIn(stick);
                bool whole = point == points - 1 ? internal == "none" && onStick == "REC old"
                                                 : (internal == "REC old" || onStick == "REC old")
                                                           && !internal.contains("mixed") && !onStick.contains("mixed");
                const FileCopyer::Outcome next = move();
                starts();
                const QString afterMove = listedIn(stick);
                const QStringList left = leftOverIn(stick, afterMove) + leftOverIn(m_folder, "none");
                if (whole && next.complete && afterMove == "REC old" && listedIn(m_folder) == "none" && left.isEmpty())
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
