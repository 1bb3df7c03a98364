#include "RecorderFixtures.h"

#include "Util/Cbor/CborCodec.h"
#include "measurement/CborNodes.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementDataModel.h"
#include "measurement/MeasurementFileManager.h"
#include "storage/MediaData.h"
#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileList.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

using managers::Measurement;
using managers::MeasurementDataModel;
using managers::MeasurementFileManager;
using namespace recorderfixtures;

namespace {
const QString kUsbDir = QStringLiteral("/media/usb0p0/Measurements");

QByteArray cbor(const std::shared_ptr<wrapper::Obj> &node)
{
    uint8_t *buffer = nullptr;
    const uint32_t n = wrapper::encodeCbor(node, &buffer);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), int(n));
    delete[] buffer;
    return bytes;
}

std::shared_ptr<wrapper::Obj> list(std::vector<std::shared_ptr<wrapper::Obj>> children)
{
    return std::make_shared<wrapper::List>(std::move(children));
}

std::shared_ptr<wrapper::Obj> header(std::shared_ptr<wrapper::Obj> method)
{
    auto map = std::make_shared<wrapper::Map>();
    map->entries["comment"] = cbornodes::textNode("c");
    if (method)
        map->entries["methodType"] = method;
    return list({cbornodes::intNode(2), map});
}

// Index pairs over the blocks written one after the other, unless given.
struct Family
{
    QList<QByteArray> blocks;
    std::vector<MeasurementIndexFile::Entry> pairs;
};

Family blocks(QList<QByteArray> b)
{
    Family f{b, {}};
    int32_t offset = 0;
    for (const QByteArray &block : b) {
        f.pairs.push_back({offset, int32_t(block.size())});
        offset += block.size();
    }
    return f;
}
} // namespace

Q_DECLARE_METATYPE(Family)

// Stored measurement entries, their lists and the list model, on files the writer made and on
// damaged ones as a stick may bring them.
class TestStoredMeasurements : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;

    QString dir(const QString &device = kDir) const { return m_root->path(device); }

    // The four files of a family; the preview files as given.
    void writeFamily(const QString &name, const Family &family, const QString &device = kDir)
    {
        const QString base = dir(device) + "/" + name + ".dwco";
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco", "data"));
        QVERIFY(MeasurementIndexFile::write(base + ".index", "id", {{0, 4}}));
        QByteArray preview;
        for (const QByteArray &b : family.blocks)
            preview += b;
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco.preview", preview));
        QVERIFY(m_root->writeFile(device + "/" + name + ".dwco.preview.index",
                                  MeasurementIndexFile::encode("id", family.pairs)));
    }
    void writeComplete(const QString &name, const QString &device = kDir)
    {
        writeFamily(name, blocks({cbor(header(cbornodes::intNode(1)))}), device);
    }
    QStringList files(const QString &device = kDir) const
    {
        return QDir(dir(device)).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QDir().mkpath(dir());
        QDir().mkpath(dir(kUsbDir));
    }
    void cleanup() { m_root.reset(); }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 KB ";
        QTest::newRow("999 999") << qint64(999999) << "999 KB ";
        QTest::newRow("1 000 000") << qint64(1000000) << "1 MB ";
        QTest::newRow("999 999 999") << qint64(999999999) << "999 MB ";
        QTest::newRow("1 000 000 000") << qint64(1000000000) << "1.0 GB ";
        QTest::newRow("1 999 999 999") << qint64(1999999999) << "1.9 GB ";
        QTest::newRow("12 345 678 901") << qint64(12345678901) << "12.3 GB ";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QTEST(managers::storedfiles::sizeText(bytes), "text");
    }

    // A family the writer saved lists with its method, size, date and name.
    void writerFamilyListsAsStartStop()
    {
        m_root.reset();
        m_root = settingsRoot();
        QVERIFY(m_root);
        RecorderRig rig;
        QVERIFY(rig.w.start(startStopRecord()));
        rig.ina.push(uint64_t(rig.w.referenceStart()), std::vector<int16_t>(50, 7));
        rig.w.processQueue();
        rig.w.stopRecording();
        QVERIFY(saveRecording(rig.w, saveInfo("RUN1")));
        Measurement entry(dir() + "/RUN1.dwco");
        QCOMPARE(entry.getMeasurementName(), QStringLiteral("RUN1"));
        QCOMPARE(entry.getMeasurementFullName(), QStringLiteral("RUN1.dwco"));
        QCOMPARE(entry.getMeasurementMethod(), 1);
        QCOMPARE(entry.getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
        QCOMPARE(entry.getMeasurementSizeBytes(), qulonglong(QFileInfo(dir() + "/RUN1.dwco").size()));
        QCOMPARE(entry.getMeasurementSize(), managers::storedfiles::sizeText(qint64(entry.getMeasurementSizeBytes())));
        QCOMPARE(entry.getMeasurementDate(), QDate::currentDate().toString("dd.MM.yyyy"));
    }

    void methodFromPreview_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("text");
        const QByteArray channel = cbor(list({cbornodes::intNode(3), std::make_shared<wrapper::Map>()}));
        const QByteArray logger = cbor(header(cbornodes::intNode(2)));
        QTest::newRow("data logger after a channel block") << blocks({channel, logger}) << 2 << "DataLogger";
        QTest::newRow("online (7)") << blocks({cbor(header(cbornodes::intNode(7)))}) << 0 << "InvalidValue";
        QTest::newRow("-1") << blocks({cbor(header(cbornodes::intNode(-1)))}) << 0 << "InvalidValue";
        QTest::newRow("beyond int wraps to nothing")
            << blocks({cbor(header(cbornodes::intNode(4294967297LL)))}) << 0 << "InvalidValue";
        QTest::newRow("header without methodType") << blocks({cbor(header(nullptr))}) << 0 << "InvalidValue";
        QTest::newRow("methodType as text") << blocks({cbor(header(cbornodes::textNode("1")))}) << 0 << "InvalidValue";
        QTest::newRow("header value not a map")
            << blocks({cbor(list({cbornodes::intNode(2), cbornodes::intNode(1)}))}) << 0 << "InvalidValue";
        QTest::newRow("block not a list") << blocks({cbor(cbornodes::intNode(2))}) << 0 << "InvalidValue";
        QTest::newRow("block type as text is passed over")
            << blocks({cbor(list({cbornodes::textNode("2"), std::make_shared<wrapper::Map>()})), logger}) << 2 << "DataLogger";
        QTest::newRow("empty block ends the reading") << blocks({cbor(list({})), logger}) << 0 << "InvalidValue";
        QTest::newRow("not CBOR") << blocks({QByteArray("\xff\xff\xff", 3)}) << 0 << "InvalidValue";
        QTest::newRow("empty index") << Family{{logger}, {}} << 0 << "InvalidValue";
        Family zero = blocks({logger});
        zero.pairs.front().length = 0;
        QTest::newRow("first pair of length 0") << zero << 0 << "InvalidValue";
        Family longer = blocks({logger});
        longer.pairs.front().length = 70000;
        QTest::newRow("length above 65535") << longer << 0 << "InvalidValue";
        Family past = blocks({logger});
        past.pairs.front().length += 1;
        QTest::newRow("length past the file") << past << 0 << "InvalidValue";
        Family negative = blocks({logger});
        negative.pairs.front().offset = -8;
        QTest::newRow("offset above 2 GiB") << negative << 0 << "InvalidValue";
        // Pairs are read by offset, and a repeated offset keeps its first length.
        const QByteArray startStop = cbor(header(cbornodes::intNode(1)));
        Family order{{startStop, logger}, {{int32_t(startStop.size()), int32_t(logger.size())}, {0, int32_t(startStop.size())}, {0, 1}}};
        QTest::newRow("last header by offset decides") << order << 2 << "DataLogger";
    }
    void methodFromPreview()
    {
        QFETCH(Family, family);
        writeFamily("M", family, kUsbDir);
        Measurement entry(dir(kUsbDir) + "/M.dwco");
        QTEST(entry.getMeasurementMethod(), "method");
        QTEST(entry.getMeasurementMethodQString(), "text");
    }

    void damagedIndexFiles_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::newRow("wrong magic") << QByteArray("dwco").append(36, ' ');
        QTest::newRow("short header") << QByteArray("ocwd123");
        QTest::newRow("half a pair") << QByteArray("ocwd").append(36, ' ').append("\0\0\0\0", 4);
        QTest::newRow("huge") << QByteArray("ocwd").append(36, ' ').append(QByteArray(2 << 20, '\x01'));
    }
    void damagedIndexFiles()
    {
        QFETCH(QByteArray, index);
        writeComplete("M", kUsbDir);
        QVERIFY(m_root->writeFile(kUsbDir + "/M.dwco.preview.index", index));
        QCOMPARE(Measurement(dir(kUsbDir) + "/M.dwco").getMeasurementMethodQString(), QStringLiteral("InvalidValue"));
    }

    void incompleteFamilyHasNoMethodText()
    {
        writeComplete("M");
        QVERIFY(QFile::remove(dir() + "/M.dwco.preview"));
        Measurement entry(dir() + "/M.dwco");
        QCOMPARE(entry.getMeasurementMethod(), 0);
        QCOMPARE(entry.getMeasurementMethodQString(), QString());
    }

    // Deleting A removes its four files only: A.B, A.csv and AB stay.
    void deleteRemovesExactlyTheFamily()
    {
        for (const QString &name : {"A", "A.B", "AB"})
            writeComplete(name);
        QVERIFY(m_root->writeFile(kDir + "/A.csv", "x"));
        Measurement entry(dir() + "/A.dwco");
        QVERIFY(entry.handleDeleteMeasurement());
        QCOMPARE(files(), QStringList({"A.B.dwco", "A.B.dwco.index", "A.B.dwco.preview", "A.B.dwco.preview.index",
                                       "A.csv", "AB.dwco", "AB.dwco.index", "AB.dwco.preview", "AB.dwco.preview.index"}));
        // A file that will not go is no success; nor is a folder that is gone.
        writeComplete("C");
        QVERIFY(QFile::remove(dir() + "/C.dwco.index"));
        QVERIFY(QDir().mkpath(dir() + "/C.dwco.index/inside"));
        QVERIFY(!Measurement(dir() + "/C.dwco").handleDeleteMeasurement());
        Measurement gone(dir(kUsbDir) + "/G.dwco");
        QVERIFY(QDir(dir(kUsbDir)).removeRecursively());
        QVERIFY(!gone.handleDeleteMeasurement());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("plain") << "B 2" << true;
        QTest::newRow("with a dot") << "B.v2" << true;
        QTest::newRow("onto an existing family") << "Taken" << false;
        QTest::newRow("onto a single existing file") << "Lone" << false;
        QTest::newRow("slash") << "x/y" << false;
        QTest::newRow("backslash") << "x\\y" << false;
        QTest::newRow("NUL") << QString("x") + QChar(0) + "y" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        // The last companion's name is too long for the file system: the first three come back.
        QTest::newRow("fails half way") << QString(237, QLatin1Char('n')) << false;
    }
    void rename()
    {
        QFETCH(QString, newName);
        QFETCH(bool, renamed);
        writeComplete("A");
        writeComplete("Taken");
        QVERIFY(m_root->writeFile(kDir + "/Lone.dwco.preview", "x"));
        const QStringList before = files();
        Measurement entry(dir() + "/A.dwco");
        // Absolute paths: the working directory plays no part.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_root->root());
        const bool result = entry.renameMeasurement(newName);
        QCOMPARE(QDir::currentPath(), m_root->root());
        QDir::setCurrent(cwd);
        QCOMPARE(result, renamed);
        if (!renamed) {
            QCOMPARE(files(), before);
            QCOMPARE(entry.getMeasurementName(), QStringLiteral("A"));
            return;
        }
        QCOMPARE(entry.getMeasurementName(), newName);
        QCOMPARE(entry.getMeasurementPath(), dir() + "/" + newName + ".dwco");
        for (const QString &suffix : Measurement::familySuffixes()) {
            QVERIFY(QFileInfo::exists(dir() + "/" + newName + "." + suffix));
            QVERIFY(!QFileInfo::exists(dir() + "/A." + suffix));
        }
        QCOMPARE(entry.getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
    }

    // Listing order, selection counts, rename mode and the open requests.
    void listSelectionAndOpening()
    {
        for (const QString &name : {"C", "b", "A"})
            writeComplete(name);
        QVERIFY(m_root->writeFile(kDir + "/D.dwco", "incomplete"));
        MeasurementFileManager files(0);
        files.populateMeasurements();
        QStringList names, methods;
        for (Measurement *m : files.measurements()) {
            names << m->getMeasurementName();
            methods << m->getMeasurementMethodQString();
        }
        QCOMPARE(names, QStringList({"A", "b", "C", "D"}));
        QCOMPARE(methods, QStringList({"Start/Stop", "Start/Stop", "Start/Stop", ""}));
        QCOMPARE(files.numberOfMeasurements(), 4);
        QCOMPARE(files.indexOfMeasurement("b"), 1);
        QCOMPARE(files.indexOfMeasurement("B"), -1);

        // Opening: the preview gets the list's folder, the viewer the entry's folder with "/".
        QSignalSpy preview(&files, &MeasurementFileManager::onLoadPreviewMeasurement);
        QSignalSpy load(&files, &MeasurementFileManager::onLoadMeasurement);
        files.setSelectedMeasurementOpenIndex(1);
        files.setSelectedMeasurementOpenIndex(1);
        files.setSelectedMeasurementOpenIndex(9);
        QCOMPARE(preview.count(), 2);
        QCOMPARE(preview.at(0), QVariantList({dir(), "b"}));
        QCOMPARE(files.selectedMeasurementOpenIndex(), 1);
        files.confirmOpenMeasurement();
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0), QVariantList({dir() + "/", "b"}));

        // Selection, rename mode and multi-delete.
        files.getMeasurement(0)->setMeasurementSelected(true);
        files.getMeasurement(2)->setMeasurementSelected(true);
        files.setNumberOfMeasurementsSelected(0);
        QCOMPARE(files.numberOfMeasurementsSelected(), 2);
        QVERIFY(!files.allMeasurementsSelected());
        files.setMeasurementFileManagerRenameEnable(true);
        QCOMPARE(files.measurementFileManagerSelectedFileName(), QStringLiteral("A"));
        files.setMeasurementFileManagerSelectedFileName("Z");
        QCOMPARE(files.getMeasurement(0)->getMeasurementName(), QStringLiteral("Z"));
        files.setMeasurementFileManagerRenameEnable(false);
        QPointer<Measurement> dropped = files.getMeasurement(2);
        files.handleDeleteMeasurements();
        QCOMPARE(files.numberOfMeasurements(), 2);
        // What is left is not selected: deleting and renaming are no longer offered.
        QCOMPARE(files.numberOfMeasurementsSelected(), 0);
        QVERIFY(!files.allMeasurementsSelected());
        QCOMPARE(this->files(), QStringList({"D.dwco", "b.dwco", "b.dwco.index", "b.dwco.preview", "b.dwco.preview.index"}));
        // Dropped entries go on the GUI thread's next turn.
        QTRY_VERIFY(dropped.isNull());
        files.setSelectAllMeasurements(true);
        QVERIFY(files.allMeasurementsSelected());
        QVERIFY(!files.removeMeasurementAtIndex(5));
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(files.removeMeasurementAtIndex(0));
        QVERIFY(!files.allMeasurementsSelected()); // the last one went
        files.setNumberOfMeasurementsSelected(0);
        QVERIFY(files.allMeasurementsSelected()); // an empty list counts as all selected
        QVERIFY(!files.getMeasurement(0));
        files.confirmOpenMeasurement(); // the chosen entry is gone: nothing
        QCOMPARE(load.count(), 1);
    }

    void modelFollowsTheList()
    {
        writeComplete("A");
        writeComplete("B");
        MeasurementFileManager files(1);
        MeasurementDataModel model;
        QCOMPARE(model.rowCount(), 0);
        model.setList(&files);
        files.populateMeasurements();
        QCOMPARE(model.rowCount(), 0); // the stick's folder is empty
        files.createAndAddNewMeasurement(dir() + "/A.dwco");
        files.createAndAddNewMeasurement(dir() + "/B.dwco");
        QCOMPARE(model.rowCount(), 2);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(0), QByteArray("measurementName"));
        QCOMPARE(roles.value(4), QByteArray("measurementSelected"));
        QCOMPARE(model.data(model.index(1), 0).toString(), QStringLiteral("B"));
        QCOMPARE(model.data(model.index(1), 1).toString(), QStringLiteral("Start/Stop"));
        QCOMPARE(model.data(model.index(1), 3).toString(), QStringLiteral("0 KB "));
        QVERIFY(!model.data(model.index(1), 5).isValid());
        QVERIFY(model.setData(model.index(1), true, 4));
        QCOMPARE(files.numberOfMeasurementsSelected(), 1);
        QVERIFY(model.data(model.index(1), 4).toBool());
        QVERIFY(!model.setData(model.index(7), true, 4));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        files.clearList();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // The screens take entries from both lists by index; they stay the lists' own, also through
    // a garbage collection, and an index beyond the list gives null.
    void qmlTakesEntriesFromTheMeasurementAndMediaLists()
    {
        writeComplete(QStringLiteral("Pump"));
        QVERIFY(m_root->writeFile(QStringLiteral("/mnt/mntuser/data/Media/Shot.png"), "png"));
        MeasurementFileManager measurements(0);
        managers::MediaDataFileManager media(0);
        measurements.populateMeasurements();
        media.populateMediaData();
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("measurementFileManager"), &measurements);
        engine.rootContext()->setContextProperty(QStringLiteral("mediaDataFileManager"), &media);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "QtObject {\n"
                          "  property var measurement: measurementFileManager.getMeasurement(0)\n"
                          "  property var picture: mediaDataFileManager.getMediaData(0)\n"
                          "  property string text: measurement.getMeasurementName() + ' '\n"
                          "      + measurement.getMeasurementMethodQString() + ' ' + picture.getMediaDataName()\n"
                          "  property bool beyond: measurementFileManager.getMeasurement(1) === null\n"
                          "      && mediaDataFileManager.getMediaData(-1) === null\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("text").toString(), QStringLiteral("Pump Start/Stop Shot"));
        QVERIFY(object->property("beyond").toBool());
        QPointer<QObject> entry = object->property("measurement").value<QObject *>();
        QPointer<QObject> picture = object->property("picture").value<QObject *>();
        QCOMPARE(entry.data(), static_cast<QObject *>(measurements.getMeasurement(0)));
        QCOMPARE(picture.data(), static_cast<QObject *>(media.getMediaData(0)));
        object.reset();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(entry && picture);
    }

    // The PC link lists from its own thread while the GUI thread fills and empties the list.
    void listingFromAnotherThread()
    {
        for (int i = 0; i < 20; ++i)
            writeComplete(QString::number(i));
        MeasurementFileManager files(0);
        std::atomic<bool> stop{false};
        QFuture<int> reader = QtConcurrent::run([&] {
            int rows = 0;
            while (!stop)
                for (const auto &row : files.listing())
                    rows += row.name.endsWith(".dwco") ? 1 : 0;
            return rows;
        });
        for (int round = 0; round < 30; ++round) {
            files.populateMeasurements();
            files.clearList();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        stop = true;
        reader.waitForFinished();
        QCOMPARE(files.numberOfMeasurements(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoredMeasurements)
#include "tst_storedmeasurements.moc"
