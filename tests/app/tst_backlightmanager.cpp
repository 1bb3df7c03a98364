/*
 * Drives the backlight manager through brightness options, dimming, touches and a dark display,
 * and checks what leaves it on three ways: the frames sent, the level in the co-processor's data
 * and the dimming option in the settings file. Each test row gets its own device root with factory
 * settings, since these values outlive the manager and set its next start. Frames need the link
 * opened first through openAMPCommunicationStatus(). The tests call the time-out slot directly
 * instead of waiting for the timer.
 */
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"
#include "app/BacklightManager.h"
#include "device/CM33PersistentSettings.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using managers::BacklightManager;
using managers::PersistentSettings;

// Brightness options, dimming, the dark display, the level kept in the co-processor's data and
// the settings written on the way.
class TestBacklightManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each data row, not just once per function, so rows
    // cannot see each other's stored values.
    void init();
    void cleanup();

    void startFromStoredValues_data();
    void startFromStoredValues();
    void brightnessFrames_data();
    void brightnessFrames();
    void nothingSentWhileTheLinkIsDown();
    void dimmingAndTouch();
    void dimmedPowerOffStartsAtZeroPercent();
    void displayOffStaysDark();
    void dimmingOffNeverRuns();
    void touchesLeaveTheSettingsFileAlone();
    void unknownDimmingOptionIgnored();

private:
    // Holds the file tree of the current row; path() turns a device path such as kSettingsFile
    // into one that stat() can open.
    std::unique_ptr<TestDeviceRoot> m_root;
};

namespace {

const QString kSettingsFile = QStringLiteral("/mnt/mntuser/config/PersistentSettings.json");

// The co-processor's data and the backlight under one parent, as the application object holds
// them; the frames sent are kept as the percent they carry.
struct Backlight
{
    // A word8 of -1 leaves the level that the data file holds, which is how a restart is imitated.
    // Other values are stored before the manager is created, because it takes its starting option
    // from there.
    explicit Backlight(int word8 = -1)
    {
        data = new CM33PersistentSettings(&parent);
        if (word8 >= 0)
            data->setPersistentWord8(quint16(word8));
        manager = new BacklightManager(&parent);
        // The sink captures this, so the struct has to stay where it was built; its QObject member
        // already rules out copying.
        manager->setFrameSink([this](int id, const QByteArray &payload) {
            if (id != BacklightManager::kBacklightMethodId || payload.size() != 2) {
                // A frame with another id or size is recorded as -1, which no expected list
                // contains, so it fails the comparison instead of getting lost.
                frames << -1;
                return;
            }
            // The percent travels low byte first: 75 arrives as 0x4B, 0x00. The quint8 casts keep
            // a byte of 0x80 or more from being sign-extended.
            frames << (quint8(payload[0]) | (quint8(payload[1]) << 8));
        });
    }

    QObject parent;
    CM33PersistentSettings *data = nullptr;
    BacklightManager *manager = nullptr;
    QList<int> frames;
};

// Serves as a write detector: saving the settings replaces the file, and the new file has another
// inode, even when the content would be the same. It returns 0 if the file cannot be read, so a
// test that relies on it should first check for a non-zero value.
ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

void TestBacklightManager::init()
{
    m_root = settingsfixture::rootWithFactorySettings();
    QVERIFY(m_root);
}

void TestBacklightManager::cleanup()
{
    settingsfixture::freshStore();
    m_root.reset();
}

// Only the levels 10, 25, 50 and 75 map back to options 0 to 3; another level, such as 30, starts
// as 100%. Dimming options 0 to 3 stand for 1, 10, 30 and 60 minutes, 4 is off, and an unknown
// stored value shows as off.
void TestBacklightManager::startFromStoredValues_data()
{
    QTest::addColumn<int>("word8"); // -1: the file's defaults
    QTest::addColumn<int>("storedDimming");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dimmingOption");
    QTest::addColumn<QString>("dimmingText");
    QTest::addColumn<int>("timerMs"); // 0: not running
    QTest::newRow("new device") << -1 << 4 << 4 << "100%" << 4 << "Aus" << 0;
    QTest::newRow("10 percent") << 10 << 0 << 0 << "0%" << 0 << "1 min" << 60000;
    QTest::newRow("25 percent") << 25 << 1 << 1 << "25%" << 1 << "10 min" << 600000;
    QTest::newRow("50 percent") << 50 << 2 << 2 << "50%" << 2 << "30 min" << 1800000;
    QTest::newRow("75 percent") << 75 << 3 << 3 << "75%" << 3 << "60 min" << 3600000;
    QTest::newRow("30 percent is full") << 30 << 4 << 4 << "100%" << 4 << "Aus" << 0;
    QTest::newRow("unknown dimming shows off") << 100 << 9 << 4 << "100%" << 4 << "Aus" << 0;
}

void TestBacklightManager::startFromStoredValues()
{
    QFETCH(int, word8);
    QFETCH(int, storedDimming);
    QFETCH(int, option);
    QFETCH(QString, text);
    QFETCH(int, dimmingOption);
    QFETCH(QString, dimmingText);
    QFETCH(int, timerMs);
    // The dimming option must be in the store before the manager is built, and the inode is taken
    // after this write so that only later writes count as a change.
    PersistentSettings::getInstance()->setBacklight_Dimming(storedDimming);
    const ino_t settingsBefore = inode(m_root->path(kSettingsFile));
    Backlight b(word8);
    const QByteArray dataBefore = m_root->readFile(QStringLiteral("/cm33_fw/cm33_persistent_data.bin"));
    QCOMPARE(b.manager->backlightBrightnessOption(), option);
    QCOMPARE(b.manager->brightnessString(), text);
    QCOMPARE(b.manager->dimmingIntervalOption(), dimmingOption);
    QCOMPARE(b.manager->displayDimmingString(), dimmingText);
    QCOMPARE(b.manager->dimmingTimerActive(), timerMs != 0);
    if (timerMs)
        QCOMPARE(b.manager->dimmingIntervalMs(), timerMs);
    // Construction sends and stores nothing.
    QCOMPARE(b.frames, QList<int>{});
    QCOMPARE(inode(m_root->path(kSettingsFile)), settingsBefore);
    // For the row with 9 the manager shows option 4, but the unknown value in the store is left as
    // it is and not corrected.
    QCOMPARE(PersistentSettings::getInstance()->Backlight_Dimming(), storedDimming);
    QCOMPARE(m_root->readFile(QStringLiteral("/cm33_fw/cm33_persistent_data.bin")), dataBefore);
}

// Option 0 reads 0% but sends 10, so the screen stays visible. An option outside the list is kept
// as given and treated as full. With the backlight disabled the frame carries 10 whatever the
// option, while the text still follows the option.
void TestBacklightManager::brightnessFrames_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("0% lights at 10") << true << 0 << 10 << "0%";
    QTest::newRow("25%") << true << 1 << 25 << "25%";
    QTest::newRow("50%") << true << 2 << 50 << "50%";
    QTest::newRow("75%") << true << 3 << 75 << "75%";
    QTest::newRow("100%") << true << 4 << 100 << "100%";
    QTest::newRow("other option counts as 100%") << true << 7 << 100 << "100%";
    QTest::newRow("disabled sends 10") << false << 3 << 10 << "75%";
}

void TestBacklightManager::brightnessFrames()
{
    QFETCH(bool, enabled);
    QFETCH(int, option);
    QFETCH(int, percent);
    QFETCH(QString, text);
    // Starting at 50 means option 2, and no row but the 50% one asks for that option again.
    Backlight b(50);
    b.manager->openAMPCommunicationStatus(true);
    b.manager->handleBacklightEnabled(enabled);
    // Opening the link and enabling the backlight may send frames of their own; only those of the
    // option change are to be counted.
    b.frames.clear();
    QSignalSpy optionChanged(b.manager, &BacklightManager::backlightBrightnessOptionChanged);
    QSignalSpy textChanged(b.manager, &BacklightManager::brightnessStringChanged);
    // Goes through the Qt property, the way a binding writes it, instead of calling the setter.
    b.manager->setProperty("backlightBrightnessOption", option);
    QCOMPARE(b.frames, QList<int>{percent});
    QCOMPARE(int(b.data->persistentWord8()), percent);
    QCOMPARE(b.manager->backlightBrightnessOption(), option);
    QCOMPARE(b.manager->brightnessString(), text);
    QCOMPARE(optionChanged.count(), 1);
    QCOMPARE(textChanged.count(), 1);
    // Below the lowest level nothing goes darker than 10 %.
    b.frames.clear();
    // The argument is a fraction, so 0.02 means 2 %, raised to 0.1. A frame is expected even in
    // the rows that already stand at 10: an explicit brightness is sent again without a change.
    b.manager->handleBacklightBrightness(0.02);
    QCOMPARE(b.manager->brightness(), 0.1);
    QCOMPARE(b.frames, QList<int>{10});
}

// With the link down the option, its text and brightness() change at once, but neither a frame nor
// the stored level follows. Opening the link does not catch up: the 25 set meanwhile is not sent,
// and the first frame carries the 50 of the next change.
void TestBacklightManager::nothingSentWhileTheLinkIsDown()
{
    Backlight b(100);
    b.manager->setBacklightBrightnessOption(1);
    b.manager->handleBacklightEnabled(true);
    QCOMPARE(b.frames, QList<int>{});
    QCOMPARE(b.manager->brightnessString(), QStringLiteral("25%"));
    QCOMPARE(b.manager->brightness(), 0.25);
    QCOMPARE(int(b.data->persistentWord8()), 100);
    // The level reaches the co-processor with the next change once the link is up.
    b.manager->openAMPCommunicationStatus(true);
    QCOMPARE(b.frames, QList<int>{});
    b.manager->setBacklightBrightnessOption(2);
    QCOMPARE(b.frames, QList<int>{50});
}

// Dimming sends 10 and the first touch returns to the level of the chosen option, here 75. The
// stored level goes along both ways, so after the touch it is 75 again.
void TestBacklightManager::dimmingAndTouch()
{
    Backlight b(75);
    b.manager->openAMPCommunicationStatus(true);
    b.manager->setDimmingIntervalOption(0);
    QVERIFY(b.manager->dimmingTimerActive());
    QCOMPARE(b.manager->dimmingIntervalMs(), 60000);
    QCOMPARE(PersistentSettings::getInstance()->Backlight_Dimming(), 0);

    b.manager->timeoutTouchPress();
    QVERIFY(b.manager->dimmed());
    QCOMPARE(b.frames, QList<int>{10});
    b.manager->touchEvent();
    QVERIFY(!b.manager->dimmed());
    QCOMPARE(b.frames, (QList<int>{10, 75}));
    QVERIFY(b.manager->dimmingTimerActive());
    QCOMPARE(int(b.data->persistentWord8()), 75);
    // A touch while bright sends nothing.
    b.manager->touchEvent();
    QCOMPARE(b.frames, (QList<int>{10, 75}));
}

// The dimmed level of 10 is also the level of option 0, and the stored number does not tell them
// apart. A device switched off while dimmed at 50 therefore comes back with 0%.
void TestBacklightManager::dimmedPowerOffStartsAtZeroPercent()
{
    {
        Backlight b(50);
        b.manager->openAMPCommunicationStatus(true);
        b.manager->setDimmingIntervalOption(1);
        b.manager->timeoutTouchPress();
        QCOMPARE(int(b.data->persistentWord8()), 10);
    }
    // The next start reads the file the dimmed run left.
    Backlight next;
    QCOMPARE(next.manager->backlightBrightnessOption(), 0);
    QCOMPARE(next.manager->brightnessString(), QStringLiteral("0%"));
}

// While the display is dark the dimming option reads 5, a value that is only shown and not stored;
// the store keeps the 0 that is needed to restore it later.
void TestBacklightManager::displayOffStaysDark()
{
    Backlight b(75);
    b.manager->openAMPCommunicationStatus(true);
    b.manager->setDimmingIntervalOption(0);
    b.frames.clear();
    QSignalSpy optionChanged(b.manager, &BacklightManager::dimmingIntervalOptionChanged);

    // True switches the display off and false switches it on again.
    b.manager->handleDisplayEnableDisable(true);
    QCOMPARE(b.frames, QList<int>{0});
    QCOMPARE(int(b.data->persistentWord8()), 75); // the dark display is not a level
    QCOMPARE(b.manager->dimmingIntervalOption(), 5);
    QCOMPARE(PersistentSettings::getInstance()->Backlight_Dimming(), 0);
    QCOMPARE(optionChanged.count(), 1);
    // Touches on the dark screen and the dimming time-out do not light it again.
    QVERIFY(!b.manager->dimmingTimerActive());
    b.manager->touchEvent();
    b.manager->timeoutTouchPress();
    QCOMPARE(b.frames, QList<int>{0});
    QVERIFY(!b.manager->dimmingTimerActive());
    QCOMPARE(b.manager->dimmingIntervalOption(), 5);

    // Switched on by the power key: the level, then the touch it sends puts the dimming back.
    b.manager->handleDisplayEnableDisable(false);
    b.manager->touchEvent();
    QCOMPARE(b.frames, (QList<int>{0, 75}));
    QCOMPARE(b.manager->dimmingIntervalOption(), 0);
    QVERIFY(b.manager->dimmingTimerActive());
}

// With option 4 the timer stays stopped, also after the two calls that would start it for a timed
// option. None of this touches the brightness, hence no frames.
void TestBacklightManager::dimmingOffNeverRuns()
{
    Backlight b(100);
    b.manager->openAMPCommunicationStatus(true);
    b.manager->setDimmingIntervalOption(2);
    QVERIFY(b.manager->dimmingTimerActive());
    b.manager->setDimmingIntervalOption(4);
    QCOMPARE(b.manager->displayDimmingString(), QStringLiteral("Aus"));
    QVERIFY(!b.manager->dimmingTimerActive());
    b.manager->touchEvent();
    QVERIFY(!b.manager->dimmingTimerActive());
    b.manager->starTouchMonitoring();
    QVERIFY(!b.manager->dimmingTimerActive());
    QCOMPARE(b.frames, QList<int>{});
}

void TestBacklightManager::touchesLeaveTheSettingsFileAlone()
{
    PersistentSettings *store = PersistentSettings::getInstance();
    // A timed option is stored before the manager starts, so the touches have a running timer to
    // restart; that restart must not cost a file write each time.
    store->setBacklight_Dimming(1);
    Backlight b(100);
    const QString file = m_root->path(kSettingsFile);
    const ino_t before = inode(file);
    QVERIFY(before != 0);
    for (int i = 0; i < 5; ++i)
        b.manager->touchEvent();
    QCOMPARE(inode(file), before);
    QCOMPARE(store->readValueFromFile(QStringLiteral("Backlight"), QStringLiteral("Backlight Dimming")),
             QStringLiteral("1"));
    // A real change is written.
    b.manager->setDimmingIntervalOption(3);
    QVERIFY(inode(file) != before);
    QCOMPARE(store->readValueFromFile(QStringLiteral("Backlight"), QStringLiteral("Backlight Dimming")),
             QStringLiteral("3"));
    // The dark display's option is never stored.
    const ino_t afterChange = inode(file);
    b.manager->handleDisplayEnableDisable(true);
    QCOMPARE(inode(file), afterChange);
}

// Unlike the brightness option, an unknown dimming option is refused, and interval and stored
// value stay with option 1. The value 5 is not in this list because it belongs to the dark
// display.
void TestBacklightManager::unknownDimmingOptionIgnored()
{
    Backlight b(100);
    b.manager->setDimmingIntervalOption(1);
    QSignalSpy changed(b.manager, &BacklightManager::dimmingIntervalOptionChanged);
    for (int value : {-1, 6, 42}) {
        b.manager->setProperty("dimmingIntervalOption", value);
        QCOMPARE(b.manager->dimmingIntervalOption(), 1);
        QCOMPARE(b.manager->dimmingIntervalMs(), 600000);
        QCOMPARE(PersistentSettings::getInstance()->Backlight_Dimming(), 1);
    }
    QCOMPARE(changed.count(), 3); // bindings read the kept option again
}

QTEST_GUILESS_MAIN(TestBacklightManager)
#include "tst_backlightmanager.moc"
