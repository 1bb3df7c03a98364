/*
 * Runs the persistent settings store against real files below a test root and checks both sides of
 * an operation: keys, bytes and modes on disk, and the values and signals the program sees. A
 * typical test lays out the root, takes a store from freshStore(), starts it with init() or
 * load(), changes something and reads the file back. init() is the full start, which copies the
 * factory file if needed, stamps the firmware version and fills the device information; load()
 * leaves the file as it was written. The root must be laid out before init(), because the files
 * found there decide which way the start goes.
 */
#include "SettingsFixture.h"

#include "Util/Common/FirmwareVersion.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace settingsfixture;

namespace {

const QString kFirmware = QString::fromLatin1(FIRMWARE_VERSION);

// Reads from the source tree instead of the test root, so a test can compare an installed copy
// with what is shipped. A file that cannot be opened gives an empty array.
QByteArray shippedFactoryFile()
{
    QFile file(QStringLiteral(QOVII_SOURCE_DIR "/data/PersistentSettings.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the nine permission bits; the mask drops the file type, so a regular file with st_mode
// 0100600 gives 0600. A failed stat gives -1, which equals no real mode and so fails a comparison
// with 0600.
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Hidden files are listed too, so a leftover temporary file shows up even if its name starts with
// a dot. Sorting by name keeps the result stable for comparison.
QStringList configFolder(const TestDeviceRoot &root)
{
    return QDir(root.path("/mnt/mntuser/config")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestPersistentSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and before each data row of a data-driven one,
    // so cached values do not carry over from one case to the next.
    void init() { freshStore(); }
    void cleanupTestCase() { freshStore(); }

    void firstStartCopiesFactoryFile();
    void olderFirmwareVersionIsReplaced();
    void fileWithoutDeviceInfo();
    void missingIdentityKeysShowLabels();
    void withoutFactoryFileTheStoreStartsEmpty();
    void withoutUserPartitionNothingIsWrittenOrAnnounced();
    void brokenWorkingFileIsKeptAside();
    void brokenWorkingFileWithoutFactoryCopy();
    void fileBrokenWhileRunningIsKeptAsideAtNextWrite();
    void failedWriteKeepsFileAndAnnouncesNothing();
    void filesHoldingThePassPhraseAreOwnerOnly();
    void nothingIsLogged();
    void idleTimeOptionWritesOnlyChanges();
    void activeConditioningParam_data();
    void activeConditioningParam();
    void genericFileOperations();
    void defaultDocument();
    void killedWhileWritingLeavesAParseableFile();
};

void TestPersistentSettings::firstStartCopiesFactoryFile()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    const QByteArray factory = root.readFile(kFactory);
    QCOMPARE(factory, shippedFactoryFile());

    PersistentSettings *store = freshStore();
    // The spy has to be attached before init(), because the firmware version is announced during
    // the start and an earlier signal would be missed.
    QSignalSpy fwChanged(store, &PersistentSettings::DeviceInfo_FwVersionChanged);
    store->init();

    QVERIFY(QFileInfo::exists(root.path(kWorking)));
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(top.value("DeviceInfo").toObject().value("Fw Version").toString(), kFirmware);
    // The version is stamped into the working copy, so the factory file must stay usable as the
    // untouched source for a later recovery.
    QCOMPARE(root.readFile(kFactory), factory); // byte for byte
    QCOMPARE(fwChanged.count(), 1);
    QCOMPARE(store->DeviceInfo_FwVersion(), kFirmware);

    // The identity of the factory file reached the device information.
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    QJsonObject factoryTop;
    QVERIFY(parseObject(factory, &factoryTop));
    const QJsonObject identity = factoryTop.value("DeviceInfo").toObject();
    // Without this check the compare below could pass with two empty texts and prove nothing about
    // the transfer.
    QVERIFY(!identity.value("Product Name").toString().isEmpty());
    QCOMPARE(info->DeviceInformation_ProductName(), identity.value("Product Name").toString());
    QCOMPARE(info->DeviceInformation_Serial(), identity.value("Serial").toString());
    QCOMPARE(info->DeviceInformation_FwVersion(), kFirmware);
    // Everything else came over unchanged.
    for (auto group = factoryTop.begin(); group != factoryTop.end(); ++group) {
        // toObject() gives an empty object for a value that is not one, so the inner loop compares
        // grouped keys and skips plain top-level values.
        const QJsonObject keys = group.value().toObject();
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            if (group.key() == "DeviceInfo" && key.key() == "Fw Version")
                continue;
            QCOMPARE(top.value(group.key()).toObject().value(key.key()), key.value());
        }
    }
    // No temporary file is left behind.
    QCOMPARE(configFolder(root), QStringList { "PersistentSettings.json" });
}

void TestPersistentSettings::olderFirmwareVersionIsReplaced()
{
    TestDeviceRoot root;
    // There is a working file but no factory file. The start must change the version key in place
    // and leave its neighbour Serial alone, and it announces the version once.
    root.writeFile(kWorking, R"({"DeviceInfo": {"Fw Version": "24.01.00", "Serial": "S-1"}})");
    PersistentSettings *store = freshStore();
    QSignalSpy fwChanged(store, &PersistentSettings::DeviceInfo_FwVersionChanged);
    store->init();
    QCOMPARE(store->readValueFromFile("DeviceInfo", "Fw Version"), kFirmware);
    QCOMPARE(DeviceInformationHandle::getInstance()->DeviceInformation_FwVersion(), kFirmware);
    QCOMPARE(DeviceInformationHandle::getInstance()->DeviceInformation_Serial(), QString("S-1"));
    QCOMPARE(fwChanged.count(), 1);
}

// A missing DeviceInfo group is a different case from a group with missing keys. Here the identity
// texts stay empty, whereas missingIdentityKeysShowLabels() expects label texts once the group
// exists. The start still adds the group, holding the firmware version and nothing else.
void TestPersistentSettings::fileWithoutDeviceInfo()
{
    TestDeviceRoot root;
    root.writeFile(kWorking, R"({"Backlight": {"Backlight Dimming": "2"}})");
    PersistentSettings *store = freshStore();
    store->init();
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    QCOMPARE(info->DeviceInformation_ProductName(), QString());
    QCOMPARE(info->DeviceInformation_FwVersion(), kFirmware);
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(top.value("DeviceInfo").toObject(), QJsonObject({ { "Fw Version", kFirmware } }));
    QCOMPARE(store->Backlight_Dimming(), 2);
}

void TestPersistentSettings::missingIdentityKeysShowLabels()
{
    TestDeviceRoot root;
    // Three cases in one group: Serial is text and is taken as it is, FCC is a JSON number and
    // must arrive as the text "5", and the absent keys are shown as their labels.
    root.writeFile(kWorking, R"({"DeviceInfo": {"Serial": "A1", "FCC": 5}})");
    freshStore()->init();
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    QCOMPARE(info->DeviceInformation_Serial(), QString("A1"));
    QCOMPARE(info->DeviceInformation_FCC(), QString("5"));
    QCOMPARE(info->DeviceInformation_HwVersion(), QString("HW Version"));
    QCOMPARE(info->DeviceInformation_CalibrationDate(), QString("CalibrationDate"));
    QCOMPARE(info->DeviceInformation_OrderDesignation(), QString("Order Designation"));
    QCOMPARE(info->DeviceInformation_OrderDesignation_AditionalText(),
        QString("OrderDesignation_AditionalText"));
    QCOMPARE(info->DeviceInformation_ProductName(), QString("Product Name"));
}

// A fresh device root without the factory file: the store starts from an empty document and
// keeps what the user changes.
void TestPersistentSettings::withoutFactoryFileTheStoreStartsEmpty()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    PersistentSettings *store = freshStore();
    store->init();
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    // The whole document is compared, so the start must not write fallback values into the file. A
    // fallback such as the 600 below lives in the store until a setter puts the key on disk.
    QCOMPARE(top, QJsonObject({ { "DeviceInfo", QJsonObject({ { "Fw Version", kFirmware } }) } }));
    QCOMPARE(modeOf(root.path(kWorking)), 0600);
    QCOMPARE(store->IdleTimePowerOff_Time(), 600); // fallbacks
    QVERIFY(!store->brokenFileReplacedAtStart());

    store->setIdleTimePowerOff_Time(30);
    store->setDeviceInfo_Serial("X-9");
    // A new store has to get both values from the file, which shows that the setters wrote them
    // through and did not just change the cache.
    freshStore()->init();
    QCOMPARE(PersistentSettings::getInstance()->IdleTimePowerOff_Time(), 30);
    QCOMPARE(PersistentSettings::getInstance()->DeviceInfo_Serial(), QString("X-9"));
}

void TestPersistentSettings::withoutUserPartitionNothingIsWrittenOrAnnounced()
{
    TestDeviceRoot root;
    PersistentSettings *store = freshStore();
    store->init(); // no folder for the working file, no factory file
    QVERIFY(!QFileInfo::exists(root.path(kWorking)));
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    // Even the firmware version is not published here, because it could not be stored. The rule is
    // to write first and publish afterwards.
    QCOMPARE(info->DeviceInformation_FwVersion(), QString());

    QSignalSpy serialChanged(store, &PersistentSettings::DeviceInfo_SerialChanged);
    QSignalSpy timeChanged(store, &PersistentSettings::idleTimePowerOffTimeChanged);
    QSignalSpy conditioning(store, &PersistentSettings::activeConditioningParamChanged);
    store->setDeviceInfo_Serial("X-9");
    store->setIdleTimePowerOff_Time(30);
    // These two calls report the failed write through their return value. The void setters above
    // cannot, so for them the missing signal and the unchanged getter are the evidence.
    QVERIFY(!store->setActiveConditioningParam(0, 0, 1));
    QVERIFY(!store->setValue("Backlight", "Backlight Dimming", "1"));
    QCOMPARE(serialChanged.count(), 0);
    QCOMPARE(timeChanged.count(), 0);
    QCOMPARE(conditioning.count(), 0);
    QCOMPARE(info->DeviceInformation_Serial(), QString());
    // The cache must not run ahead of the disk: after the failed attempt to set 30, the getter
    // still gives the fallback 600.
    QCOMPARE(store->IdleTimePowerOff_Time(), 600);
    QVERIFY(!QFileInfo::exists(root.path(kWorking)));
}

void TestPersistentSettings::brokenWorkingFileIsKeptAside()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    root.writeFile(kWorking, "{");

    // As loaded, the torn file gives every fallback.
    PersistentSettings *store = freshStore();
    // load() alone is used first to see how the getters behave on a torn file. Going straight to
    // init() would repair the file and hide the fallbacks.
    store->load();
    for (const KeyRow &row : keyRows())
        QVERIFY2(row.get(store) == row.fallback, row.key);

    // A new store is needed because the one above has already loaded the torn file, and the
    // recovery under test belongs to the start.
    store = freshStore();
    store->init();
    QVERIFY(store->brokenFileReplacedAtStart());
    QCOMPARE(root.readFile(kWorking + ".broken"), QByteArray("{"));
    // The broken copy can still hold the pass phrase, so it needs the same owner-only mode as the
    // working file.
    QCOMPARE(modeOf(root.path(kWorking + ".broken")), 0600);

    // The store continues from the factory copy.
    QJsonObject factory;
    QVERIFY(parseObject(root.readFile(kFactory), &factory));
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(top.value("Backlight"), factory.value("Backlight"));
    QCOMPARE(top.value("DeviceInfo").toObject().value("Fw Version").toString(), kFirmware);
    const QJsonObject identity = factory.value("DeviceInfo").toObject();
    QCOMPARE(store->DeviceInfo_ProductName(), identity.value("Product Name").toString());
    QCOMPARE(DeviceInformationHandle::getInstance()->DeviceInformation_Serial(),
        identity.value("Serial").toString());
    QCOMPARE(store->ADC_ODUParam1(), QString("1073741824"));

    // A second torn file does not replace the first one kept aside.
    root.writeFile(kWorking, "");
    // A file of zero bytes counts as torn too. The name .broken is already taken, so this one
    // moves to .broken.1 and the earlier "{" survives.
    freshStore()->init();
    QCOMPARE(root.readFile(kWorking + ".broken"), QByteArray("{"));
    QVERIFY(QFileInfo::exists(root.path(kWorking + ".broken.1")));
}

void TestPersistentSettings::brokenWorkingFileWithoutFactoryCopy()
{
    TestDeviceRoot root;
    // This is valid JSON, but its top level is an array. The store needs an object there, so the
    // file is treated like a torn one.
    root.writeFile(kWorking, "[1, 2]");
    PersistentSettings *store = freshStore();
    store->init();
    QCOMPARE(root.readFile(kWorking + ".broken"), QByteArray("[1, 2]"));
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    // With no factory copy to continue from, recovery ends in the same small document as a first
    // start without a factory file.
    QCOMPARE(top, QJsonObject({ { "DeviceInfo", QJsonObject({ { "Fw Version", kFirmware } }) } }));
    // Still writable.
    store->setBacklight_Dimming(1);
    QCOMPARE(store->Backlight_Dimming(), 1);
}

void TestPersistentSettings::fileBrokenWhileRunningIsKeptAsideAtNextWrite()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    PersistentSettings *store = freshStore();
    store->init();
    store->setDataLogger_FileName("MINE");

    root.writeFile(kWorking, "{\"DeviceInfo\": {\"Serial\": \"1");
    // No init() runs between the damage and this call, so the setter itself has to notice the torn
    // file, move it aside and rebuild the document before it adds the new value.
    store->setBacklight_Dimming(2);
    QCOMPARE(root.readFile(kWorking + ".broken"), QByteArray("{\"DeviceInfo\": {\"Serial\": \"1"));
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(store->Backlight_Dimming(), 2);
    // The rebuilt document must serve more than the key just written: the channel and the product
    // name have to be readable again through the getters.
    QCOMPARE(store->WLAN_Channel(), QString("6"));
    QCOMPARE(store->DeviceInfo_ProductName(), QString("QOV")); // from the factory copy
}

void TestPersistentSettings::failedWriteKeepsFileAndAnnouncesNothing()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    PersistentSettings *store = freshStore();
    store->init();
    const QByteArray before = root.readFile(kWorking);
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
    const QString serial = info->DeviceInformation_Serial();

    QSignalSpy serialChanged(store, &PersistentSettings::DeviceInfo_SerialChanged);
    QSignalSpy backlight(store, &PersistentSettings::backlightEnabled);
    QSignalSpy option(store, &PersistentSettings::idleTimePowerOffOptionChanged);
    QSignalSpy conditioning(store, &PersistentSettings::activeConditioningParamChanged);
    QSignalSpy infoSerial(info, &DeviceInformationHandle::DeviceInformation_SerialChanged);

    // Running as root, permissions do not stop a write; a file size limit does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved = {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered, so the old value can be set again without special rights.
    // From here on, a write beyond byte 64 of a file fails.
    tiny.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The results are kept in variables and checked later. QVERIFY returns from the function on
    // failure, which would leave the tiny limit active for the whole process and the tests that
    // follow.
    const bool valueWritten = store->setValue("Backlight", "Backlight Dimming", "1");
    store->setDeviceInfo_Serial("NEW");
    store->setBacklight_Enabled(false);
    store->setIdleTimePowerOff_Option(true);
    const bool paramWritten = store->setActiveConditioningParam(1, 0, 77);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!valueWritten);
    QVERIFY(!paramWritten);
    // The old content must survive byte for byte, so a write may not truncate or overwrite the
    // working file before the new content is complete.
    QCOMPARE(root.readFile(kWorking), before);
    QCOMPARE(serialChanged.count(), 0);
    QCOMPARE(backlight.count(), 0);
    QCOMPARE(option.count(), 0);
    QCOMPARE(conditioning.count(), 0);
    QCOMPARE(infoSerial.count(), 0);
    // The device information mirrors the serial number, so it has to keep the old text as well as
    // stay silent.
    QCOMPARE(info->DeviceInformation_Serial(), serial);
    QCOMPARE(store->Backlight_Enabled(), true);
    // The failed attempts must also clean up after themselves, or a full partition would lose more
    // room with each try.
    QCOMPARE(configFolder(root), QStringList { "PersistentSettings.json" });

    // Once space is back, the same write goes through.
    QVERIFY(store->setValue("Backlight", "Backlight Dimming", "1"));
}

void TestPersistentSettings::filesHoldingThePassPhraseAreOwnerOnly()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    ::chmod(QFile::encodeName(root.path(kFactory)).constData(), 0644);
    // With the mask at zero the system takes no permission bits away from new files. The 0600
    // below must therefore come from the store itself, and not from the mask or from the 0644 of
    // the factory file.
    const mode_t oldMask = ::umask(0);
    PersistentSettings *store = freshStore();
    store->init();
    QCOMPARE(modeOf(root.path(kWorking)), 0600);
    // A changed setting rewrites the file, and the replacement needs the strict mode just as the
    // first copy did.
    store->setWLAN_Password("s3cret pass");
    ::umask(oldMask);
    QCOMPARE(modeOf(root.path(kWorking)), 0600);
    QCOMPARE(store->WLAN_Password(), QString("s3cret pass"));

    // A file left readable by an older program is tightened at start.
    ::chmod(QFile::encodeName(root.path(kWorking)).constData(), 0644);
    freshStore()->init();
    QCOMPARE(modeOf(root.path(kWorking)), 0600);
}

namespace {
// qInstallMessageHandler() takes a plain function pointer, so the handler cannot capture anything
// and the count has to live outside the test.
int g_messages = 0;
void countMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_messages;
}
} // namespace

void TestPersistentSettings::nothingIsLogged()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    g_messages = 0;
    // Counts what goes through Qt's message handler. The previous handler is put back before the
    // compare, so that Qt messages from then on take their normal way again.
    const QtMessageHandler previous = qInstallMessageHandler(countMessages);
    PersistentSettings *store = freshStore();
    store->init();
    store->setWLAN_Password("pass phrase");
    root.writeFile(kWorking, "{");
    // The file is torn at this point, so this call takes the recovery path. It handles the pass
    // phrase as well and has to be just as quiet as a normal write.
    store->setWLAN_Password("pass phrase 2");
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, 0);
}

void TestPersistentSettings::idleTimeOptionWritesOnlyChanges()
{
    TestDeviceRoot root;
    root.writeFile(kWorking, R"({"IdleTimePowerOff": {"IdleTimePowerOff_Option": "1"}})");
    PersistentSettings *store = freshStore();
    store->load();
    QSignalSpy spy(store, &PersistentSettings::idleTimePowerOffOptionChanged);
    const QByteArray before = root.readFile(kWorking);
    // The stored "1" already means true, so the setter must neither signal nor touch the file.
    store->setIdleTimePowerOff_Option(true);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(root.readFile(kWorking), before);

    store->setIdleTimePowerOff_Option(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(store->readValueFromFile("IdleTimePowerOff", "IdleTimePowerOff_Option"), QString("0"));

    // The quiet setter updates the value without the signal, so the count stays at the 1 reached
    // above.
    store->setIdleTimePowerOff_OptionQuiet(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(store->IdleTimePowerOff_Option(), true);

    // Key missing: written even when the value equals the fallback.
    root.writeFile(kWorking, "{}");
    store->load();
    store->setIdleTimePowerOff_Option(false);
    // Two in total: one for the change to false further up and one for this first write of the
    // key. The quiet setter and the repeated true added none.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(store->readValueFromFile("IdleTimePowerOff", "IdleTimePowerOff_Option"), QString("0"));
}

// The channel type picks the key family, and the index picks one of three parameters: 0 the first,
// 1 the second, anything else the third, including 7 and -1. ODU keys count from 0 and the others
// from 1, so index 1 gives ODUParam1 for type 0 but FREMD2_U_Param2 for type 2.
void TestPersistentSettings::activeConditioningParam_data()
{
    QTest::addColumn<int>("channelType");
    QTest::addColumn<int>("paramIndex");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("key"); // empty: nothing written
    QTest::newRow("ODU 0") << 0 << 0 << -3 << "ODUParam0";
    QTest::newRow("ODU 1") << 0 << 1 << 1073741824 << "ODUParam1";
    QTest::newRow("ODU other index") << 0 << 7 << 12 << "ODUParam2";
    QTest::newRow("FREMD1_U") << 1 << 0 << 5 << "FREMD1_U_Param1";
    QTest::newRow("FREMD2_U") << 2 << 1 << 6 << "FREMD2_U_Param2";
    QTest::newRow("FREMD1_I") << 3 << 2 << 7 << "FREMD1_I_Param3";
    QTest::newRow("FREMD2_I negative index") << 4 << -1 << 8 << "FREMD2_I_Param3";
    QTest::newRow("unknown family") << 5 << 0 << 1 << "";
    QTest::newRow("negative family") << -1 << 0 << 1 << "";
}

void TestPersistentSettings::activeConditioningParam()
{
    QFETCH(int, channelType);
    QFETCH(int, paramIndex);
    QFETCH(int, value);
    QFETCH(QString, key);
    TestDeviceRoot root;
    root.writeFile(kWorking, "{}");
    PersistentSettings *store = freshStore();
    store->load();
    QSignalSpy spy(store, &PersistentSettings::activeConditioningParamChanged);
    // An unknown family still returns true and still signals, although nothing is stored. False is
    // what a failed write gives, as the test without a user partition shows.
    QVERIFY(store->setActiveConditioningParam(channelType, paramIndex, value));
    QCOMPARE(spy.count(), 1);
    // The signal carries the arguments as passed, not the key they map to: index 7 is reported as
    // 7 even though it is stored under ODUParam2.
    QCOMPARE(spy.at(0), (QVariantList { channelType, paramIndex, value }));
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    if (key.isEmpty()) {
        QCOMPARE(root.readFile(kWorking), QByteArray("{}"));
    } else {
        // Comparing the whole group proves that no second key was written. Numbers are stored as
        // text, so -3 ends up as "-3".
        QCOMPARE(top.value("ADCActiveConditioning").toObject(),
            QJsonObject({ { key, QString::number(value) } }));
        QCOMPARE(keyRow("ADCActiveConditioning", key.toLatin1().constData()).get(store),
            QVariant(QString::number(value)));
    }
}

void TestPersistentSettings::genericFileOperations()
{
    TestDeviceRoot root;
    root.writeFile(kWorking, R"({"Top": "t", "Num": 4, "G": {"k": "v", "n": 1}})");
    PersistentSettings *store = freshStore();
    // Neither init() nor load() has run on this store, so these readers must go to the file and
    // not to the cache.
    QCOMPARE(store->readValueFromFile("G", "k"), QString("v"));
    QCOMPARE(store->readValueFromFile("G", "n"), QString()); // not a string
    QCOMPARE(store->readValueFromFile("G", "missing"), QString());
    QCOMPARE(store->readTopLevelValueFromFile("Top"), QString("t"));
    QCOMPARE(store->readTopLevelValueFromFile("G"), QString());
    QCOMPARE(store->readTopLevelValueFromFile("Num"), QString());

    QVERIFY(store->setTopLevelValue("Top", "u"));
    QCOMPARE(store->readTopLevelValueFromFile("Top"), QString("u"));
    QVERIFY(store->setValue("G", "k", "w"));
    QCOMPARE(store->readValueFromFile("G", "k"), QString("w"));
    // setValue alone does not touch the cache.
    QVERIFY(store->setValue("Backlight", "Backlight Dimming", "1"));
    // The store has not loaded anything yet, so the getter still gives its initial 4 while the
    // file already says "1". Code that uses setValue() has to call load() before the getters
    // follow.
    QCOMPARE(store->Backlight_Dimming(), 4);
    store->load();
    QCOMPARE(store->Backlight_Dimming(), 1);

    // Copying the factory file never replaces a working file.
    mountUserPartition(root);
    // False covers two different cases here, no source file and a target that already exists. The
    // caller cannot tell them apart from the result.
    QVERIFY(!store->copyDefaultSettingsFile()); // no factory file
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    QVERIFY(!store->copyDefaultSettingsFile()); // working file present
    QCOMPARE(store->readValueFromFile("G", "k"), QString("w"));
    QFile::remove(root.path(kWorking));
    QVERIFY(store->copyDefaultSettingsFile());
    // The copy is exact, byte for byte. The firmware version is stamped later by init(), not by
    // this call.
    QCOMPARE(root.readFile(kWorking), root.readFile(kFactory));
}

void TestPersistentSettings::defaultDocument()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QDir().mkpath(root.path("/mnt/mntuser/config"));
    PersistentSettings *store = freshStore();
    // The argument is a file name inside the config folder, and the call also switches this store
    // to that file. The setter and reader further down therefore work on Other.json.
    store->writeDefaultSettingsFile("Other.json");
    const QString path = "/mnt/mntuser/config/Other.json";
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(path), &top));
    QCOMPARE(top.value("DeviceInfo").toObject().value("Tester").toString(), QString("Ruvo"));
    // Comparing JSON values checks the type too: Available must be a real boolean, and neither the
    // text "false" nor a missing key would pass.
    QCOMPARE(top.value("WLAN").toObject().value("Available"), QJsonValue(false));
    QCOMPARE(top.value("WLAN").toObject().value("Password"), QJsonValue(QString()));
    QCOMPARE(modeOf(root.path(path)), 0600);
    // The shipped factory file holds every identity key of the default document.
    QJsonObject shipped;
    QVERIFY(parseObject(shippedFactoryFile(), &shipped));
    const QJsonObject shippedInfo = shipped.value("DeviceInfo").toObject();
    const QJsonObject defaultInfo = top.value("DeviceInfo").toObject();
    // The check goes one way: the shipped file may hold more identity keys than the default
    // document, but not fewer.
    for (auto it = defaultInfo.begin(); it != defaultInfo.end(); ++it)
        QVERIFY2(shippedInfo.contains(it.key()), qPrintable(it.key()));
    // The store now works on that file, and never overwrites it.
    store->setBacklight_Dimming(3);
    // A second call with the same name must leave the existing file alone. If it wrote the
    // defaults again, the 3 set just above would be lost.
    store->writeDefaultSettingsFile("Other.json");
    QCOMPARE(store->readValueFromFile("Backlight", "Backlight Dimming"), QString("3"));
    QVERIFY(!QFileInfo::exists(root.path(kWorking)));
}

// A power cut or a crash in the middle of a write must leave either the old or the new file.
void TestPersistentSettings::killedWhileWritingLeavesAParseableFile()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    freshStore()->init();

    // The delay before the kill grows from 3 ms in round 0 to 30.5 ms in round 11 (3000 + 11 *
    // 2500 microseconds), so the rounds interrupt the writer at different moments.
    for (int round = 0; round < 12; ++round) {
        // The child starts with a copy of the parent's memory, including the store that init() has
        // already prepared, so it can write at once.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            PersistentSettings *store = PersistentSettings::getInstance();
            // The loop has no exit, so the child cannot fall through into the checks below or into
            // the test framework. SIGKILL from the parent is what ends it.
            for (int i = 0;; ++i) {
                store->setDataLogger_FileName(QString("REC_%1").arg(i));
                // The name length runs from 0 to 49 characters and starts over, so successive
                // files differ in size and a mix of old and new content would hardly parse.
                store->setWLAN_SSID(QString(i % 50, QLatin1Char('x')));
            }
        }
        ::usleep(useconds_t(3000 + round * 2500));
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        // Waiting for the child makes sure that no writer is still active when the file is read,
        // and it leaves no zombie process behind.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        QJsonObject top;
        QVERIFY2(parseObject(root.readFile(kWorking), &top), qPrintable(QString::number(round)));
        QCOMPARE(top.value("DeviceInfo").toObject().value("Fw Version").toString(), kFirmware);
        // The prefix shows that writes from a child really reached the file, so the parse above is
        // not just reading the result of the first init().
        QVERIFY(top.value("Data Logger Settings")
                    .toObject()
                    .value("File Name")
                    .toString()
                    .startsWith("REC_"));
    }
    // A later child that met a torn file would have moved it aside at its next write, so a .broken
    // file would betray damage that the checks between the rounds had missed.
    QVERIFY(!QFileInfo::exists(root.path(kWorking + ".broken")));
    // The next start clears what the killed writers left behind.
    PersistentSettings *store = freshStore();
    // SIGKILL gives a process no chance to clean up, so temporary files can remain in the folder
    // until a start removes them.
    store->init();
    QCOMPARE(configFolder(root), QStringList { "PersistentSettings.json" });
    QVERIFY(store->DataLogger_FileName().startsWith("REC_"));
}

QTEST_GUILESS_MAIN(TestPersistentSettings)
#include "tst_PersistentSettings.moc"
