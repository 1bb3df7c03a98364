#include "FamilyFolder.h"

#include <QtTest>

#include <cerrno>

// A recording's changes in several steps (a PC upload's placing, new or over a stored recording,
// its repair at the next start, the list rename and the delete) on each kind of file system the
// file calls can be run as, cut (every call from one on fails and the change is abandoned), or
// given EIO or ENOSPC at every one of their file calls in turn: the recording is listed whole,
// old or new, in that run and after a clean start, which leaves no step file; a stranger's file
// beside it stays as it was.

using namespace familyfolder;
using namespace recorderfixtures;

Q_DECLARE_METATYPE(Mode)

namespace {

enum Operation { PlaceNew, PlaceOver, RepairDecided, RepairTakingBack, Rename, Delete, OperationCount };
enum Fault { Cut, Eio, Enospc };

const char *operationName(int operation)
{
    switch (operation) {
    case PlaceNew: return "placing, new name";
    case PlaceOver: return "placing over a stored recording";
    case RepairDecided: return "repair of a decided placing, the data file aside";
    case RepairTakingBack: return "repair of a take-back, data file and preview index aside";
    case Rename: return "list rename";
    default: return "delete";
    }
}

} // namespace

class TestFamilySteps : public QObject
{
    Q_OBJECT

    FamilyBytes m_old;
    FamilyBytes m_new;
    std::unique_ptr<TestDeviceRoot> m_root;
    QString m_folder;

    FamilyFolder m_family;

    QString listed() const { return m_family.listed(); }
    QStringList leftOver(const QString &state) const { return m_family.leftOver(state); }
    int place() const { return m_family.place(m_new); }
    void cleanStart() const { m_family.cleanStart(); }

    static bool acceptable(int operation, const QString &state)
    {
        switch (operation) {
        case PlaceNew: return state == "none" || state == "REC new";
        case Rename: return state == "REC old" || state == "NEU old";
        case Delete: return state == "REC old" || state == "none";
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
        default: return (state == "REC new") == (result == 1);
        }
    }

    // The folder as the operation starts from; false when it cannot be set up.
    bool setUp(int operation)
    {
        if (operation == RepairDecided || operation == RepairTakingBack)
            return m_family.cutPlacingOver(operation == RepairDecided ? CutPlacing::Decided : CutPlacing::TakingBack, m_new);
        return operation == PlaceNew ? m_family.reset() : m_family.reset({{QStringLiteral("REC"), QStringLiteral("old")}});
    }

    int run(int operation)
    {
        switch (operation) {
        case PlaceNew:
        case PlaceOver: return place();
        case Rename: return MeasurementSaveRecovery::renameFamily(m_folder, "REC", "NEU") ? 1 : 0;
        case Delete: return MeasurementSaveRecovery::deleteFamily(m_folder, "REC") ? 1 : 0;
        default: cleanStart(); return -1;
        }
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
};

QTEST_MAIN(TestFamilySteps)
#include "tst_familysteps.moc"
