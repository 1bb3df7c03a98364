// Applying a compared template inside the application object after its pre-GUI step: channel
// order and active list, descriptions and colours, the AUX inputs switched on at their template
// position, the calculated channels' inputs, and connected channels the template lacks keeping
// their live configuration.
#include "SensorMessages.h"
#include "TemplateAppRig.h"
#include "TestApp.h"
#include "channels/ChannelCalculation.h"
#include "inputs/VADCManager.h"
#include "measurement/MeasurementSettings.h"
#include "templates/TemplateChannel.h"
#include "templates/TemplateChannelDataModel.h"
#include "templates/TemplateChannelManager.h"

#include <QSignalSpy>
#include <QtTest>

using managers::ChannelsManager;
using managers::QtApplicationManager;
using managers::SensorDeviceManager;
using managers::TemplateChannel;
using managers::TemplateChannelList;
using managers::TemplateChannelManager;
using managers::TemplateChannelPtr;

namespace {

TemplateChannelPtr record(const QString &descriptor, bool active, const QString &colour,
                          const QString &description)
{
    auto r = TemplateChannelPtr::create();
    r->setDescriptor(descriptor);
    r->setDescription(description);
    r->setMinRange(0.0);
    r->setMaxRange(100.0);
    r->setQuantity(2);
    r->setDefaultUnitType(0);
    r->setIoActive(active);
    r->setColor(colour);
    return r;
}

QStringList names(const ChannelsManager::ChannelVector &channels)
{
    return TemplateAppRig::names(channels);
}

} // namespace

class TestTemplateApply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_rig = new TemplateAppRig;
        QVERIFY(m_rig->fixture.ready());
        m_app = m_rig->app;
        m_sdm = m_rig->sensors;
        m_aux = m_rig->aux;
        m_calc = m_rig->calc;
        m_sdm->setFrameSender([this](int id, int, const void *) {
            m_sent << id;
            return 0;
        });
        m_manager = new TemplateChannelManager(m_app);
        m_manager->setTemplateSource([this] { return m_records; });
    }
    void cleanupTestCase() { delete m_rig; }

    void init()
    {
        m_rig->clear();
        m_records.clear();
        m_sent.clear();
    }

    // A matched record moves its channel to the record's position in both lists and gives it the
    // record's flag, description and colour; channels the template lacks go off unless the user
    // switched their row on, and keep their description and colour.
    void orderActiveFlagsAndLooks()
    {
        QVector<AbstractChannel *> ina;
        for (int n = 1; n <= 6; ++n)
            ina << input(QStringLiteral("INA-%1").arg(n));
        ina[2]->setColour("#0000ff");
        m_records = {record("INA-6", true, "#aa0000", "Pump"), record("INA-2", false, "#bb0000", "Spare")};
        m_manager->handleCompareTemplateChannels();
        QCOMPARE(m_manager->templateChannelCount(), 6);
        // The user switches the row of INA-4 (an extra channel) on.
        managers::TemplateChannelDataModel model;
        model.setList(m_manager);
        QVERIFY(model.setData(model.index(4), true, managers::TemplateChannelDataModel::ChannelIOActiveRole));

        QSignalSpy pre(list(), &ChannelsManager::preModelReset);
        QSignalSpy post(list(), &ChannelsManager::postModelReset);
        m_manager->updateListBasedOnTemplateAssignement();
        QCOMPARE(pre.count(), 1);
        QCOMPARE(post.count(), 1);
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-6", "INA-2", "INA-1", "INA-3", "INA-4", "INA-5"}));
        QCOMPARE(names(list()->activeChannels()), (QStringList{"INA-6", "INA-4"}));
        QCOMPARE(list()->numberOfActiveChannels(), 2);
        QCOMPARE(ina[5]->description(), QString("Pump"));
        QCOMPARE(ina[5]->colour(), QString("#aa0000"));
        QVERIFY(!ina[1]->isIoEnabled());
        QCOMPARE(ina[1]->description(), QString("Spare"));
        QVERIFY(!ina[2]->isIoEnabled());
        QCOMPARE(ina[2]->description(), QString("INA-3 here"));
        QCOMPARE(ina[2]->colour(), QString("#0000ff"));
        QVERIFY(ina[3]->isIoEnabled());
    }

    // While a recording holds the configuration (here it runs) the template is not applied: the
    // user is told, and every channel stays where and as it was. Taken once it is no longer held.
    void heldConfigurationTakesNoTemplate()
    {
        input("INA-1");
        AbstractChannel *ina2 = input("INA-2");
        m_records = {record("INA-2", true, "#aa0000", "Pump"), record("INA-1", false, "#bb0000", "Spare")};
        m_manager->handleCompareTemplateChannels();
        MeasurementSettings *control = m_app->guiManager()->measurementHandling();
        QSignalSpy told(control, &MeasurementSettings::signalPopUpMessage);
        control->setMeasurementState(MeasurementEnums::RUNNING);
        m_manager->updateListBasedOnTemplateAssignement();
        control->setMeasurementState(MeasurementEnums::NOT_RUNNING);
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-1", "INA-2"}));
        QCOMPARE(names(list()->activeChannels()), (QStringList{"INA-1", "INA-2"}));
        QCOMPARE(ina2->description(), QString("INA-2 here"));
        QCOMPARE(told.count(), 1);
        m_manager->updateListBasedOnTemplateAssignement();
        QCOMPARE(names(list()->activeChannels()), QStringList{"INA-2"});
        QCOMPARE(ina2->description(), QString("Pump"));
    }

    // AUX-1 of the template while the input is off: configured from the record, switched on,
    // and its new channel stands at the record's position with the record's colour. An
    // inactive AUX-2 record gives an AUX-2 channel that is switched off.
    void missingAuxIsSwitchedOnAtItsPosition()
    {
        input("INA-1");
        input("INA-2");
        TemplateChannelPtr aux = record("AUX-1", true, "#00ff00", "Oil");
        aux->setInputSignal(1);
        aux->setMinRange(-10.0);
        aux->setMaxRange(0.1234567);
        m_records = {record("INA-2", true, "#111111", "a"), aux, record("INA-1", true, "#222222", "b"),
                     record("AUX-2", false, "#333333", "Reserve")};
        m_manager->handleCompareTemplateChannels();
        m_manager->updateListBasedOnTemplateAssignement();
        QVERIFY(m_aux->AUX1Enable());
        QCOMPARE(m_aux->AUX1Name(), QString("Oil"));
        QCOMPARE(m_aux->AUX1InputSignal(), 1);
        QCOMPARE(m_aux->record(0).minRange, -10.0);
        QCOMPARE(m_aux->record(0).maxRange, 0.123457); // six significant digits
        QCOMPARE(m_sent.count(14), 2);
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-2", "INA-1"}));

        const QUuid id = answerAux(5);
        QVERIFY(!id.isNull());
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-2", "AUX-1", "INA-1"}));
        QCOMPARE(list()->channelByUuid(id)->colour(), QString("#00ff00"));
        QCOMPARE(names(list()->activeChannels()), (QStringList{"INA-2", "AUX-1", "INA-1"}));
        const QUuid spare = answerAux(4);
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-2", "AUX-1", "INA-1", "AUX-2"}));
        QVERIFY(!list()->channelByUuid(spare)->isIoEnabled());
        QCOMPARE(names(list()->activeChannels()), (QStringList{"INA-2", "AUX-1", "INA-1"}));
        QCOMPARE(list()->numberOfActiveChannels(), 3);
    }

    // CALC-2 of the template, not yet present, with an AUX-1 input (off) and an INA-1 input: the
    // AUX-1 input is described from its record with 1000 ms and unassigned, INA-1 is the
    // connected channel, assigned.
    void calculatedInputsFromRecordsAndChannels()
    {
        AbstractChannel *ina1 = input("INA-1");
        TemplateChannelPtr calc = record("CALC-2", true, "#333333", "Difference");
        calc->setFormula(0); // subtraction
        calc->setInputChannels({"AUX-1", "INA-1"});
        TemplateChannelPtr aux = record("AUX-1", true, "#00ff00", "Oil");
        aux->setSerialNumber("S/N 5");
        m_records = {aux, record("INA-1", true, "#444444", "In"), calc};
        QSignalSpy added(m_calc, &CalculationChannels::addCalculationChannel);
        m_manager->handleCompareTemplateChannels();
        m_manager->updateListBasedOnTemplateAssignement();

        const CalcChannelMetaData r = m_calc->record(1);
        QCOMPARE(r.name, QString("Difference"));
        QCOMPARE(r.formulaType, 0);
        QCOMPARE(r.inputs.size(), 2);
        QCOMPARE(r.inputs[0].name, QString("AUX-1"));
        QCOMPARE(r.inputs[0].serialLabel, QString("S/N 5"));
        QCOMPARE(r.inputs[0].samplingPeriod, int64_t(1000));
        QVERIFY(r.inputs[0].id.isNull());
        QCOMPARE(r.inputs[1].id, ina1->uuid());
        QCOMPARE(r.inputAssigned, (QVector<bool>{false, true}));
        QCOMPARE(added.count(), 1);
        // CALC-2 stands at its template position, before AUX-1 arrives.
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-1", "CALC-2"}));
        QCOMPARE(list()->allChannels().at(1)->colour(), QString("#333333"));
    }

    // Connected channels the template does not hold (an AUX input, a calculated channel) keep
    // their configuration: nothing of their records reaches the AUX input or the calculated
    // channels.
    void extraChannelsKeepTheirConfiguration()
    {
        input("INA-1");
        m_aux->setAUX1InputSignal(2);
        m_aux->setAUX1Name("Tank");
        m_aux->setAUX1Enable(true);
        QVERIFY(!answerAux(5).isNull());
        auto *sensor = new SensorDevice(m_sdm);
        sensor->setChannelConfig(0, QJsonObject{{"quantity", "pressure"}, {"minValue", 0}, {"maxValue", 10},
                                                {"fullScale", 10}, {"minSamplingPeriod", 1000}});
        AbstractChannel *calc1 = sensor->createChannelCalculation(0);
        calc1->setName("CALC-1");
        calc1->setIoEnabled(true);
        list()->appendChannel(calc1);
        const CalcChannelMetaData calcBefore = m_calc->record(0);
        QSignalSpy added(m_calc, &CalculationChannels::addCalculationChannel);
        QSignalSpy removed(m_calc, &CalculationChannels::removeCalculationChannel);

        m_records = {record("INA-1", true, "#111111", "a")};
        m_manager->handleCompareTemplateChannels();
        QCOMPARE(m_manager->templateChannelCount(), 3);
        m_manager->updateListBasedOnTemplateAssignement();
        QCOMPARE(m_aux->AUX1InputSignal(), 2);
        QCOMPARE(m_aux->AUX1Name(), QString("Tank"));
        QCOMPARE(m_calc->record(0).formulaType, calcBefore.formulaType);
        QCOMPARE(m_calc->record(0).name, calcBefore.name);
        QCOMPARE(added.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(names(list()->activeChannels()), QStringList{"INA-1"});
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-1", "AUX-1", "CALC-1"}));
        QVERIFY(!calc1->isIoEnabled());
    }

    void converterSlotFromTheRecord_data()
    {
        QTest::addColumn<int>("outputSignal"); // as the record holds them
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("slotSignal");
        QTest::addColumn<int>("slotUnit");
        QTest::newRow("known codes") << 3 << 14 << 3 << 14;
        // Codes without an enumerator become none, never an enum member out of its range.
        QTest::newRow("unknown codes") << 42 << 4242 << int(VADCEnums::SIGNAL_CONFIGURED_None) << int(VADCEnums::NONE);
        QTest::newRow("negative codes") << -1 << -1 << int(VADCEnums::SIGNAL_CONFIGURED_None) << int(VADCEnums::NONE);
    }

    // A converter channel of the template configures its slot from the record; a converter
    // channel the template lacks keeps its slot as it is.
    void converterSlotFromTheRecord()
    {
        QFETCH(int, outputSignal);
        QFETCH(int, quantity);
        QFETCH(int, slotSignal);
        QFETCH(int, slotUnit);
        VADCManager *vadc = m_app->guiManager()->vadcManager();
        vadc->setFrontPannelVersion(0);
        AbstractChannel *converter = input("INA-2");
        converter->setVadcChannel(true);
        vadc->onNewChannelAvailable(2, converter->uuid(), 1);
        AbstractChannel *extra = input("INA-3");
        extra->setVadcChannel(true);
        vadc->onNewChannelAvailable(3, extra->uuid(), 1);
        const VADCChannelDataItem extraBefore = vadc->vadcChannelList().at(2);
        TemplateChannelPtr r = record("INA-2", true, "#101010", "Spannung");
        r->setChannelType(true);
        r->setVadcInputSignal(1);
        r->setVadcOutputSignal(outputSignal);
        r->setMinRange(0.0);
        r->setMaxRange(48.0);
        r->setQuantity(quantity);
        m_records = {r};
        m_manager->handleCompareTemplateChannels();
        QCOMPARE(m_manager->getTemplateChannel(0)->matchState(), 1);
        m_manager->updateListBasedOnTemplateAssignement();

        const VADCChannelDataItem slot = vadc->vadcChannelList().at(1);
        QCOMPARE(slot.signalInput, 1);
        QCOMPARE(slot.signalConfigured, slotSignal);
        QCOMPARE(slot.minRange, 0.0);
        QCOMPARE(slot.maxRange, 48.0);
        QCOMPARE(slot.unit, slotUnit);
        QCOMPARE(slot.channelName, QString("Spannung"));
        const VADCChannelDataItem extraAfter = vadc->vadcChannelList().at(2);
        QCOMPARE(extraAfter.signalInput, extraBefore.signalInput);
        QCOMPARE(extraAfter.signalConfigured, extraBefore.signalConfigured);
        QCOMPARE(extraAfter.maxRange, extraBefore.maxRange);
        QCOMPARE(extraAfter.channelName, extraBefore.channelName);
    }

private:
    ChannelsManager *list() { return m_sdm->channelsManager(); }

    AbstractChannel *input(const QString &name) { return m_rig->input(name); }

    // The co-processor's answer to an AUX sensor: its channel list.
    QUuid answerAux(int port)
    {
        QUuid id;
        auto c = connect(m_sdm, &SensorDeviceManager::sendAuxChannelId, this, [&](int, QUuid uuid) { id = uuid; });
        QByteArray data = sensormessages::channelList(uint16_t(port), QVector<uint16_t>{0}, 0);
        m_sdm->onAuxChannelsMessage(data.size(), data.data());
        disconnect(c);
        return id;
    }

    TemplateAppRig *m_rig = nullptr;
    QtApplicationManager *m_app = nullptr;
    SensorDeviceManager *m_sdm = nullptr;
    AnalogAuxManager *m_aux = nullptr;
    CalculationChannels *m_calc = nullptr;
    TemplateChannelManager *m_manager = nullptr;
    TemplateChannelList m_records;
    QList<int> m_sent;
};

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestTemplateApply test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_templateapply.moc"
