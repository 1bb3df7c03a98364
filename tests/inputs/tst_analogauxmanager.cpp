// The AUX input configuration inside the application object after its pre-GUI step: its record
// signals, and its way through the sensor layer and the preset library on a stick folder.
#include "../maintenance/MaintenanceTestSupport.h"
#include "DispatchApp.h"
#include "OtherThread.h"
#include "SensorMessages.h"
#include "TestApp.h"
#include "app/GuiManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelsEditDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "inputs/AnalogAuxManager.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementSettings.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/UsbManager.h"
#include "templates/TemplateAssignment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

using managers::QtApplicationManager;
using managers::SensorDeviceManager;
using namespace sensormessages;

// Notes the names of the signals it is connected to, in the order they arrive.
class SignalOrder : public QObject
{
    Q_OBJECT
public:
    QStringList names;
public slots:
    void hit() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

namespace {
// A preset of a temperature on 4-20 mA.
AnalogAuxDataItem temperaturePreset(const QString &name, double minRange, double maxRange)
{
    AnalogAuxDataItem preset;
    preset.name = name;
    preset.signalInputType = 1;
    preset.physicalQuantity = 3;
    preset.minRange = minRange;
    preset.maxRange = maxRange;
    preset.customUnit = "";
    return preset;
}

AuxChanelDataItem recordOf(const QVariant &v)
{
    AuxChanelDataItem r;
    AuxChanelDataItem::fromVariant(v, r);
    return r;
}

// The stick's folder for one test function, without a library an earlier one left: gone again
// at the function's end with all the function wrote there, the stick reported pulled.
struct StickFolder
{
    const QString path = platform::devicePath(QStringLiteral("/media/usb0p0"));
    StickFolder()
    {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
    ~StickFolder()
    {
        managers::UsbManager::getInstance()->setUsbConnected(false);
        QDir(path).removeRecursively();
    }
    bool ready() const { return QDir(path).exists() && QDir(path).isEmpty(); }
};
} // namespace

class TestAnalogAuxManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_fixture = new DispatchApp(&m_reports);
        QVERIFY(m_fixture->ready());
        m_app = m_fixture->app();
        m_aux = m_app->guiManager()->analogAuxManager();
        m_sdm = m_app->sensorDeviceManager();
        m_sdm->setFrameSender([this](int id, int size, const void *p) {
            m_sent.append({id, QByteArray(static_cast<const char *>(p), size)});
            return 0;
        });
    }
    void cleanupTestCase() { delete m_fixture; }

    void init()
    {
        m_aux->setAUX1Enable(false);
        m_aux->setAUX2Enable(false);
        m_sent.clear();
        m_order.names.clear();
        const QMetaObject *meta = m_aux->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            auto *spy = new QSignalSpy(m_aux, QByteArray("2") + m.methodSignature());
            m_spies.append(spy);
            connect(m_aux, m, &m_order, m_order.metaObject()->method(m_order.metaObject()->indexOfSlot("hit()")));
        }
    }
    void cleanup()
    {
        m_order.disconnect();
        disconnect(m_aux, nullptr, &m_order, nullptr);
        m_order.names.clear();
        qDeleteAll(m_spies);
        m_spies.clear();
    }

    void defaults()
    {
        AnalogAuxManager fresh;
        QCOMPARE(fresh.AUX1Name(), QString("Aux channel 1"));
        QCOMPARE(fresh.AUX2Name(), QString("Aux channel 2"));
        QCOMPARE(fresh.record(0).port, 5);
        QCOMPARE(fresh.record(1).port, 4);
        QCOMPARE(fresh.AUX1InputSignalText(), QString("0 ... 20 mA"));
        QCOMPARE(fresh.AUX2MesRange(), QString("0 ... 100"));
        QCOMPARE(fresh.AUX1UnitText(), QString("bar"));
        QCOMPARE(fresh.AUX1MaxRange(), QString("100.00"));
        QCOMPARE(fresh.AUX2MinRange(), QString("0.00"));
        QVERIFY(!fresh.AUX1Enable());
        QVERIFY(fresh.record(0).IOEnable);
        QCOMPARE(fresh.record(1).maxInputSignal, 20000);
    }

    // Each setter stores and announces itself, then hands the record on, also when unchanged.
    void setters_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("record");
        QTest::newRow("AUX1 name") << "AUX1Name" << QVariant("Aux channel 1") << "channelDescriptionChanged";
        QTest::newRow("AUX2 unit") << "AUX2Unit" << QVariant(3) << "unitChanged";
        QTest::newRow("AUX1 custom unit") << "AUX1CustomUnit" << QVariant("m") << "unitChanged";
        QTest::newRow("AUX2 minimum") << "AUX2MinRange" << QVariant("-5") << "rangeChanged";
        QTest::newRow("AUX1 maximum") << "AUX1MaxRange" << QVariant("12.75") << "rangeChanged";
        QTest::newRow("AUX2 input signal") << "AUX2InputSignal" << QVariant(2) << "inputSignalChanged";
    }

    void setters()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, record);
        QVERIFY(m_aux->setProperty(property.toLatin1(), value));
        QCOMPARE(emitted(), (QStringList{property + "Changed", record}));
        const AuxChanelDataItem r = recordOf(lastRecord(record));
        QCOMPARE(r.port, property.startsWith("AUX1") ? 5 : 4);
        QCOMPARE(m_aux->property(property.toLatin1()).toString(),
                 property.endsWith("Range") ? QString::number(value.toString().toDouble(), 'f', 2) : value.toString());
    }

    // A range end is kept only as a number both ends of which the channel's numbers carry (at
    // most 16 digits, zero or at least 1e-30, apart; an inverted range is kept); any other text
    // changes nothing, the field shows the end that holds.
    void rangeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("mesRange");
        QTest::newRow("point") << "12.75" << "12.75" << "0 ... 13";
        QTest::newRow("blanks around") << " 3 " << "3.00" << "0 ... 3";
        QTest::newRow("exponent") << "-1.5e2" << "-150.00" << "0 ... -150";
        QTest::newRow("16 digits") << "9999999999999998" << "9999999999999998.00" << "0 ... 9999999999999998";
        QTest::newRow("comma") << "12,5" << "100.00" << "0 ... 100";
        QTest::newRow("empty") << "" << "100.00" << "0 ... 100";
        QTest::newRow("infinity") << "inf" << "100.00" << "0 ... 100";
        QTest::newRow("not a number") << "nan" << "100.00" << "0 ... 100";
        QTest::newRow("overflow") << "1e999" << "100.00" << "0 ... 100";
        QTest::newRow("1e308") << "1e308" << "100.00" << "0 ... 100";
        QTest::newRow("beyond single precision") << "3.5e38" << "100.00" << "0 ... 100";
        QTest::newRow("17 digits") << "20000000000000000" << "100.00" << "0 ... 100";
        QTest::newRow("the other end") << "0" << "100.00" << "0 ... 100";
        // Too small for a trigger level's six digits in a float.
        QTest::newRow("1e-300") << "1e-300" << "100.00" << "0 ... 100";
        QTest::newRow("smallest double") << "5e-324" << "100.00" << "0 ... 100";
        QTest::newRow("1e-31") << "1e-31" << "100.00" << "0 ... 100";
    }

    void rangeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, mesRange);
        m_aux->setAUX1MinRange("0");
        m_aux->setAUX1MaxRange("100");
        m_order.names.clear();
        const bool taken = shown != "100.00";
        QCOMPARE(m_aux->takesRange(0, true, text), taken);
        m_aux->setAUX1MaxRange(text);
        QCOMPARE(m_aux->AUX1MaxRange(), shown);
        QCOMPARE(m_aux->AUX1MesRange(), mesRange);
        // Refused: only the field is told, nothing reaches the channel.
        const QStringList told = taken ? QStringList{"AUX1MaxRangeChanged", "rangeChanged"} : QStringList{"AUX1MaxRangeChanged"};
        QCOMPARE(emitted(), told);
        m_aux->setAUX1MaxRange("100");
    }

    // AUX-1 at 0..250 bar chosen as trigger channel with level 200: every change of its range or
    // unit, from the page or the service, checks the level again on the channel as it is then.
    void triggerLevelFollowsTheInput_data()
    {
        QTest::addColumn<QStringList>("writes"); // property, value, ...
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("unit");
        QTest::newRow("range end 10") << QStringList{"AUX1MaxRange", "10"} << "" << "bar";
        QTest::newRow("range end 300") << QStringList{"AUX1MaxRange", "300"} << "200" << "bar";
        QTest::newRow("range start 201") << QStringList{"AUX1MinRange", "201"} << "" << "bar";
        QTest::newRow("unit °C") << QStringList{"AUX1Unit", "3"} << "" << "\u00b0C";
        QTest::newRow("custom unit") << QStringList{"AUX1CustomUnit", "abc", "AUX1Unit", "1"} << "" << "abc";
    }

    void triggerLevelFollowsTheInput()
    {
        QFETCH(QStringList, writes);
        QFETCH(QString, level);
        QFETCH(QString, unit);
        MeasurementDataLogger *logger = m_app->guiManager()->measurementHandling()->dataLogger();
        // Whatever an earlier function left on AUX-1: bar, 0 ... 250.
        m_aux->setAUX1Unit(2);
        m_aux->setAUX1CustomUnit("");
        m_aux->setAUX1MinRange("0");
        m_aux->setAUX1MaxRange("250");
        m_aux->setAUX1Enable(true);
        const QUuid id = answerAux(5);
        QVERIFY(!id.isNull());
        const auto restore = qScopeGuard([this] {
            m_aux->setAUX1Enable(false);
            m_aux->setAUX1Unit(2);
            m_aux->setAUX1CustomUnit("");
            m_aux->setAUX1MinRange("0");
            m_aux->setAUX1MaxRange("100");
        });
        logger->setTriggerChannel(id);
        QVERIFY(logger->checkTriggerLevelValue("200"));
        logger->setTriggerLevelText("200");
        QCOMPARE(logger->triggerUnit(), QString("bar"));
        for (int i = 0; i + 1 < writes.size(); i += 2)
            QVERIFY(m_aux->setProperty(writes[i].toLatin1(), writes[i + 1]));
        QCOMPARE(logger->triggerLevelText(), level);
        QCOMPARE(logger->triggerLevelSet(), !level.isEmpty());
        QCOMPARE(logger->triggerUnit(), unit);
        QCOMPARE(logger->triggerChannelId(), id);
    }

    void inputSignalSpans()
    {
        m_aux->setAUX2InputSignal(2);
        QCOMPARE(m_aux->record(1).maxInputSignal, 10000000);
        QCOMPARE(m_aux->record(0).maxInputSignal, 20000);
        m_aux->setAUX2InputSignal(1);
        QCOMPARE(m_aux->record(1).minInputSignal, 4000);
        // A signal no page offers is refused: the input keeps its signal and span.
        m_aux->setAUX2InputSignal(7);
        QCOMPARE(m_aux->record(1).minInputSignal, 4000);
        QCOMPARE(m_aux->AUX2InputSignalText(), QString("4 ... 20 mA"));
        m_aux->setAUX2InputSignal(0);
    }

    // On twice creates one sensor; off removes it; writing the state it has does nothing.
    void enableCreatesAndRemovesTheSensorOnce()
    {
        m_aux->setAUX2Enable(false);
        QCOMPARE(emitted(), QStringList());
        m_aux->setAUX1Enable(true);
        m_aux->setAUX1Enable(true);
        m_aux->setAUX2Enable(true);
        QCOMPARE(emitted(), (QStringList{"AUX1EnableChanged", "createAnalogSensor", "AUX2EnableChanged", "createAnalogSensor"}));
        QCOMPARE(sent(14), 2);
        const QUuid aux2 = answerAux(4);
        QVERIFY(!aux2.isNull());
        QCOMPARE(m_aux->record(1).channelId, aux2);

        m_order.names.clear();
        m_aux->setAUX2IOEnable(false);
        m_aux->setAUX2Enable(false);
        // What rests on the channel learns that it was switched off before it goes.
        QCOMPARE(emitted(), (QStringList{"AUX2EnableChanged", "channelSwitchedOff", "removeAnalogAuxSensor"}));
        QCOMPARE(lastRecord("channelSwitchedOff").toUuid(), aux2);
        const AuxChanelDataItem removed = recordOf(lastRecord("removeAnalogAuxSensor"));
        QCOMPARE(removed.port, 4);
        QVERIFY(removed.IOEnable);
        QCOMPARE(sent(10), 1);
        QVERIFY(!m_sdm->channelsManager()->channelByUuid(aux2));
    }

    void channelIdsAndDescriptions()
    {
        const AuxChanelDataItem before0 = m_aux->record(0), before1 = m_aux->record(1);
        m_aux->auxSensorCreated(3, QUuid::createUuid());
        QCOMPARE(m_aux->record(0).channelId, before0.channelId);
        QCOMPARE(m_aux->record(1).channelId, before1.channelId);
        // The channel edit page's name for an AUX channel is its input's: the input's pages
        // and what the channel is made from hear of it; a name the input's field does not take
        // gives the channel back the one that holds.
        m_aux->updateAuxDescription(2, "Pump");
        m_aux->updateAuxDescription(3, "Nothing");
        QCOMPARE(m_aux->AUX2Name(), QString("Pump"));
        QCOMPARE(m_aux->AUX1Name(), before0.name);
        QCOMPARE(emitted(), (QStringList{"AUX2NameChanged", "channelDescriptionChanged"}));
        QCOMPARE(recordOf(lastRecord("channelDescriptionChanged")).name, QString("Pump"));
        m_order.names.clear();
        m_aux->updateAuxDescription(2, "Seventeen letters");
        QCOMPARE(m_aux->AUX2Name(), QString("Pump"));
        QCOMPARE(emitted(), (QStringList{"AUX2NameChanged", "channelDescriptionChanged"}));
        QCOMPARE(recordOf(lastRecord("channelDescriptionChanged")).name, QString("Pump"));
        m_aux->setAUX2Name("Aux channel 2");
    }

    // AUX-2 switched on through the service and written at once, in either order of its range
    // ends and with its other settings, the co-processor's answer that brings the channel
    // coming before, between or after the writes: every answered write reaches the channel,
    // which ends as one switched on with those settings already written.
    void writesRightAfterTheSwitchOnReachTheChannel_data()
    {
        QTest::addColumn<QVariantList>("writes"); // {sub-index, value} of 0x9011, in order
        QTest::addColumn<int>("answerAfter");      // the writes answered before the channel comes
        const auto write = [](int subIndex, const QVariant &value) { return QVariant(QVariantList{subIndex, value}); };
        const QMap<QString, QVariantList> sequences{
            {"range start then end", {write(4, 100.0), write(5, 0.0)}},
            {"range end then start", {write(5, 200.0), write(4, 100.0)}},
            {"name, signal, units, range",
             {write(2, QStringLiteral("Tank")), write(3, qlonglong(2)), write(6, QStringLiteral("l/h")),
              write(7, qlonglong(1)), write(5, 10.0)}},
        };
        for (auto it = sequences.begin(); it != sequences.end(); ++it) {
            for (int answerAfter = 0; answerAfter <= it.value().size(); ++answerAfter)
                QTest::addRow("%s, answer after %d", qPrintable(it.key()), answerAfter) << it.value() << answerAfter;
        }
    }

    void writesRightAfterTheSwitchOnReachTheChannel()
    {
        QFETCH(QVariantList, writes);
        QFETCH(int, answerAfter);
        using namespace maintenancetest;
        api::MiddlewareObjectDirectory *directory = api::MiddlewareObjectDirectory::getInstance();
        aux2Off("50");
        const auto restore = qScopeGuard([this] { aux2Off("100"); });
        QVERIFY(writeEntry(directory, 0x9011, 1, true));
        QUuid id;
        for (int i = 0; i < writes.size(); ++i) {
            if (i == answerAfter)
                id = answerAux(4);
            const QVariantList w = writes[i].toList();
            QVERIFY2(writeEntry(directory, 0x9011, w[0].toInt(), w[1]), qPrintable(w[0].toString()));
            QCOMPARE(readEntry(directory, 0x9011, w[0].toInt()), w[1]);
        }
        if (answerAfter == writes.size())
            id = answerAux(4);
        const auto *channel = qobject_cast<ChannelAnalogAux *>(m_sdm->channelsManager()->channelByUuid(id));
        QVERIFY(channel);
        // What the service answered is what the channel measures with, and what its row of
        // 0x9050 shows.
        double start = 0, end = 50;
        for (const QVariant &v : qAsConst(writes)) {
            const QVariantList w = v.toList();
            if (w[0].toInt() == 4)
                start = w[1].toDouble();
            if (w[0].toInt() == 5)
                end = w[1].toDouble();
            if (w[0].toInt() == 2)
                QCOMPARE(channel->description(), w[1].toString());
        }
        QCOMPARE(channel->rangeMin(), start);
        QCOMPARE(channel->rangeMax(), end);
        const int row = m_sdm->channelsManager()->allChannels().indexOf(const_cast<ChannelAnalogAux *>(channel));
        const QStringList summary = readEntry(directory, 0x9050, row + 1).toString().split(QLatin1Char(','));
        QCOMPARE(summary.value(0), QString("AUX-2"));
        QCOMPARE(summary.value(2).toDouble(), start);
        QCOMPARE(summary.value(3).toDouble(), end);
        const QString written = channelState(channel);

        // A channel list the co-processor sends again makes the channel anew, with the same.
        const auto *relisted = qobject_cast<ChannelAnalogAux *>(m_sdm->channelsManager()->channelByUuid(answerAux(4)));
        QVERIFY(relisted);
        QCOMPARE(channelState(relisted), written);

        // The same settings on the input switched on again, all written before.
        QVERIFY(writeEntry(directory, 0x9011, 1, false));
        QVERIFY(writeEntry(directory, 0x9011, 1, true));
        const auto *again = qobject_cast<ChannelAnalogAux *>(m_sdm->channelsManager()->channelByUuid(answerAux(4)));
        QVERIFY(again);
        QCOMPARE(written, channelState(again));
    }

    // Whatever path sets up AUX-2's channel (the channel edit page: name, colour, switched
    // off, place; the AUX pages; the service; a preset; a template; the last configuration at
    // the start), the channel still shows it when the co-processor sends its channel list
    // again and the channel is made anew.
    void whatEachPathSetsOutlivesARepeatedList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("set"); // what the channel shows once the path has run
        const QVariantMap named{{"description", QStringLiteral("Kessel")}};
        QTest::newRow("edit page: name") << "edit name" << named;
        QTest::newRow("edit page: colour") << "edit colour" << QVariantMap{{"colour", QStringLiteral("#7030a0")}};
        QTest::newRow("edit page: switched off") << "edit off" << QVariantMap{{"active", false}};
        QTest::newRow("edit page: first place") << "edit place" << QVariantMap{{"place", 0}};
        QTest::newRow("AUX page: name") << "page name" << named;
        QTest::newRow("AUX page: range") << "page range" << QVariantMap{{"min", 10.0}, {"max", 20.0}};
        QTest::newRow("AUX page: unit") << "page unit" << QVariantMap{{"quantity", 3}};
        QTest::newRow("service: name") << "service name" << named;
        QTest::newRow("preset") << "preset"
                                << QVariantMap{{"description", QStringLiteral("Kessel")}, {"min", 5.0}, {"max", 25.0}, {"quantity", 3}};
        QTest::newRow("template") << "template"
                                  << QVariantMap{{"description", QStringLiteral("Kessel")}, {"min", 5.0}, {"max", 25.0},
                                                 {"colour", QStringLiteral("#7030a0")}, {"place", 0}};
        QTest::newRow("last configuration at the start")
            << "start" << QVariantMap{{"description", QStringLiteral("Kessel")}, {"colour", QStringLiteral("#7030a0")}, {"place", 0}};
    }

    void whatEachPathSetsOutlivesARepeatedList()
    {
        QFETCH(QString, path);
        QFETCH(QVariantMap, set);
        const StickFolder folder;
        QVERIFY(folder.ready());
        managers::ChannelsManager *channels = m_sdm->channelsManager();
        aux2Off("50");
        const auto restore = qScopeGuard([this] {
            aux1Defaults();
            aux2Off("100");
        });
        // AUX-1 first, then AUX-2 behind it.
        m_aux->setAUX1Enable(true);
        QVERIFY(!answerAux(5).isNull());
        m_aux->setAUX2Enable(true);
        const QUuid id = answerAux(4);
        QVERIFY(channels->channelByUuid(id));
        QCOMPARE(channels->allChannels().size(), 2);

        // The edit page as its screen drives it: the AUX-2 row chosen, changed, confirmed.
        ChannelsEditDataModel page;
        const auto editAux2 = [&](const std::function<void(int row)> &change) {
            page.setList(channels);
            int row = -1;
            for (int i = 0; i < page.rowCount(); ++i) {
                if (page.data(page.index(i), ChannelsEditDataModel::NameRole).toString() == "AUX-2")
                    row = i;
            }
            QVERIFY(row >= 0);
            page.setSelectedChannel(row);
            change(row);
            page.confirmChanges();
        };
        const auto templateRecord = [] {
            auto t = managers::TemplateChannelPtr::create();
            t->setDescriptor("AUX-2");
            t->setAssignedDescriptor("AUX-2");
            t->setMatchState(1);
            t->setDescription("Kessel");
            t->setQuantity(2);
            t->setInputSignal(0);
            t->setMinRange(5);
            t->setMaxRange(25);
            t->setIoActive(true);
            t->setColor("#7030a0");
            return managers::TemplateChannelList{t};
        };
        managers::TemplateTargets targets;
        targets.channels = channels;
        targets.aux = m_aux;
        if (path == "edit name") {
            editAux2([&](int) {
                page.setChannelDescriptionEditEnable(true);
                page.setSelectedChannelDescriptorAndPosition("Kessel");
            });
        } else if (path == "edit colour") {
            editAux2([&](int) {
                page.setChannelColorEdit(true);
                page.setSelectedChannelColor("#7030a0");
            });
        } else if (path == "edit off") {
            editAux2([&](int row) { page.setData(page.index(row), false, ChannelsEditDataModel::ActiveIORole); });
        } else if (path == "edit place") {
            editAux2([&](int) {
                page.setChannelIndexPositionEnable(true);
                page.setSelectedChannelDescriptorAndPosition("0");
            });
        } else if (path == "page name") {
            m_aux->setAUX2Name("Kessel");
        } else if (path == "page range") {
            m_aux->setAUX2MaxRange("20");
            m_aux->setAUX2MinRange("10");
        } else if (path == "page unit") {
            m_aux->setAUX2Unit(3);
        } else if (path == "service name") {
            QVERIFY(maintenancetest::writeEntry(api::MiddlewareObjectDirectory::getInstance(), 0x9011, 2, QStringLiteral("Kessel")));
        } else if (path == "preset") {
            QVERIFY(markPresetForAux2());
            m_aux->handleLoadFromLibraryChannelTwo();
        } else if (path == "template") {
            managers::templatematching::apply(templateRecord(), targets, managers::TemplateApplyRules());
        } else if (path == "start") {
            managers::TemplateApplyRules start;
            start.modelReset = false;
            start.switchAllOff = true;
            start.configureExisting = false;
            start.inactiveKeepsLook = true;
            managers::templatematching::apply(templateRecord(), targets, start);
        }

        const auto shown = [channels](const AbstractChannel *c) {
            return QVariantMap{{"description", c->description()}, {"colour", c->colour()},
                               {"active", c->isIoEnabled() && channels->activeChannels().contains(const_cast<AbstractChannel *>(c))},
                               {"place", int(channels->allChannels().indexOf(const_cast<AbstractChannel *>(c)))},
                               {"activePlace", int(channels->activeChannels().indexOf(const_cast<AbstractChannel *>(c)))},
                               {"min", c->rangeMin()}, {"max", c->rangeMax()}, {"quantity", c->quantity()}};
        };
        const auto *channel = qobject_cast<ChannelAnalogAux *>(channels->channelByUuid(id));
        QVERIFY(channel);
        const QVariantMap before = shown(channel);
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            QCOMPARE(before.value(it.key()), it.value());
        if (set.contains("description"))
            QCOMPARE(m_aux->AUX2Name(), set.value("description").toString());
        const QString state = channelState(channel);

        const auto *relisted = qobject_cast<ChannelAnalogAux *>(channels->channelByUuid(answerAux(4)));
        QVERIFY(relisted);
        QVERIFY(relisted != channel);
        const QVariantMap after = shown(relisted);
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            QCOMPARE(after.value(it.key()).toString(), it.value().toString());
        QCOMPARE(after, before);
        QCOMPARE(channelState(relisted), state);
    }

    // A preset loaded onto an input switched off meanwhile (through the service, while the
    // library page was open) leaves it off, as its pages show it: it has neither sensor nor
    // channel, and it comes on with the preset when it is switched on.
    void aPresetLeavesAnInputThatIsOffOff()
    {
        const StickFolder folder;
        QVERIFY(folder.ready());
        const auto restore = qScopeGuard([this] { aux2Off("100"); });
        QVERIFY(markPresetForAux2());
        QVERIFY(!m_aux->AUX2Enable());
        const int channelsBefore = m_sdm->channelsManager()->allChannels().size();
        m_sent.clear();
        m_aux->handleLoadFromLibraryChannelTwo();
        QVERIFY(!m_aux->AUX2Enable());
        QVERIFY(!m_aux->record(1).enable);
        QCOMPARE(sent(14), 0); // no configuration of the input
        QVERIFY(!m_sdm->sensors().contains(4));
        QCOMPARE(m_sdm->channelsManager()->allChannels().size(), channelsBefore);
        QCOMPARE(m_aux->AUX2Name(), QString("Kessel"));
        QCOMPARE(m_aux->AUX2MesRange(), QString("5 ... 25"));

        m_aux->setAUX2Enable(true);
        const auto *channel = qobject_cast<ChannelAnalogAux *>(m_sdm->channelsManager()->channelByUuid(answerAux(4)));
        QVERIFY(channel);
        QCOMPARE(channel->description(), QString("Kessel"));
        QCOMPARE(channel->rangeMin(), 5.0);
        QCOMPARE(channel->rangeMax(), 25.0);
        QCOMPARE(channel->quantity(), 3);
        QCOMPARE(m_aux->AUX2InputSignal(), 1);
        // The input's configuration asks for 4-20 mA.
        QCOMPARE(m_sent.last().payload.mid(6, 4).toHex(), QByteArray("01000000"));
    }

    // The stick's library: AUX1's defaults saved into an empty library, then a preset loaded
    // into the running AUX1 channel.
    void saveAndLoadThroughTheLibrary()
    {
        const StickFolder folder;
        QVERIFY(folder.ready());
        const QString &stick = folder.path;
        const auto restore = qScopeGuard([this] { aux1Defaults(); });
        AnalogAuxManager fresh;
        fresh.setParent(m_app->guiManager());
        managers::UsbManager::getInstance()->setUsbConnected(true);
        AnalogAuxLibraryDataList *library = m_app->analogAuxLibraryDataList();
        QVERIFY(library->auxLibraryFlag());

        const int commands = platform::SystemCommandRunner::instance().recordedCommands().size();
        QSignalSpy popUps(library, &AnalogAuxLibraryDataList::signalPopUpMessage);
        fresh.handleSaveAuxChannelOneToLibrary();
        QFile file(stick + "/AuxLibrary.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString json = QStringLiteral(
            R"({"auxChannelList":[{"customUnit":"","maxRange":100,"minRange":0,"name":"Aux channel 1","physicalQuantity":2,"signalInputType":0}]})");
        QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char *>(json.utf16()), json.size() * 2));
        // The library's flush first; the message log that follows the pop-up flushes too.
        QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().value(commands), QString("/bin/sync"));
        QCOMPARE(popUps.count(), 1);
        QCOMPARE(popUps[0][0].toString(), QString("Einstellung in AUX Datenbank gespeichert"));

        // A preset 4-20 mA, temperature, 0 ... 150 into the running AUX1.
        AnalogAuxDataItem preset = temperaturePreset("Oil temp", 0, 150);
        library->handleSaveAuxChannelToLibrary(preset);
        m_aux->setAUX1Enable(true);
        const QUuid id = answerAux(5);
        m_order.names.clear();
        m_sent.clear();
        m_aux->handleLoadFromLibraryChannelOne(); // nothing marked yet
        QCOMPARE(emitted(), QStringList());
        library->setChannelAUX1SelectedAtIndex(0);
        m_aux->handleLoadFromLibraryChannelOne();
        QCOMPARE(emitted(), (QStringList{"AUX1InputSignalChanged", "inputSignalChanged", "channelChanged"}));
        const AuxChanelDataItem r = m_aux->record(0);
        QCOMPARE(r.port, 5);
        QVERIFY(r.enable && r.IOEnable);
        QCOMPARE(r.interval, 1000);
        QCOMPARE(r.minInputSignal, 4000);
        QCOMPARE(r.maxInputSignal, 20000);
        QCOMPARE(r.unit, 3);
        QCOMPARE(r.name, QString("Oil temp"));
        QCOMPARE(recordOf(lastRecord("channelChanged")).maxRange, 150.0);
        // The co-processor hears the new signal type; the channel takes the preset.
        QCOMPARE(sent(15), 1);
        QCOMPARE(m_sent.last().payload, QByteArray::fromHex("05000100"));
        AbstractChannel *channel = m_sdm->channelsManager()->channelByUuid(id);
        QVERIFY(channel);
        QCOMPARE(channel->description(), QString("Oil temp"));
        QCOMPARE(channel->quantity(), 3);
        QCOMPARE(channel->rangeMax(), 150.0);
        QCOMPARE(m_aux->AUX1UnitText(), QString("°C"));
        QCOMPARE(m_aux->AUX1MesRange(), QString("0 ... 150"));
    }

    // A preset from the stick's file (UTF-16, as the library is written) loaded into the
    // running AUX1 as the library page does: taken only as the input's entries take their
    // values, refused as a whole where a signal, unit or range is none the input takes, its name
    // and custom unit cleaned to what their fields take; the user is told either way.
    void presetsTakenAsTheEntriesTakeThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("customUnit");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("signal");
        QTest::addColumn<double>("maxRange");
        QTest::addColumn<QString>("takenName"); // "-": the preset is refused
        QTest::addColumn<QString>("takenUnit");
        QTest::addColumn<QString>("popUp");

        const QString cleaned = "AUX-Voreinstellung geladen. Name oder Einheit angepasst";
        const QString refused = "AUX-Voreinstellung ungültig. Nicht geladen";
        const QString bom(QChar(0xfeff));
        const QString override(QChar(0x202e));
        const QString long45 = "Tank" + QString(41, QLatin1Char('x'));
        QTest::newRow("as the entries take it") << "Oil temp" << "l/h" << 1 << 1 << 150.0 << "Oil temp" << "l/h" << "";
        QTest::newRow("a stick's preset of everything wrong")
            << bom + "Tank\t" + long45 << override + "abcdefghijklm" << 99 << 9 << 150.0 << "-" << "" << refused;
        QTest::newRow("unknown unit") << "Tank" << "" << 99 << 0 << 150.0 << "-" << "" << refused;
        QTest::newRow("unit without a unit list") << "Tank" << "" << 5 << 0 << 150.0 << "-" << "" << refused;
        QTest::newRow("unknown signal") << "Tank" << "" << 2 << 9 << 150.0 << "-" << "" << refused;
        QTest::newRow("negative signal") << "Tank" << "" << 2 << -1 << 150.0 << "-" << "" << refused;
        QTest::newRow("range the counts cannot carry") << "Tank" << "" << 2 << 0 << 1e308 << "-" << "" << refused;
        QTest::newRow("leading byte order mark") << bom + "Tank" << "" << 2 << 0 << 150.0 << "Tank" << "" << cleaned;
        QTest::newRow("tab inside") << "Tank\t1" << "" << 2 << 0 << 150.0 << "Tank1" << "" << cleaned;
        QTest::newRow("line feed and separator") << "A\nB" + QString(QChar(0x2028)) + "C" << "" << 2 << 0 << 150.0
                                                 << "ABC" << "" << cleaned;
        QTest::newRow("45 characters") << long45 << "" << 2 << 0 << 150.0 << long45.left(16) << "" << cleaned;
        QTest::newRow("a pair not cut in two") << QString(15, QLatin1Char('a')) + QString::fromUtf16(u"\U0001F600")
                                               << "" << 2 << 0 << 150.0 << QString(15, QLatin1Char('a')) << "" << cleaned;
        QTest::newRow("custom unit with an override")
            << "Tank" << override + "kg/h" << 1 << 0 << 150.0 << "Tank" << "kg/h" << cleaned;
        QTest::newRow("custom unit of 14 characters")
            << "Tank" << override + "abcdefghijklm" << 1 << 0 << 150.0 << "Tank" << "abcdef" << cleaned;
        QTest::newRow("16 characters beyond U+FFFF as they are")
            << QString::fromUtf16(u"\U0001F600") + QString(14, QLatin1Char('b')) << "" << 2 << 2 << 150.0
            << QString::fromUtf16(u"\U0001F600") + QString(14, QLatin1Char('b')) << "" << "";
    }

    void presetsTakenAsTheEntriesTakeThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, customUnit);
        QFETCH(int, quantity);
        QFETCH(int, signal);
        QFETCH(double, maxRange);
        QFETCH(QString, takenName);
        QFETCH(QString, takenUnit);
        QFETCH(QString, popUp);

        const StickFolder folder;
        QVERIFY(folder.ready());
        const QString &stick = folder.path;
        const auto restore = qScopeGuard([this] { aux1Defaults(); });
        QJsonObject preset{{"name", name}, {"customUnit", customUnit}, {"physicalQuantity", quantity},
                           {"signalInputType", signal}, {"minRange", 0}, {"maxRange", maxRange}};
        // A U+FEFF as the escape a file may hold (a raw one opening a string is dropped by the
        // JSON reading).
        const QString json = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"auxChannelList", QJsonArray{preset}}}).toJson(QJsonDocument::Compact))
                                 .replace(QChar(0xfeff), QStringLiteral("\\ufeff"));
        QFile file(stick + "/AuxLibrary.json");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(reinterpret_cast<const char *>(json.utf16()), json.size() * 2) == json.size() * 2);
        file.close();
        managers::UsbManager::getInstance()->setUsbConnected(true);
        AnalogAuxLibraryDataList *library = m_app->analogAuxLibraryDataList();
        QCOMPARE(library->count(), 1);
        QCOMPARE(library->getAnalogAuxDataItemAtIndex(0)->name, name);

        m_aux->setAUX1Enable(true);
        answerAux(5);
        const AuxChanelDataItem before = m_aux->record(0);
        m_order.names.clear();
        QSignalSpy popUps(library, &AnalogAuxLibraryDataList::signalPopUpMessage);
        library->setChannelAUX1SelectedAtIndex(0);
        m_aux->handleLoadFromLibraryChannelOne();

        QCOMPARE(popUps.count(), popUp.isEmpty() ? 0 : 1);
        if (!popUp.isEmpty())
            QCOMPARE(popUps[0][0].toString(), popUp);
        const AuxChanelDataItem r = m_aux->record(0);
        if (takenName == "-") {
            QCOMPARE(emitted(), QStringList());
            QCOMPARE(r.name, before.name);
            QCOMPARE(r.unit, before.unit);
            QCOMPARE(r.customUnit, before.customUnit);
            QCOMPARE(r.inputSignalType, before.inputSignalType);
            QCOMPARE(r.maxRange, before.maxRange);
            return;
        }
        QCOMPARE(r.name, takenName);
        QCOMPARE(r.customUnit, takenUnit);
        QCOMPARE(r.unit, quantity);
        QCOMPARE(r.inputSignalType, signal);
        QCOMPARE(r.maxRange, maxRange);
        // What was loaded is what the service's entries read and would take written.
        QVERIFY(AnalogAuxManager::isName(m_aux->AUX1Name()));
        QVERIFY(AnalogAuxManager::isCustomUnit(m_aux->AUX1CustomUnit()));
        QVERIFY(AnalogAuxManager::isUnit(m_aux->AUX1Unit()));
        QVERIFY(AnalogAuxManager::isInputSignal(m_aux->AUX1InputSignal()));
    }

    // The setters the pages, templates and the service write through take what the entries
    // take: anything else changes nothing, and the field is told the value that holds.
    void settersRefuseWhatTheEntriesRefuse_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name with a leading byte order mark") << "AUX1Name" << QVariant(QString(QChar(0xfeff)) + "Tank");
        QTest::newRow("name with a tab") << "AUX2Name" << QVariant("Tank\t1");
        QTest::newRow("name of 17 characters") << "AUX1Name" << QVariant(QString(17, QLatin1Char('n')));
        QTest::newRow("custom unit with an override") << "AUX1CustomUnit" << QVariant(QString(QChar(0x202e)) + "kg");
        QTest::newRow("custom unit of 7 characters") << "AUX2CustomUnit" << QVariant("abcdefg");
        QTest::newRow("unit 99") << "AUX1Unit" << QVariant(99);
        QTest::newRow("unit without a unit list") << "AUX2Unit" << QVariant(5);
        QTest::newRow("signal 9") << "AUX1InputSignal" << QVariant(9);
        QTest::newRow("signal -1") << "AUX2InputSignal" << QVariant(-1);
    }

    void settersRefuseWhatTheEntriesRefuse()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        const QVariant before = m_aux->property(property.toLatin1());
        const AuxChanelDataItem record = m_aux->record(property.startsWith("AUX1") ? 0 : 1);
        m_order.names.clear();
        m_aux->setProperty(property.toLatin1(), value);
        QCOMPARE(m_aux->property(property.toLatin1()), before);
        QCOMPARE(emitted(), QStringList{property + "Changed"});
        const AuxChanelDataItem after = m_aux->record(property.startsWith("AUX1") ? 0 : 1);
        QCOMPARE(after.minInputSignal, record.minInputSignal);
        QCOMPARE(after.maxInputSignal, record.maxInputSignal);
    }

    // The ends of a range are shown with the digits it takes to tell them apart: the input's row
    // and configuration ("min ... max", whole numbers where they tell), the display value page
    // (two decimals at least).
    void rangeEndsToldApart_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("mesRange");
        QTest::addColumn<QString>("minText");
        QTest::addColumn<QString>("maxText");
        QTest::newRow("whole") << 0.0 << 100.0 << "0 ... 100" << "0.00" << "100.00";
        QTest::newRow("tenths") << 12.2 << 12.4 << "12.2 ... 12.4" << "12.20" << "12.40";
        QTest::newRow("thousandths") << 0.001 << 0.002 << "0.001 ... 0.002" << "0.001" << "0.002";
        QTest::newRow("thousandths inverted") << 0.002 << 0.001 << "0.002 ... 0.001" << "0.002" << "0.001";
        QTest::newRow("apart in the fourth decimal") << 0.0015 << 0.002 << "0.0015 ... 0.0020" << "0.0015" << "0.0020";
        QTest::newRow("around zero, no -0") << -0.001 << 0.001 << "-0.001 ... 0.001" << "-0.001" << "0.001";
        QTest::newRow("below zero, no -0") << -0.4 << 100.0 << "0 ... 100" << "-0.40" << "100.00";
        QTest::newRow("too small for decimals") << 1e-300 << 2e-300 << "1e-300 ... 2e-300" << "1e-300" << "2e-300";
    }

    void rangeEndsToldApart()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(QString, mesRange);
        QFETCH(QString, minText);
        QFETCH(QString, maxText);
        QCOMPARE(AuxChanelDataItem::rangeText(minimum, maximum), mesRange);
        const QPair<QString, QString> ends = AuxChanelDataItem::rangeEnds(minimum, maximum, 2);
        QCOMPARE(ends.first, minText);
        QCOMPARE(ends.second, maxText);

        // As AUX2 shows it, where its range rules take the ends.
        const auto restore = qScopeGuard([this] {
            m_aux->setAUX2MaxRange("100");
            m_aux->setAUX2MinRange("0");
        });
        m_aux->setAUX2MinRange(QString::number(minimum, 'g', 17));
        if (!m_aux->takesRange(1, true, QString::number(maximum, 'g', 17)))
            return;
        m_aux->setAUX2MaxRange(QString::number(maximum, 'g', 17));
        QCOMPARE(m_aux->AUX2MesRange(), mesRange);
        QCOMPARE(m_aux->AUX2MinRange(), minText);
        QCOMPARE(m_aux->AUX2MaxRange(), maxText);
    }

    void callsFromOtherThreadsRunOnTheGuiThread()
    {
        QThread *ranOn = nullptr;
        connect(m_aux, &AnalogAuxManager::AUX1NameChanged, this, [&] { ranOn = QThread::currentThread(); },
                Qt::DirectConnection);
        QString readBack;
        qovii::test::runOnAnotherThread([&] {
            m_aux->setAUX1Name("From afar");
            readBack = m_aux->AUX1Name();
        });
        QCOMPARE(ranOn, QThread::currentThread());
        QCOMPARE(readBack, QString("From afar"));
        disconnect(m_aux, &AnalogAuxManager::AUX1NameChanged, this, nullptr);
    }

private:
    // The manager's signals since init, in order.
    QStringList emitted()
    {
        const QStringList names = m_order.names;
        m_order.names.clear();
        return names;
    }
    QVariant lastRecord(const QString &signal)
    {
        for (QSignalSpy *spy : qAsConst(m_spies)) {
            if (spy->signal().startsWith(signal.toLatin1() + "(") && !spy->isEmpty())
                return spy->last().value(0);
        }
        return QVariant();
    }
    int sent(int id) const
    {
        int n = 0;
        for (const Sent &s : m_sent)
            n += s.id == id;
        return n;
    }
    // AUX-1 as the factory sets it up: off, 0 ... 100 bar on 0-20 mA.
    void aux1Defaults()
    {
        m_aux->setAUX1Enable(false);
        m_aux->setAUX1Name("Aux channel 1");
        m_aux->setAUX1Unit(2);
        m_aux->setAUX1CustomUnit("");
        m_aux->setAUX1InputSignal(0);
        m_aux->setAUX1MinRange("0");
        m_aux->setAUX1MaxRange("100");
    }
    // AUX-2 off, 0 ... maxRange bar on 0-20 mA.
    void aux2Off(const QString &maxRange)
    {
        m_aux->setAUX2Enable(false);
        m_aux->setAUX2Name("Aux channel 2");
        m_aux->setAUX2InputSignal(0);
        m_aux->setAUX2Unit(2);
        m_aux->setAUX2CustomUnit("");
        m_aux->setAUX2MinRange("0");
        m_aux->setAUX2MaxRange(maxRange);
    }
    // The preset "Kessel" (4-20 mA, temperature, 5 ... 25) in the stick's library, marked for
    // AUX2; the stick folder is the caller's.
    bool markPresetForAux2()
    {
        managers::UsbManager::getInstance()->setUsbConnected(true);
        AnalogAuxLibraryDataList *library = m_app->analogAuxLibraryDataList();
        if (!library->auxLibraryFlag())
            return false;
        AnalogAuxDataItem preset = temperaturePreset("Kessel", 5, 25);
        library->handleSaveAuxChannelToLibrary(preset);
        library->setChannelAUX2SelectedAtIndex(0);
        return true;
    }
    // What a channel measures with: range, unit, name and the input's scaling.
    static QString channelState(const ChannelAnalogAux *c)
    {
        const AnalogScaling &s = c->scaling();
        return QStringLiteral("%1 ... %2 (%3) %4 \"%5\" quantity %6, input %7 ... %8, conditioning %9 %10 %11")
            .arg(c->rangeMin())
            .arg(c->rangeMax())
            .arg(c->fullScale())
            .arg(c->unitName(), c->description())
            .arg(c->quantity())
            .arg(s.inputMin)
            .arg(s.inputMax)
            .arg(s.conditioning0)
            .arg(s.conditioning1)
            .arg(s.conditioning2);
    }
    // The co-processor's answer to the configuration of an AUX input: its channel list.
    QUuid answerAux(int port)
    {
        QUuid id;
        auto c = connect(m_sdm, &SensorDeviceManager::sendAuxChannelId, this, [&](int, QUuid uuid) { id = uuid; });
        QByteArray list = channelList(uint16_t(port), QVector<uint16_t>{0}, 0);
        m_sdm->onAuxChannelsMessage(list.size(), list.data());
        disconnect(c);
        return id;
    }

    DispatchApp *m_fixture = nullptr;
    QtApplicationManager *m_app = nullptr;
    AnalogAuxManager *m_aux = nullptr;
    SensorDeviceManager *m_sdm = nullptr;
    QStringList m_reports;
    QVector<Sent> m_sent;
    QList<QSignalSpy *> m_spies;
    SignalOrder m_order;
};

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestAnalogAuxManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analogauxmanager.moc"
