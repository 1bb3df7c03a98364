/*
 * Writes small preview files of a stored measurement into a fresh device root and checks what
 * MeasurementLoadPreview makes of them. Test data starts as maps of nodes, is encoded into blocks
 * (version, channels, header, checksum) and is stored as a preview file with an index of offset
 * and length pairs beside it. Text tests load through open() and look at its result, while the
 * damaged files go through handleOpenMeasurementPreview(), which answers by signals. Maps must be
 * altered before they are encoded, and pairs worked out after the last change to a block, or index
 * and file no longer match.
 */
#include "PipeWriter.h"
#include "StoredFamily.h"
#include "TestDeviceRoot.h"

#include "measurement/MeasurementLoadPreview.h"

#include <QSignalSpy>
#include <QtTest>

using namespace storedfamily;

// The preview of a stored measurement: header texts from the preview files, and the damaged
// files it must refuse.
class TestMeasurementPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;
    QString m_dir;

    // Stores measurement M with the given header and channels named C0, C1 and so on, then loads
    // it into p. The name stays the same, so a second call in one test replaces the first files
    // while p keeps its state.
    bool open(MeasurementLoadPreview &p, const MapNode &headerMap, int channels = 1)
    {
        QList<QByteArray> blocks{version()};
        for (int c = 0; c < channels; ++c)
            blocks << channel(c, channelMap(QStringLiteral("C%1").arg(c)));
        blocks << header(headerMap) << checksum();
        writeData(m_dir, "M", blocks, true);
        return p.openMeasurementPreview(m_dir, "M");
    }

private slots:
    void cleanup() { m_root.reset(); }
    void init()
    {
        m_root = std::make_unique<TestDeviceRoot>();
        m_dir = m_root->path("/media/usb0p0/Measurements");
    }

    void dataLoggerTexts_data()
    {
        QTest::addColumn<QString>("key");
        // Microseconds, in 64 bits because one hour is 3600000000 and passes the signed 32-bit
        // limit of 2147483647.
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::newRow("storage time 10 min") << "storageTime" << 600000000LL << "MeasurementStorageTime" << "10 min";
        // A time without a text of its own reads UNKNOWN, yet the file is accepted:
        // dataLoggerTexts() requires open() to succeed for this row too.
        QTest::newRow("storage time 1 h") << "storageTime" << 3600000000LL << "MeasurementStorageTime" << "UNKNOWN";
        QTest::newRow("interval 1 s") << "storageInterval" << 1000000LL << "MeasurementStorageRate" << "1 s";
        QTest::newRow("interval 100 us") << "storageInterval" << 100LL << "MeasurementStorageRate" << "100 us";
        QTest::newRow("interval 2 s") << "storageInterval" << 2000000LL << "MeasurementStorageRate" << "UNKNOWN";
        QTest::newRow("pre-trigger off") << "pretriggerTime" << 0LL << "MeasurementTriggerPreTriggerTime" << "OFF";
        QTest::newRow("pre-trigger 30 s") << "pretriggerTime" << 30000000LL << "MeasurementTriggerPreTriggerTime" << "30 s";
        // What a recording held when its trigger came sooner, or ring memory dropped it.
        QTest::newRow("pre-trigger 2 s held") << "pretriggerTime" << 2000000LL << "MeasurementTriggerPreTriggerTime" << "2 s";
        QTest::newRow("pre-trigger 3.45 s held") << "pretriggerTime" << 3450000LL << "MeasurementTriggerPreTriggerTime" << "3.45 s";
        QTest::newRow("trigger before the first point") << "pretriggerTime" << -12500000LL << "MeasurementTriggerPreTriggerTime" << "-12.5 s";
    }
    void dataLoggerTexts()
    {
        QFETCH(QString, key);
        QFETCH(qlonglong, value);
        QFETCH(QString, property);
        QFETCH(QString, text);
        auto params = dataLoggerParameters(true);
        params->entries[key.toStdString()] = i(value);
        MeasurementLoadPreview p;
        QVERIFY(open(p, headerMap(2, params), 3));
        // The name is looked up at run time; a misspelt one gives an invalid QVariant and so an
        // empty text, which no row expects.
        QCOMPARE(p.property(property.toLatin1()).toString(), text);
        QCOMPARE(p.measurementName(), QStringLiteral("M"));
        QCOMPARE(p.measurementNumberOfChannels(), 3);
        QCOMPARE(p.measurementMethod(), 2);
        QCOMPARE(p.measurementStartDate(), QStringLiteral("01.02.2026 10:11:12"));
        QCOMPARE(p.measurementStopDate(), QStringLiteral("01.02.2026 10:11:17"));
        QCOMPARE(p.measurementComment(), QStringLiteral("a comment"));
        QCOMPARE(p.measurementTriggerChannelName(), QStringLiteral("INA-1"));
        QCOMPARE(p.measurementTriggerChannelLevel(), QStringLiteral("2.5 bar"));
        QVERIFY(p.measurementTriggerEnabled() && p.measurementRingMemory() && p.measurementAutoRepeat());
        QVERIFY(!p.measurementRecordingMinMax());
    }

    void headerTexts_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::newRow("duration 0") << 1 << "duration" << QVariant(0LL) << "MeasurementTotalTime" << "00:00:00:00";
        // 90061 s = 86400 + 3600 + 60 + 1, so each field (days, hours, minutes, seconds) shows
        // one.
        QTest::newRow("duration 1d1h1m1s") << 1 << "duration" << QVariant(90061000000LL) << "MeasurementTotalTime" << "01:01:01:01";
        QTest::newRow("duration 100 days") << 1 << "duration" << QVariant(100LL * 86400000000LL) << "MeasurementTotalTime" << "100:00:00:00";
        QTest::newRow("start/stop 1 ms") << 1 << "storageInterval" << QVariant(1000LL) << "MeasurementStorageRate" << "1 ms";
        QTest::newRow("start/stop 4 ms") << 1 << "storageInterval" << QVariant(4000LL) << "MeasurementStorageRate" << "4 ms";
        // Method 1 shows whole milliseconds, and 500 us is less than one; the data logger rows
        // above keep 100 us as microseconds.
        QTest::newRow("start/stop 500 us") << 1 << "storageInterval" << QVariant(500LL) << "MeasurementStorageRate" << "0 ms";
        QTest::newRow("level 6 digits") << 2 << "triggerChannelLevel" << QVariant(1234567.0) << "MeasurementTriggerChannelLevel" << "1.23457e+06 bar";
    }
    void headerTexts()
    {
        QFETCH(int, method);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, property);
        QFETCH(QString, text);
        MapNode params;
        if (method == 1) {
            params = std::make_shared<wrapper::Map>();
            params->entries["storageInterval"] = i(1000);
        } else {
            params = dataLoggerParameters(true);
        }
        // The header map is built before the row's value goes in, so a parameter set below reaches
        // the file only if h holds the same shared params map and not a copy.
        auto h = headerMap(method, params);
        const Node node = value.type() == QVariant::Double ? d(value.toDouble()) : i(value.toLongLong());
        (key == "duration" ? h : params)->entries[key.toStdString()] = node;
        MeasurementLoadPreview p;
        QVERIFY(open(p, h));
        QCOMPARE(p.property(property.toLatin1()).toString(), text);
    }

    // What a file does not supply stays from the measurement read before.
    void keepsWhatTheFileLacks()
    {
        // One object takes all the loads of this test; a new one would have no earlier values to
        // keep.
        MeasurementLoadPreview p;
        QVERIFY(open(p, headerMap(2, dataLoggerParameters(true))));
        auto h = headerMap(2, dataLoggerParameters(false));
        h->entries["parameters"] = dataLoggerParameters(false);
        // Entries are held as plain nodes, so the cast is needed to reach the inner map. 60000000
        // us is 60 s, hence 1 min below.
        std::static_pointer_cast<wrapper::Map>(h->entries["parameters"])->entries["storageTime"] = i(60000000);
        QVERIFY(open(p, h));
        QCOMPARE(p.measurementStorageTime(), QStringLiteral("1 min"));
        // The flag follows the new file, while the trigger's texts still come from the first load.
        QVERIFY(!p.measurementTriggerEnabled());
        QCOMPARE(p.measurementTriggerPreTriggerTime(), QStringLiteral("30 s"));
        QCOMPARE(p.measurementTriggerChannelName(), QStringLiteral("INA-1"));

        // Method 7 reads no parameters: the storage rate stays.
        QVERIFY(open(p, headerMap(7, nullptr)));
        QCOMPARE(p.measurementStorageRate(), QStringLiteral("1 s"));
        QCOMPARE(p.measurementMethod(), 7);

        // Only magic and identifier: read, no channels, the rest unchanged.
        writeFile(m_dir + "/E.dwco.preview", QByteArray());
        writeFile(m_dir + "/E.dwco.preview.index", index({}));
        QVERIFY(p.openMeasurementPreview(m_dir, "E"));
        QCOMPARE(p.measurementNumberOfChannels(), 0);
        QCOMPARE(p.measurementName(), QStringLiteral("E"));
        QCOMPARE(p.measurementMethod(), 7);
    }

    // The two setters differ: a storage time equal to the present one is silent, while
    // setMeasurementName() signals on each call. Two equal calls therefore give one signal and
    // two.
    void storageTimeSignalsOnlyChanges()
    {
        MeasurementLoadPreview p;
        QSignalSpy spy(&p, &MeasurementLoadPreview::MeasurementStorageTimeChanged);
        QSignalSpy name(&p, &MeasurementLoadPreview::MeasurementNameChanged);
        p.setMeasurementStorageTime("1 s");
        p.setMeasurementStorageTime("1 s");
        p.setMeasurementName("x");
        p.setMeasurementName("x");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(name.count(), 2);
    }

    // Two pairs with one offset: the first length counts (the second would cut the block).
    void repeatedOffsetKeepsFirstLength()
    {
        const QList<QByteArray> blocks{version(), channel(0, channelMap("A")), header(headerMap(2, dataLoggerParameters(false))), checksum()};
        auto pairs = pairsOf(blocks);
        // The extra pair goes right behind the channel's own pair at position 1, with the same
        // offset but length 3, so the loader meets the right length first.
        pairs.insert(pairs.begin() + 2, Pair{pairs[1].offset, 3});
        writeData(m_dir, "M", blocks, true, &pairs);
        MeasurementLoadPreview p;
        QVERIFY(p.openMeasurementPreview(m_dir, "M"));
        QCOMPARE(p.measurementNumberOfChannels(), 1);
    }

    // Each string is matched by a branch in damaged(). A row that no branch knows would store an
    // intact file and fail there for want of a pop-up.
    void damaged_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("trigger unit missing") << "unit";
        QTest::newRow("methodType a text") << "methodtext";
        QTest::newRow("header without map") << "nomap";
        QTest::newRow("zero length") << "zero";
        QTest::newRow("pair beyond the file") << "beyond";
        QTest::newRow("wrong magic") << "magic";
        QTest::newRow("no preview file") << "nopreview";
        QTest::newRow("no index") << "noindex";
        QTest::newRow("bytes that are no CBOR") << "garbage";
        QTest::newRow("no comment") << "comment";
        // What a stick may hold under a piece's name: a pipe would never end its opening, and a
        // link leads off the stick (here to the good piece itself).
        QTest::newRow("index a pipe") << "pipe:index";
        QTest::newRow("preview a pipe") << "pipe:preview";
        QTest::newRow("index a link") << "link:index";
        QTest::newRow("preview a link") << "link:preview";
    }
    // Puts one fault into a good measurement at the stage where it belongs: the maps, the encoded
    // blocks, the index pairs or the finished files. The load must then end in a single warning
    // and leave the channel count alone.
    void damaged()
    {
        QFETCH(QString, fault);
        auto params = dataLoggerParameters(true);
        auto h = headerMap(2, params);
        if (fault == "unit")
            params->entries.erase("triggerChannelUnit");
        if (fault == "methodtext")
            h->entries["methodType"] = t("2");
        if (fault == "comment")
            h->entries.erase("comment");
        QList<QByteArray> blocks{version(), channel(0, channelMap("A")),
                                 fault == "nomap" ? cbor(list({i(2), i(5)})) : header(h), checksum()};
        // Done before pairsOf(), so the index fits the three new bytes and the content is the one
        // thing wrong.
        if (fault == "garbage")
            blocks[1] = QByteArray("\xff\xff\xff", 3);
        auto pairs = pairsOf(blocks);
        // The added pair starts where the last block ends, so its offset is still plausible: a
        // last pair of offset 200 and length 10 is followed by 210 and 0.
        if (fault == "zero")
            pairs.push_back({pairs.back().offset + pairs.back().length, 0});
        if (fault == "beyond")
            pairs.back().length += 100;
        writeData(m_dir, "M", blocks, true, &pairs);
        if (fault == "magic") {
            QByteArray bytes = m_root->readFile("/media/usb0p0/Measurements/M.dwco.preview.index");
            bytes[0] = 'x';
            writeFile(m_dir + "/M.dwco.preview.index", bytes);
        }
        if (fault == "nopreview")
            QFile::remove(m_dir + "/M.dwco.preview");
        if (fault == "noindex")
            QFile::remove(m_dir + "/M.dwco.preview.index");
        // The piece's good bytes, moved away; a pipe hands them to whoever opens it.
        std::unique_ptr<qovii::test::PipeWriter> pipe;
        // Only the pipe and link rows contain a colon; the word behind it names the piece to
        // replace.
        if (fault.contains(':')) {
            const QString piece = m_dir + (fault.endsWith("index") ? "/M.dwco.preview.index" : "/M.dwco.preview");
            const QString elsewhere = m_root->path("/elsewhere");
            // The name has to be free first, as QFile::link() fails where a file already exists.
            QVERIFY(QFile::rename(piece, elsewhere));
            if (fault.startsWith("pipe")) {
                pipe = std::make_unique<qovii::test::PipeWriter>(piece, m_root->readFile("/elsewhere"));
                QVERIFY(pipe->made());
            } else {
                // The target's bytes are intact, so a refusal can come only from the piece being a
                // link.
                QVERIFY(QFile::link(elsewhere, piece));
            }
        }

        MeasurementLoadPreview p;
        // A marker: the stored measurement has one channel, so finding 9 afterwards shows that the
        // failed load did not touch the count.
        p.setMeasurementNumberOfChannels(9);
        QSignalSpy opened(&p, &MeasurementLoadPreview::signalOpenPreviewScreen);
        QSignalSpy popUp(&p, &MeasurementLoadPreview::signalPopUpMessage);
        p.handleOpenMeasurementPreview(m_dir, "M");
        QCOMPARE(opened.count(), 0);
        QCOMPARE(popUp.count(), 1);
        QCOMPARE(popUp.at(0).at(0).toString(), QStringLiteral("Messung ist beschädigt"));
        QCOMPARE(popUp.at(0).at(1).value<managers::MessageType>(), managers::Warning);
        QCOMPARE(popUp.at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleStorage);
        QCOMPARE(popUp.at(0).at(4).toInt(), 1);
        QCOMPARE(p.measurementNumberOfChannels(), 9);
        // Unlike the count, the name is taken over even when the load fails.
        QCOMPARE(p.measurementName(), QStringLiteral("M"));
        // The writer exists in the pipe rows alone and lives until here, so it can tell whether
        // the loader opened the pipe. The refusal has to come before any opening, which could
        // block.
        if (pipe)
            QVERIFY(!pipe->opened());
    }

    void goodFileOpensPreviewScreen()
    {
        // There is no channel block at all: the file is still valid and gives a count of 0.
        writeData(m_dir, "M", {version(), header(headerMap(2, dataLoggerParameters(false))), checksum()}, true);
        MeasurementLoadPreview p;
        QSignalSpy opened(&p, &MeasurementLoadPreview::signalOpenPreviewScreen);
        QSignalSpy popUp(&p, &MeasurementLoadPreview::signalPopUpMessage);
        p.handleOpenMeasurementPreview(m_dir, "M");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(popUp.count(), 0);
        QCOMPARE(p.measurementNumberOfChannels(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMeasurementPreview)
#include "tst_measurementpreview.moc"
