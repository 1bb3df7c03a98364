/*
 * Lets eight threads write to one settings store at the same time, each to a key of its own, and
 * checks that no update is lost in the cache or on disk. The keys live in one file, and some share
 * a group, so a setter that rewrites the document from an outdated copy would undo another
 * thread's change. The threads wait for a common start flag, count their own mismatches, and are
 * joined before the main thread compares the results.
 */
#include "SettingsFixture.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace settingsfixture;

// Maintenance request threads, the PC link's USB thread and the GUI thread share the one store.
// Also run under ThreadSanitizer by scripts/tsan-settings.sh.
class TestPersistentSettingsConcurrency : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { freshStore(); }
    void settersFromEightThreads();
};

// Qt Test runs this once before the test functions, so the variable is set before the test root is
// created and before the worker threads exist. Changing the environment while other threads read
// it would be a race.
void TestPersistentSettingsConcurrency::initTestCase()
{
    // Eight thousand synced writes: keep them in memory where the machine offers it.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void TestPersistentSettingsConcurrency::settersFromEightThreads()
{
    TestDeviceRoot root;
    mountUserPartition(root);
    QVERIFY(root.installData("PersistentSettings.json", kFactory));
    PersistentSettings *store = freshStore();
    store->init();

    using Setter = void (PersistentSettings::*)(int);
    using Getter = int (PersistentSettings::*)() const;
    // Ties a setter and getter to the place of their value in the JSON file, so one loop can check
    // the cache and the disk for the same key.
    struct Key
    {
        Setter set;
        Getter get;
        const char *group;
        const char *key;
    };
    const Key keys[8] = {
        { &PersistentSettings::setGlobalUnit_Pressure, &PersistentSettings::GlobalUnit_Pressure,
            "Global Units", "Global Unit Pressure" },
        { &PersistentSettings::setGlobalUnit_Temperature,
            &PersistentSettings::GlobalUnit_Temperature, "Global Units",
            "Global Unit Temperature" },
        { &PersistentSettings::setGlobalUnit_Flow, &PersistentSettings::GlobalUnit_Flow,
            "Global Units", "Global Unit Flow" },
        { &PersistentSettings::setGlobalUnit_Volume, &PersistentSettings::GlobalUnit_Volume,
            "Global Units", "Global Unit Volume" },
        { &PersistentSettings::setBacklight_Dimming, &PersistentSettings::Backlight_Dimming,
            "Backlight", "Backlight Dimming" },
        { &PersistentSettings::setDisplay_DisplayFiltering,
            &PersistentSettings::Display_DisplayFiltering, "Display", "DisplayFiltering" },
        { &PersistentSettings::setIdleTimePowerOff_Time, &PersistentSettings::IdleTimePowerOff_Time,
            "IdleTimePowerOff", "IdleTimePowerOff_Time" },
        { &PersistentSettings::setDataLogger_StorageRate,
            &PersistentSettings::DataLogger_StorageRate, "Data Logger Settings", "Storage Rate" },
    };
    // The written values run from 0 to 999, so the setters used here must store them as given,
    // without clamping.
    constexpr int kWrites = 1000;

    // Workers count mismatches in an atomic because QCOMPARE is meant for the test function
    // itself, where a failure can return from it.
    std::atomic<int> lostWrites { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index t is captured by value, since the loop changes it while earlier threads are
        // running. The references stay valid because the threads are joined before these locals go
        // away.
        threads.emplace_back([&, t] {
            // Threads created first wait here for the last one. Otherwise they could finish much
            // of their work before the others start, and the writes would hardly overlap.
            while (!go.load())
                std::this_thread::yield();
            // Each round also reads a text setting that no thread writes, so string reads run
            // alongside the other threads' writes.
            for (int i = 0; i < kWrites; ++i) {
                (store->*keys[t].set)(i);
                // Nobody else writes this key: the cache must show this thread's last value.
                if ((store->*keys[t].get)() != i)
                    ++lostWrites;
                (void)store->WLAN_Channel();
            }
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(lostWrites.load(), 0);
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    for (const Key &key : keys) {
        // The last write of each thread is 999, and it must be found both in the file and through
        // the getter.
        QCOMPARE(top.value(key.group).toObject().value(key.key).toString(),
            QString::number(kWrites - 1));
        QCOMPARE((store->*key.get)(), kWrites - 1);
    }
    // Untouched settings survived every rewrite.
    QCOMPARE(store->DeviceInfo_ProductName(), QString("QOV"));
    QCOMPARE(QDir(root.path("/mnt/mntuser/config")).entryList(QDir::Files | QDir::Hidden),
        QStringList { "PersistentSettings.json" });
}

QTEST_GUILESS_MAIN(TestPersistentSettingsConcurrency)
#include "tst_PersistentSettingsConcurrency.moc"
