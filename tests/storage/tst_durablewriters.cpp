#include "../measurement/RecorderFixtures.h"
#include "CrashStates.h"
#include "TestDeviceRoot.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/ReplacingFile.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "device/CM33PersistentSettings.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementNames.h"
#include "storage/FileCopyer.h"
#include "storage/MountPartitionManager.h"

#include <QtTest>

#include <functional>
#include <memory>

using managers::FileCopyer;
using managers::PersistentSettings;
using managers::PopUpManager;

namespace {

QMap<QString, QByteArray> filesIn(const QString &folder)
{
    return CrashStates::filesIn(folder);
}

QString namesOf(const QMap<QString, QByteArray> &files)
{
    return files.isEmpty() ? QStringLiteral("nothing") : QStringList(files.keys()).join(' ');
}

const char *const kTypeFolders[] = {"/Measurements", "/Templates", "/Media"};

} // namespace

// The writers of stored files that are not a recording's steps, each cut by a power cut at every
// file call (CrashStates): what was answered stays, whole, through any cut, and what was not is
// the old content or the new, never a torn file, defaults or a file lost.
class TestDurableWriters : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void moveOntoAFreshStickLosesNothing();
    void settingsSaveKeepsTheUserSettings();
    void coprocessorBlockIsOldOrNew();
    void replacedFileIsOldOrNew_data();
    void replacedFileIsOldOrNew();
    void messageLogKeepsItsLines();
    void folderMadeDurablyStaysWithItsFiles();
    void firstMakerKeepsItsFreshFolder_data();
    void firstMakerKeepsItsFreshFolder();

private:
    PersistentSettings *startSettings();
    std::unique_ptr<TestDeviceRoot> m_root;
};

void TestDurableWriters::init()
{
    m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
}

void TestDurableWriters::cleanup()
{
    delete PersistentSettings::existingInstance();
    m_root.reset();
}

// A start of the settings store, as the program's start runs it.
PersistentSettings *TestDurableWriters::startSettings()
{
    delete PersistentSettings::existingInstance();
    PersistentSettings *settings = PersistentSettings::getInstance();
    settings->init();
    return settings;
}

// The move of what internal storage holds (a recording, a template, a picture, another file)
// onto a fresh stick, whose type folders it makes: at every cut each file is whole on one side or
// the other under its name, and once the move answered, all of them are on the stick and none is
// internal any more.
void TestDurableWriters::moveOntoAFreshStickLosesNothing()
{
    const QString internal = m_root->path("/mnt/mntuser/data");
    const QString stick = m_root->path("/media/usb0p0");
    QVERIFY(QDir().mkpath(stick));
    for (const char *folder : kTypeFolders)
        QVERIFY(QDir().mkpath(internal + folder));
    QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
    delete managers::DeviceInformationHandle::existingInstance();
    managers::DeviceInformationHandle::getInstance();
    PersistentSettings::getInstance()->init();
    {
        RecorderRig rig;
        QVERIFY(saveRecording(rig.w, saveInfo("REC", "/mnt/mntuser/data/Measurements")));
    }
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/T.dwct", "template"));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/P.png", "picture"));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/OTHER", "other"));
    QMap<QString, QMap<QString, QByteArray>> before;
    std::vector<std::string> watched{stick.toStdString()};
    for (const char *folder : kTypeFolders) {
        before.insert(folder, filesIn(internal + folder));
        watched.push_back((internal + folder).toStdString());
        watched.push_back((stick + folder).toStdString());
    }
    QCOMPARE(before.value("/Measurements").size(), 4);

    CrashStates cuts(watched);
    FileCopyer::Outcome outcome;
    cuts.record([&] {
        outcome = FileCopyer::moveStorage(internal, stick);
        cuts.answered();
    });
    QVERIFY(outcome.complete);
    QCOMPARE(outcome.moved, 4);

    const QStringList failures = cuts.judge([&](int answers) {
        QStringList lost;
        for (const char *folder : kTypeFolders) {
            const auto inside = filesIn(internal + folder);
            const auto onStick = filesIn(stick + folder);
            const auto &files = before.value(folder);
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                const bool there = onStick.value(it.key()) == it.value();
                if (!there && (answers > 0 || inside.value(it.key()) != it.value()))
                    lost << QString(folder).mid(1) + '/' + it.key();
                // Moved means gone from internal storage: never listed there again (a recording's
                // list keys on its data file; companions a cut brings back are copies the next
                // plug's move joins).
                else if (answers > 0 && inside.contains(it.key())
                         && (QLatin1String(folder) != QLatin1String("/Measurements") || it.key().endsWith(".dwco")))
                    lost << QStringLiteral("(back internally) ") + QString(folder).mid(1) + '/' + it.key();
            }
        }
        return lost.isEmpty() ? QString()
                              : QStringLiteral("lost %1 (the stick holds %2)")
                                        .arg(lost.join(' '), QFileInfo::exists(stick + "/Measurements")
                                                                     ? namesOf(filesIn(stick + "/Measurements"))
                                                                     : QStringLiteral("no Measurements"));
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// A change of a user setting, cut at every file call: the next start reads the user's settings,
// the old value or the new one (the new one once the change returned), never a file put aside as
// torn with every setting at its default.
void TestDurableWriters::settingsSaveKeepsTheUserSettings()
{
    const QString config = m_root->path("/mnt/mntuser/config");
    QVERIFY(m_root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"));
    const auto start = [this] { return startSettings(); };
    PersistentSettings *settings = start();
    const int factory = settings->Backlight_Brightness();
    const int old = factory == 40 ? 60 : 40;
    const int changed = factory == 80 ? 90 : 80;
    settings->setBacklight_Brightness(old);
    QCOMPARE(start()->Backlight_Brightness(), old);

    CrashStates cuts({config.toStdString()});
    cuts.record([&] {
        PersistentSettings::getInstance()->setBacklight_Brightness(changed);
        cuts.answered();
    });
    const QStringList failures = cuts.judge([&](int answers) {
        PersistentSettings *again = start();
        const int value = again->Backlight_Brightness();
        if (again->brokenFileReplacedAtStart() || !(value == changed || (answers == 0 && value == old)))
            return QStringLiteral("the start reads %1%2").arg(value).arg(again->brokenFileReplacedAtStart() ? ", the file put aside as broken" : "");
        return QString();
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// The co-processor's block, cut at every file call of a change: the next load reads the old word
// or the new one (the new one once the change returned), never the defaults, and after two
// starts the folder holds the block alone.
void TestDurableWriters::coprocessorBlockIsOldOrNew()
{
    const QString folder = QFileInfo(CM33PersistentSettings::filePath()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const quint16 old = quint16(CM33PersistentSettings::defaultWord(0) + 11);
    const quint16 changed = quint16(old + 11);
    {
        CM33PersistentSettings block;
        block.setPersistentWord0(old);
    }
    QCOMPARE(CM33PersistentSettings().persistentWord0(), old);
    CrashStates cuts({folder.toStdString()});
    cuts.record([&] {
        CM33PersistentSettings block;
        block.setPersistentWord0(changed);
        cuts.answered();
    });
    const QStringList failures = cuts.judge([&](int answers) {
        // Two starts, each with its removal of what writes cut short left.
        QStringList wrong;
        for (int start = 0; start < 2; ++start) {
            managers::QtApplicationManager::removeStaleTemporariesAtStart();
            const quint16 word = CM33PersistentSettings().persistentWord0();
            if (!(word == changed || (answers == 0 && word == old)))
                wrong << QStringLiteral("start %1 reads %2").arg(start + 1).arg(word);
        }
        const auto there = filesIn(folder);
        if (there.size() != 1)
            wrong << QStringLiteral("the folder holds %1 after two starts").arg(namesOf(there));
        return wrong.join(QStringLiteral(", "));
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

void TestDurableWriters::replacedFileIsOldOrNew_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("fresh"); // no file of the name before
    const char *const writers[] = {"writeFile", "ReplacingFile"};
    for (int writer = 0; writer < 2; ++writer)
        for (const bool fresh : {false, true})
            QTest::addRow("%s, %s", writers[writer], fresh ? "a new file" : "over a file") << writer << fresh;
}

// The two ways the program replaces one file (FileUtils::writeFile: templates, the default
// template, the message log, the language list, the firmware update's carried file, the access
// point; ReplacingFile: the AUX library, the CSV export), cut at every file call: the old content
// or none, or the new, and the new once written; the temporary a cut leaves is of the form the
// start removes.
void TestDurableWriters::replacedFileIsOldOrNew()
{
    QFETCH(int, writer);
    QFETCH(bool, fresh);
    const QString folder = m_root->path("/mnt/mntuser/data/Templates");
    const QString path = folder + "/T.dwct";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = "old content";
    const QByteArray written = QByteArray("new content ").repeated(100);
    if (!fresh)
        QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/T.dwct", old));
    CrashStates cuts({folder.toStdString()});
    bool ok = false;
    cuts.record([&] {
        if (writer == 0) {
            ok = util::FileUtils::writeFile(path.toStdString(), reinterpret_cast<const uint8_t *>(written.constData()),
                                            size_t(written.size()));
        } else {
            util::ReplacingFile file;
            ok = file.open(path) && file.write(written.constData(), written.size()) && file.commit();
        }
        cuts.answered();
    });
    QVERIFY(ok);
    const QStringList failures = cuts.judge([&](int answers) {
        util::FileUtils::removeStaleTemporaries(folder.toStdString());
        const auto there = filesIn(folder);
        const QByteArray content = there.value("T.dwct");
        if (there.size() <= 1 && (content == written || (answers == 0 && there.size() == (fresh ? 0 : 1) && (fresh || content == old))))
            return QString();
        return QStringLiteral("%1, T.dwct of %2 bytes").arg(namesOf(there)).arg(content.size());
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// A line of the message log, cut at every file call: the log holds its older lines, and the new
// one once written.
void TestDurableWriters::messageLogKeepsItsLines()
{
    const QString log = PopUpManager::logFilePath();
    const QString folder = QFileInfo(log).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    PopUpManager *popUps = PopUpManager::getInstance();
    popUps->handleSaveMessagesToFile(QStringLiteral("E-01-001"));
    QVERIFY(m_root->readFile("/mnt/mntuser/MessageLog/MessageLog.txt").contains("E-01-001"));
    CrashStates cuts({folder.toStdString()});
    cuts.record([&] {
        popUps->handleSaveMessagesToFile(QStringLiteral("W-05-009"));
        cuts.answered();
    });
    const QStringList failures = cuts.judge([&](int answers) {
        util::FileUtils::removeStaleTemporaries(folder.toStdString(), [](const std::string &file) { return file == "MessageLog.txt"; });
        const auto there = filesIn(folder);
        const QByteArray text = there.value("MessageLog.txt");
        if (there.size() == 1 && text.contains("E-01-001") && (answers == 0 || text.contains("W-05-009")))
            return QString();
        return QStringLiteral("%1, the log of %2 bytes").arg(namesOf(there)).arg(text.size());
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// A folder made durably, and a file written into it and synced: every cut keeps the file once
// written, also where the folder did not exist; a failed sync of the parent takes the folder
// back.
void TestDurableWriters::folderMadeDurablyStaysWithItsFiles()
{
    const QString top = m_root->path("/media/usb0p0");
    const QString folder = top + "/Media";
    QVERIFY(QDir().mkpath(top));
    CrashStates cuts({top.toStdString(), folder.toStdString()});
    bool ok = false;
    const QByteArray bytes = "picture";
    cuts.record([&] {
        ok = util::FileUtils::makeFolderDurably(folder.toStdString())
             && util::FileUtils::writeFile((folder + "/P.png").toStdString(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                           size_t(bytes.size()));
        cuts.answered();
    });
    QVERIFY(ok);
    const QStringList failures = cuts.judge([&](int answers) {
        const auto there = filesIn(folder);
        return answers == 0 || there.value("P.png") == bytes ? QString() : namesOf(there);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));

    // The parent's sync fails twice: no folder is left that a cut could take with its files.
    QVERIFY(QDir(folder).removeRecursively());
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
        return call == util::FileCalls::Call::Fsync && QString::fromStdString(path) == top ? EIO : 0;
    });
    const auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    QVERIFY(!util::FileUtils::makeFolderDurably(folder.toStdString()));
    QCOMPARE(errno, EIO);
    QVERIFY(!QFileInfo::exists(folder));
}

void TestDurableWriters::firstMakerKeepsItsFreshFolder_data()
{
    QTest::addColumn<QString>("maker");
    for (const char *maker : {"settings store", "co-processor block", "message log", "data folders at the mount",
                              "internal save folder"})
        QTest::newRow(maker) << QString::fromLatin1(maker);
}

// Each writer that makes its folder first, on a device where the folder is not there yet, cut at
// every file call of the making and of an answered write into it (the folder's parent and the
// folder watched): after the answer every cut keeps what was written. A folder made without
// its sync into the parent is lost at a cut with everything synced inside it.
void TestDurableWriters::firstMakerKeepsItsFreshFolder()
{
    QFETCH(QString, maker);
    const QString partition = m_root->path("/mnt/mntuser");
    QVERIFY(QDir().mkpath(partition));
    QVERIFY(m_root->installData("PersistentSettings.json", "/opt/QOVII_Linux_App/bin/PersistentSettings.json"));
    std::vector<std::string> watched;
    const auto watch = [&watched](const QString &folder) { watched.push_back(folder.toStdString()); };
    std::function<void()> write;
    std::function<QString()> lost; // what a start after the answer does not find
    if (maker == "settings store") {
        watch(partition);
        watch(partition + "/config");
        const int changed = startSettings()->Backlight_Brightness() == 80 ? 90 : 80;
        QVERIFY(QDir(partition + "/config").removeRecursively());
        delete PersistentSettings::existingInstance();
        write = [this, changed] { startSettings()->setBacklight_Brightness(changed); };
        lost = [this, changed] {
            const int value = startSettings()->Backlight_Brightness();
            return value == changed ? QString() : QStringLiteral("the start reads %1").arg(value);
        };
    } else if (maker == "co-processor block") {
        const QString folder = QFileInfo(CM33PersistentSettings::filePath()).absolutePath();
        watch(QFileInfo(folder).absolutePath());
        watch(folder);
        const quint16 changed = quint16(CM33PersistentSettings::defaultWord(0) + 7);
        write = [changed] { CM33PersistentSettings().setPersistentWord0(changed); };
        lost = [changed] {
            const quint16 word = CM33PersistentSettings().persistentWord0();
            return word == changed ? QString() : QStringLiteral("the load reads %1").arg(word);
        };
    } else if (maker == "message log") {
        const QString folder = QFileInfo(PopUpManager::logFilePath()).absolutePath();
        watch(partition);
        watch(folder);
        write = [] { PopUpManager::getInstance()->handleSaveMessagesToFile(QStringLiteral("W-05-009")); };
        lost = [folder] {
            const QByteArray log = filesIn(folder).value("MessageLog.txt");
            return log.contains("W-05-009") ? QString() : QStringLiteral("the log of %1 bytes").arg(log.size());
        };
    } else {
        const bool atMount = maker == "data folders at the mount";
        const QString data = partition + "/data";
        if (!atMount)
            QVERIFY(QDir().mkpath(data));
        watch(atMount ? partition : data);
        if (atMount)
            watch(data);
        watch(data + "/Measurements");
        // The save reads the instrument's settings.
        startSettings();
        const auto recording = std::make_shared<QMap<QString, QByteArray>>();
        write = [atMount, data, recording] {
            if (atMount)
                managers::MountPartitionManager().readyMount(0, QProcess::NormalExit);
            const QString folder = atMount ? MeasurementNames::kInternalFolder : MeasurementNames::saveFolder(false, true);
            RecorderRig rig;
            if (saveRecording(rig.w, saveInfo("REC", folder)))
                *recording = filesIn(data + "/Measurements");
        };
        lost = [data, recording] {
            const auto there = filesIn(data + "/Measurements");
            return !recording->isEmpty() && there == *recording ? QString() : QStringLiteral("Measurements holds %1").arg(namesOf(there));
        };
    }
    for (const std::string &folder : watched)
        QVERIFY2(folder == watched.front() || !QFileInfo::exists(QString::fromStdString(folder)), folder.c_str());

    CrashStates cuts(watched);
    cuts.record([&] {
        write();
        cuts.answered();
    });
    QVERIFY2(lost().isEmpty(), qPrintable(lost()));
    const QStringList failures = cuts.judge([&](int answers) { return answers == 0 ? QString() : lost(); });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

QTEST_MAIN(TestDurableWriters)
#include "tst_durablewriters.moc"
