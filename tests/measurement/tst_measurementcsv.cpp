#include "StoredFamily.h"
#include "CrashStates.h"
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "channels/UnitManager.h"
#include "device/PersistentSettings.h"
#include "measurement/CsvText.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementoCsvHandler.h"
#include "storage/UsbFileManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <random>
#include <sys/resource.h>

using managers::MeasurementoCsvHandler;
using managers::UsbFileManager;
using namespace storedfamily;

namespace {
const QString kStick = QStringLiteral("/media/usb0p0");
const QString kStickMeasurements = QStringLiteral("/media/usb0p0/Measurements");

std::string number(double v, char decimal)
{
    std::string s;
    csvtext::appendNumber(s, v, decimal);
    return s;
}
std::string time(uint64_t us, bool fast, char decimal)
{
    std::string s;
    csvtext::appendTime(s, us, fast, decimal);
    return s;
}
} // namespace

// The CSV export: the file's lines, the numbers and times in both formats, the row logic, and
// the export of the stick's selection with its failure on a full stick.
class TestMeasurementCsv : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;

    QString stickDir() const { return m_root->path(kStickMeasurements); }
    QString stickRoot() const { return m_root->path(kStick); }

    void setFormat(int format)
    {
        managers::PersistentSettings::getInstance()->setDeviceInfo_CsvFormat(format);
        QCOMPARE(managers::PersistentSettings::getInstance()->DeviceInfo_CsvFormat(), format);
    }

    // Loads blocks as measurement M and writes M.csv into the stick's top folder; its lines.
    QStringList exportLines(MeasurementoCsvHandler &h, const QList<QByteArray> &blocks, const QString &name = "M")
    {
        writeData(stickDir(), name, blocks);
        h.loadMeasurement(stickDir() + "/" + name + ".dwco", name);
        if (!h.saveCsvFile(stickRoot(), name))
            return {"not written"};
        const QByteArray text = m_root->readFile(kStick + "/" + name + ".csv");
        QStringList lines = QString::fromUtf8(text).split('\n');
        if (lines.last().isEmpty())
            lines.removeLast();
        else
            lines << "no line end";
        return lines;
    }

private slots:
    void init()
    {
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
        QDir().mkpath(stickDir());
        setFormat(0);
        UnitManager::setGlobalUnit(2, 0);
    }
    void cleanup()
    {
        delete UsbFileManager::existingInstance();
        settingsfixture::freshStore();
        m_root.reset(); // before the next root is made: it unsets the device root
    }

    // The numbers are those of QString::number(v, 'f', 3), exact ties included.
    void numbersAsQtWritesThem()
    {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> spread(-5000, 5000);
        std::vector<double> values{0.0, -0.0, -0.0001, 0.0005, 1.0005, 272.0625, -847.8125, 1e300, -1e300,
                                   std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                   std::nan(""), INFINITY, -INFINITY, 1.5, 123456.7895};
        for (int k = 0; k < 20000; ++k) {
            values.push_back(spread(random));
            values.push_back(std::round(spread(random) * 8) / 8); // many exact ties
        }
        for (double v : values) {
            const QString qt = QString::number(v, 'f', 3);
            QCOMPARE(QString::fromStdString(number(v, '.')), qt);
            QCOMPARE(QString::fromStdString(number(v, ',')), std::isfinite(v) ? QString(qt).replace('.', ',') : qt);
        }
    }

    void times_data()
    {
        QTest::addColumn<qulonglong>("us");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("comma");
        QTest::newRow("1.234 s") << 1234000ull << false << "00:00:01,234";
        QTest::newRow("fast 123.45 ms") << 123450ull << true << "00:00:00,1234";
        QTest::newRow("23:59:59.999") << 86399999000ull << false << "23:59:59,999";
        QTest::newRow("wraps after 24 h") << 90000000000ull << false << "01:00:00,000";
    }
    void times()
    {
        QFETCH(qulonglong, us);
        QFETCH(bool, fast);
        QFETCH(QString, comma);
        QCOMPARE(QString::fromStdString(time(us, fast, ',')), comma);
        QCOMPARE(QString::fromStdString(time(us, fast, '.')), QString(comma).replace(',', '.'));
        QCOMPARE(QString::fromStdString(time(us, false, '.')),
                 QTime(0, 0).addMSecs(int(us / 1000 % 86400000)).toString("hh:mm:ss.zzz"));
    }

    void fileLines_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("Komma") << 0;
        QTest::newRow("Punkt") << 1;
    }
    // Two channels: triplets with a gap at the start, and fewer single values with a name that
    // needs quoting. Every value keeps its time.
    void fileLines()
    {
        QFETCH(int, format);
        setFormat(format);
        const char s = format == 0 ? ';' : ',';
        auto b = channelMap("B;x");
        b->entries["description"] = t("B \"q\"");
        b->entries["customUnit"] = t("l/min");
        const QList<QByteArray> blocks{
            version(), channel(0, channelMap("A")), channel(1, b),
            samples(0, 0, 1000, 10, floats({NAN, NAN, NAN, 1.5f, 1.0f, 2.0f, 2.25f, 2.0f, 3.0f})),
            samples(1, 0, 1000, 9, floats({7.0f})), header(headerMap(1, nullptr)), checksum()};
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, blocks);
        auto row = [s, format](QStringList cells) {
            QString line;
            for (QString c : cells)
                line += (format == 0 ? c : c.replace(',', '.')) + s;
            return line;
        };
        const QString quotedName = format == 0 ? "\"B;x\"" : "B;x";
        const QStringList expected{
            row({"Messungsdateiname", "M.dwco"}),
            row({"Messungsname", "M", "", "", "M", "", ""}),
            row({"Datum", "01.02.2026", "", "", "01.02.2026", "", ""}),
            row({"Zeit", "10:11:12", "", "", "10:11:12", "", ""}),
            row({"Kanalname", "A description", "", "", "\"B \"\"q\"\"\"", "", ""}),
            row({"Einheit", "bar", "", "", "l/min", "", ""}),
            row({"Kanalindex", "A", "", "", quotedName, "", ""}),
            row({"Zeit [s] / Punkte", "MIN value", "MAX value", "ACT value", "MIN value", "MAX value", "ACT value"}),
            row({"00:00:00,000", "", "", "", "0,000", "0,000", "7,000"}),
            row({"00:00:00,001", "1,000", "2,000", "1,500", "", "", ""}),
            row({"00:00:00,002", "2,000", "3,000", "2,250", "", "", ""}),
        };
        QCOMPARE(lines, expected);
    }

    // Every value stays at its time since the start, as the viewer shows it: rows begin with
    // the first value of any channel, a channel is empty before its first value, in a gap and
    // after its last, and a row never pairs values of different times. A leads with gaps and
    // has one at 6 ms, B's block starts at 2 ms, C stores triplets every 2 ms after a gap, D is
    // a sensor that comes seconds later.
    void channelsStartingAtDifferentTimes()
    {
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(
            h, {version(), channel(0, channelMap("A")), channel(1, channelMap("B")), channel(2, channelMap("C")),
                channel(3, channelMap("D")), samples(0, 0, 1000, 9, floats({NAN, NAN, NAN, 1, 2, 3, NAN, 5})),
                samples(1, 2000, 1000, 9, floats({20, 21, 22, 23, 24, 25})),
                samples(2, 0, 2000, 10, floats({NAN, NAN, NAN, 30, 29, 31, 32, 31, 33, 34, 33, 35})),
                samples(3, 3000000, 1000, 9, floats({40})), header(headerMap(1, nullptr))});
        const QStringList expected{
            "00:00:00,002;;;;0,000;0,000;20,000;29,000;31,000;30,000;;;;",
            "00:00:00,003;0,000;0,000;1,000;0,000;0,000;21,000;;;;;;;",
            "00:00:00,004;0,000;0,000;2,000;0,000;0,000;22,000;31,000;33,000;32,000;;;;",
            "00:00:00,005;0,000;0,000;3,000;0,000;0,000;23,000;;;;;;;",
            "00:00:00,006;;;;0,000;0,000;24,000;33,000;35,000;34,000;;;;",
            "00:00:00,007;0,000;0,000;5,000;0,000;0,000;25,000;;;;;;;",
            "00:00:03,000;;;;;;;;;;0,000;0,000;40,000;",
        };
        QCOMPARE(lines.mid(8), expected);
    }

    void channelWithoutValues_data() { addSilentChannelRows(); }
    // A channel the recording listed without values (it delivered none, or does not record)
    // has its columns with its name and unit, empty in every row; the others keep theirs.
    void channelWithoutValues()
    {
        QFETCH(QList<int>, silent);
        const QList<QByteArray> blocks = threeChannelsWithSilent(silent);
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, blocks);
        QCOMPARE(lines.value(6), QStringLiteral("Kanalindex;A;;;B;;;C;;;"));
        QCOMPARE(lines.value(7).count(QStringLiteral("ACT value")), 3);
        QStringList rows;
        for (int t = 0; silent.size() < 3 && t < 2; ++t) {
            QString row = QStringLiteral("00:00:00,00%1;").arg(t);
            for (int k = 0; k < 3; ++k)
                row += silent.contains(k) ? QStringLiteral(";;;") : QStringLiteral("0,000;0,000;%1,000;").arg(10 * k + 1 + t);
            rows << row;
        }
        QCOMPARE(lines.mid(8), rows);
    }

    void fixtureRowsAreTheViewersPoints_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("first values") << 319;
        QTest::newRow("1038 ms") << 1038;
        QTest::newRow("last values") << 3458;
    }
    // The recording of the fixture folder: gap points before every channel's first value, 319
    // ms in, CAN-2's 10 ms earlier. Its rows run from CAN-2's first value to the end, and the
    // row of a time holds the values of the viewer's points at that time.
    void fixtureRowsAreTheViewersPoints()
    {
        QFETCH(int, ms);
        const QString name = shiftedRecordingName();
        QVERIFY(copyShiftedRecording(stickDir()));
        MeasurementoCsvHandler h;
        h.loadMeasurement(stickDir() + "/" + name + ".dwco", name);
        QVERIFY(h.saveCsvFile(stickRoot(), name));
        const QStringList lines = QString::fromUtf8(m_root->readFile(kStick + "/" + name + ".csv")).split('\n');
        QCOMPARE(lines.size(), 8 + 3459 - 309 + 1); // and the empty rest after the last line end
        QVERIFY2(lines[8].startsWith("00:00:00,309;" + QString(3 * 8, ';')), qPrintable(lines[8]));
        QVERIFY(!lines[8].endsWith(";;;;"));
        MeasurementLoadDataList viewer;
        QVERIFY(viewer.loadDataFromFile(stickDir() + "/", name));
        const QString time = QStringLiteral("00:00:%1").arg(ms / 1000.0, 6, 'f', 3, QLatin1Char('0')).replace('.', ',');
        const QStringList cells = lines.value(8 + ms - 309).split(';');
        QCOMPARE(cells.value(0), time);
        for (int c = 0; c < 9; ++c) {
            const QVector<QPointF> points = viewer.points(c);
            const auto at = std::find_if(points.begin(), points.end(), [ms](QPointF p) { return p.x() == ms; });
            QVERIFY(at != points.end());
            QCOMPARE(cells.value(3 + 3 * c), QString::fromStdString(number(at->y(), ',')));
        }
    }

    // The CSV file reaches the disk under its temporary name before it is renamed, and the
    // folder after the rename: a power cut never leaves an empty file under the name. The
    // temporary has a name of the program's own form for the CSV file, on any file system, so
    // that one a cut leaves on the stick goes at its next mount.
    void exportReachesTheDiskBeforeItsName()
    {
        QStringList synced;
        util::FileUtils::setSyncObserver([&synced](const std::string &path) { synced << QString::fromStdString(path); });
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, {version(), channel(0, channelMap("A")),
                                                  samples(0, 0, 1000, 9, floats({1.0f, 2.0f})),
                                                  header(headerMap(2, nullptr)), checksum()}, "S");
        util::FileUtils::setSyncObserver({});
        QCOMPARE(lines.size(), 10);
        const QString folder = QFileInfo(stickRoot()).canonicalFilePath();
        QCOMPARE(synced.size(), 2);
        QCOMPARE(QFileInfo(synced[0]).path(), folder);
        QCOMPARE(QString::fromStdString(util::FileUtils::temporaryTarget(QFileInfo(synced[0]).fileName().toStdString())),
                 QStringLiteral("S.csv"));
        QCOMPARE(QFileInfo(synced[1]).canonicalFilePath(), folder);
    }

    // A 100 µs channel beside a 1 ms one: rows every 100 µs with four decimals, the 1 ms channel
    // in every tenth row.
    void fastChannel()
    {
        std::vector<float> fast(20), slow{10.0f, 11.0f};
        for (int k = 0; k < 20; ++k)
            fast[size_t(k)] = float(k);
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, {version(), channel(0, channelMap("F")), channel(1, channelMap("S")),
                                                  samples(0, 0, 100, 9, floats(fast)), samples(1, 0, 1000, 9, floats(slow))});
        QVERIFY(h.loaded().fastFlag());
        QCOMPARE(lines.size(), 8 + 20);
        QCOMPARE(lines[8], QStringLiteral("00:00:00,0000;0,000;0,000;0,000;0,000;0,000;10,000;"));
        QCOMPARE(lines[9], QStringLiteral("00:00:00,0001;0,000;0,000;1,000;;;;"));
        QCOMPARE(lines[18], QStringLiteral("00:00:00,0010;0,000;0,000;10,000;0,000;0,000;11,000;"));
        QCOMPARE(lines[27], QStringLiteral("00:00:00,0019;0,000;0,000;19,000;;;;"));
    }

    // Rows follow the stored points: a one-minute data logger steps by a minute, and the time
    // starts again after 24 hours.
    void rowStepFollowsBlockPeriod()
    {
        std::vector<int16_t> values(1441, 0);
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, {version(), channel(0, channelMap("A")), channel(1, channelMap("Idle")),
                                                  samples(0, 0, 60000000, 1, counts(values))});
        QCOMPARE(lines.size(), 8 + 1441);
        QVERIFY(lines[8 + 1].startsWith("00:01:00,000;"));
        QVERIFY(lines[8 + 1439].startsWith("23:59:00,000;"));
        QVERIFY(lines[8 + 1440].startsWith("00:00:00,000;"));
        // No values at all: the header alone.
        MeasurementoCsvHandler empty;
        QCOMPARE(exportLines(empty, {version(), channel(0, channelMap("A"))}, "E").size(), 8);
    }

    // Values go into the global unit now set, and the unit line names that unit: a header
    // that contradicts its numbers would be corrupted data.
    void globalUnitAtExport_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("globalUnit");
        QTest::addColumn<float>("stored");
        QTest::addColumn<QString>("unitLine");
        QTest::addColumn<QString>("firstRow");
        QTest::newRow("bar as psi") << 2 << 3 << 38.827f << QString::fromUtf8("Einheit;psi;;;")
                                    << "00:00:00,000;0,000;0,000;563,138;";
        QTest::newRow("bar as mbar") << 2 << 4 << 1.5f << "Einheit;mbar;;;" << "00:00:00,000;0,000;0,000;1500,000;";
        QTest::newRow("°C as °F") << 3 << 1 << 20.0f << QString::fromUtf8("Einheit;°F;;;")
                                  << "00:00:00,000;0,000;0,000;68,000;";
        QTest::newRow("°C unchanged") << 3 << 0 << 20.0f << QString::fromUtf8("Einheit;°C;;;")
                                      << "00:00:00,000;0,000;0,000;20,000;";
    }
    void globalUnitAtExport()
    {
        QFETCH(int, quantity);
        QFETCH(int, globalUnit);
        QFETCH(float, stored);
        const int before = UnitManager::globalUnit(quantity);
        UnitManager::setGlobalUnit(quantity, globalUnit);
        MeasurementoCsvHandler h;
        const QStringList lines = exportLines(h, {version(), channel(0, channelMap("P", quantity)),
                                                  samples(0, 0, 1000, 9, floats({stored}))});
        UnitManager::setGlobalUnit(quantity, before);
        QTEST(lines.value(5), "unitLine");
        QTEST(lines.value(8), "firstRow");
    }

    // Damaged blocks are left out; what can be read is exported. The start text never comes
    // from the measurement read before.
    void damagedBlocksSkipped()
    {
        MeasurementoCsvHandler h;
        exportLines(h, {version(), header(headerMap(1, nullptr))}, "First");
        auto noDecimals = channelMap("A");
        noDecimals->entries.erase("decimalPlaces");
        const QList<QByteArray> blocks{version(), channel(0, noDecimals), QByteArray("\xff\xff", 2),
                                       cbor(list({i(4), i(0), i(0), i(1000), i(9), t("text")})),
                                       samples(0, 0, 1000, 9, floats({4.0f})), samples(5, 0, 1000, 9, floats({4.0f}))};
        const QStringList lines = exportLines(h, blocks);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[2], QStringLiteral("Datum;;;;"));
        QCOMPARE(lines[8], QStringLiteral("00:00:00,000;0,000;0,000;4,000;"));

        // Without a readable index: the header lines and no channel columns.
        QFile::remove(stickDir() + "/M.dwco.index");
        QCOMPARE(exportLines(h, {}, "Gone").size(), 8);
        QCOMPARE(h.writeCsvFile(stickRoot(), "../up", h.loaded().channels(), h.loaded().startText()), false);
    }

    void exportsSelection()
    {
        const QList<QByteArray> blocks{version(), channel(0, channelMap("A")), samples(0, 0, 1000, 9, floats({1.0f, 2.0f})),
                                       header(headerMap(1, nullptr)), checksum()};
        const QList<QByteArray> preview{version(), channel(0, channelMap("A")), header(headerMap(1, nullptr)), checksum()};
        writeFamily(stickDir(), "A", blocks, preview);
        writeFamily(stickDir(), "B", blocks, preview);
        m_root->writeFile(kStick + "/A.csv", "old");
        auto *usb = UsbFileManager::getInstance();
        usb->measurementFileManager()->populateMeasurements();
        QCOMPARE(usb->getMeasurementList().size(), 2);
        managers::Measurement *a = usb->getMeasurementList().value(usb->measurementFileManager()->indexOfMeasurement("A"));
        QVERIFY(a);
        a->setMeasurementSelected(true);

        MeasurementoCsvHandler *h = usb->csvHandler();
        QSignalSpy done(h, &MeasurementoCsvHandler::exportFinished);
        QSignalSpy popUps(h, &MeasurementoCsvHandler::signalPopUpMessage);
        h->handleSaveMeasurementsToCsv();
        QVERIFY(h->exportRunning());
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toInt(), 1);
        QCOMPARE(done.at(0).at(1).toInt(), 0);
        QVERIFY(!a->getMeasurementSelected());
        QVERIFY(!h->exportRunning());
        const QStringList lines = QString::fromUtf8(m_root->readFile(kStick + "/A.csv")).split('\n');
        QCOMPARE(lines[0], QStringLiteral("Messungsdateiname;A.dwco;"));
        QCOMPARE(lines[9], QStringLiteral("00:00:00,001;0,000;0,000;2,000;"));
        QCOMPARE(QDir(stickRoot()).entryList(QDir::Files), QStringList{"A.csv"});
        QCOMPARE(popUps.at(0).at(1).value<managers::MessageType>(), managers::InProgress);
        QCOMPARE(popUps.last().at(1).value<managers::MessageType>(), managers::Information);
    }

    void exportCutAtEveryCallKeepsOldOrNew_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::newRow("journal") << false;
        QTest::newRow("FAT through FUSE") << true;
    }

    // The export of two recordings, one over an earlier CSV file and one under a new name, cut by
    // a power cut at every file call: after the stick's repair at its next mount each CSV file is
    // the old one or none, or the new one whole, and both are the new ones once the export said
    // they were stored; no temporary stays.
    void exportCutAtEveryCallKeepsOldOrNew()
    {
        QFETCH(bool, fat);
        const QList<QByteArray> blocks{version(), channel(0, channelMap("A")), samples(0, 0, 1000, 9, floats({1.0f, 2.0f, 3.0f})),
                                       header(headerMap(1, nullptr)), checksum()};
        const QList<QByteArray> preview{version(), channel(0, channelMap("A")), header(headerMap(1, nullptr)), checksum()};
        writeFamily(stickDir(), "A", blocks, preview);
        writeFamily(stickDir(), "B", blocks, preview);
        const QByteArray old = "old";
        QVERIFY(m_root->writeFile(kStick + "/A.csv", old));
        // Held open, the old file keeps its inode number: the record knows files by it, and a
        // new temporary given that number at once would be taken for the old file.
        QFile oldFile(stickRoot() + "/A.csv");
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        auto *usb = UsbFileManager::getInstance();
        usb->measurementFileManager()->populateMeasurements();
        QCOMPARE(usb->getMeasurementList().size(), 2);
        for (managers::Measurement *entry : usb->getMeasurementList())
            entry->setMeasurementSelected(true);
        if (fat)
            util::FileCalls::setModeHook([](const std::string &) { return util::FileCalls::Mode::FuseFat; });
        const auto plain = qScopeGuard([] { util::FileCalls::setModeHook({}); });

        MeasurementoCsvHandler *h = usb->csvHandler();
        QSignalSpy done(h, &MeasurementoCsvHandler::exportFinished);
        CrashStates cuts({stickRoot().toStdString()}, fat);
        // The answer: the message that the files are on the stick.
        connect(h, &MeasurementoCsvHandler::signalPopUpMessage, this,
                [&cuts](const QString &, managers::MessageType type) {
                    if (type == managers::Information)
                        cuts.answered();
                });
        cuts.record([&] {
            h->handleSaveMeasurementsToCsv();
            done.wait(60000);
        });
        disconnect(h, &MeasurementoCsvHandler::signalPopUpMessage, this, nullptr);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toInt(), 2);
        const auto written = CrashStates::filesIn(stickRoot());
        QCOMPARE(QStringList(written.keys()), (QStringList{"A.csv", "B.csv"}));
        QVERIFY(written.value("A.csv").startsWith("Messungsdateiname;A.dwco;"));

        const QStringList failures = cuts.judge([&](int answers) {
            usb->repairInterruptedSaves();
            const auto there = CrashStates::filesIn(stickRoot());
            QStringList wrong;
            for (auto it = there.cbegin(); it != there.cend(); ++it)
                if (!written.contains(it.key()))
                    wrong << it.key();
            const bool aFine = there.value("A.csv") == written.value("A.csv")
                               || (answers == 0 && there.value("A.csv") == old);
            const bool bFine = there.value("B.csv") == written.value("B.csv") || (answers == 0 && !there.contains("B.csv"));
            const auto told = [&there, &old](const QString &name) {
                if (!there.contains(name))
                    return name + QStringLiteral(" missing");
                if (there.value(name) == old)
                    return name + QStringLiteral(" the old one");
                return name + QStringLiteral(" of %1 bytes").arg(there.value(name).size());
            };
            if (!aFine)
                wrong << told("A.csv");
            if (!bFine)
                wrong << told("B.csv");
            return wrong.join(", ");
        });
        qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
        QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    }

    // A long export runs in slices from the event loop, with its progress rising.
    void longExportRunsInSlices()
    {
        std::vector<float> many(5438 * 3, 1.25f);
        QList<QByteArray> blocks{version()};
        for (int c = 0; c < 4; ++c)
            blocks << channel(c, channelMap(QStringLiteral("C%1").arg(c)));
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 20; ++k)
                blocks << samples(c, int64_t(k) * 5438 * 1000, 1000, 10, floats(many));
        writeFamily(stickDir(), "L", blocks, {version()});
        auto *usb = UsbFileManager::getInstance();
        usb->measurementFileManager()->populateMeasurements();
        usb->getMeasurementList().value(0)->setMeasurementSelected(true);
        MeasurementoCsvHandler *h = usb->csvHandler();
        QSignalSpy done(h, &MeasurementoCsvHandler::exportFinished);
        QSignalSpy progress(h, &MeasurementoCsvHandler::exportProgressChanged);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        h->handleSaveMeasurementsToCsv();
        QCOMPARE(done.count(), 0); // nothing read or written before the event loop runs
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
        QVERIFY(ticks > 2);
        QVERIFY(progress.count() > 3);
        QCOMPARE(h->exportProgress(), 100);
        QCOMPARE(done.at(0).at(0).toInt(), 1);
        const QByteArray csv = m_root->readFile(kStick + "/L.csv");
        QCOMPARE(csv.count('\n'), 8 + 20 * 5438);
    }

    // A stick that fills up: the failure is reported, the earlier file stays and no partial
    // file is left behind.
    void fullStickLeavesNoPartialFile()
    {
        std::vector<float> many(16000, 1.25f);
        QList<QByteArray> blocks{version(), channel(0, channelMap("A"))};
        for (int k = 0; k < 10; ++k)
            blocks << samples(0, int64_t(k) * 16000 * 1000, 1000, 9, floats(many));
        writeFamily(stickDir(), "A", blocks, {version(), channel(0, channelMap("A"))});
        m_root->writeFile(kStick + "/A.csv", "old");
        auto *usb = UsbFileManager::getInstance();
        usb->measurementFileManager()->populateMeasurements();
        usb->getMeasurementList().value(0)->setMeasurementSelected(true);
        MeasurementoCsvHandler *h = usb->csvHandler();
        QSignalSpy done(h, &MeasurementoCsvHandler::exportFinished);
        QSignalSpy popUps(h, &MeasurementoCsvHandler::signalPopUpMessage);

        // Writes beyond 256 KiB fail as on a full stick.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        h->handleSaveMeasurementsToCsv();
        QTRY_COMPARE(done.count(), 1);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(done.at(0).at(1).toInt(), 1);
        QCOMPARE(m_root->readFile(kStick + "/A.csv"), QByteArray("old"));
        QCOMPARE(QDir(stickRoot()).entryList(QDir::Files), QStringList{"A.csv"});
        QCOMPARE(popUps.last().at(0).toString(), QStringLiteral("CSV-Export fehlgeschlagen"));
        QCOMPARE(popUps.last().at(1).value<managers::MessageType>(), managers::Warning);
        QVERIFY(!usb->getMeasurementList().value(0)->getMeasurementSelected());
    }
};

QTEST_MAIN(TestMeasurementCsv)
#include "tst_measurementcsv.moc"
