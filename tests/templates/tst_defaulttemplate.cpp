// The default template inside the application object after its pre-GUI step: read at creation
// from the device root, compared at each end of sensor detection, applied on the user's answer.
#include "TemplateAppRig.h"
#include "TestApp.h"
#include "measurement/MeasurementSettings.h"
#include "templates/DefaultTemplate.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/TemplateChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::ChannelsManager;
using managers::DefaultTemplate;
using managers::HandleOpenTemplate;
using managers::QtApplicationManager;
using managers::SensorDeviceManager;

namespace {

// A channel entry as the writer saves it: pressure 0 ... 100.
QJsonObject entry(const QString &descriptor, bool active = true, const QString &colour = "#123456",
                  const QString &name = QString())
{
    return QJsonObject{{"descriptor", descriptor}, {"name", name.isEmpty() ? descriptor + " saved" : name},
                       {"quantity", 2}, {"defaultUnitType", 0}, {"minRange", 0.0}, {"maxRange", 100.0},
                       {"ioActive", active}, {"color", colour}, {"serialNumber", "-"},
                       {"productCode", "0x0"}, {"inputSignal", 0}, {"VADCchannel", false},
                       {"formatType", 6}};
}

QJsonObject templateOf(const QJsonArray &channels, int method = 0)
{
    return QJsonObject{{"comment", ""}, {"measurementMethod", method}, {"channelSettings", channels}};
}

QStringList compared(const DefaultTemplate &d)
{
    QStringList out;
    for (const managers::TemplateChannelPtr &r : d.comparedChannels())
        out << r->descriptor() + QLatin1Char(':') + QString::number(r->matchState());
    return out;
}

QStringList names(const ChannelsManager::ChannelVector &channels)
{
    return TemplateAppRig::names(channels);
}

} // namespace

class TestDefaultTemplate : public QObject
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
        m_sdm->setFrameSender([](int, int, const void *) { return 0; });
        QVERIFY(QDir().mkpath(QFileInfo(HandleOpenTemplate::defaultTemplatePath()).path()));
    }
    void cleanupTestCase() { delete m_rig; }

    void init()
    {
        m_rig->clear();
        QFile::remove(HandleOpenTemplate::defaultTemplatePath());
    }

    // The compared list and whether the start-up question comes, by what the template holds and
    // which channels are active.
    void comparison_data()
    {
        QTest::addColumn<QJsonArray>("channels");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("question");
        QTest::newRow("calculated, matched INA, AUX")
            << QJsonArray{entry("CALC-1"), entry("INA-1"), entry("AUX-1")} << QStringList{"INA-1"}
            << QStringList{"CALC-1:1", "INA-1:1", "AUX-1:1"} << true;
        QTest::newRow("calculated channels alone ask nothing")
            << QJsonArray{entry("CALC-1"), entry("CALC-2")} << QStringList{"INA-1"}
            << QStringList{"CALC-1:1", "CALC-2:1"} << false;
        QTest::newRow("CALC entries keep their template positions")
            << QJsonArray{entry("CALC-2"), entry("INA-1"), entry("CALC-1"), entry("INA-2")}
            << QStringList{"INA-1", "INA-2"} << QStringList{"CALC-2:1", "INA-1:1", "INA-2:1", "CALC-1:1"} << true;
        QTest::newRow("an AUX input alone asks, without sensors")
            << QJsonArray{entry("AUX-2")} << QStringList{} << QStringList{"AUX-2:1"} << true;
        QTest::newRow("nothing connected matches")
            << QJsonArray{entry("INA-7"), entry("CALC-1")} << QStringList{"INA-1"}
            << QStringList{"INA-7:3", "CALC-1:1"} << false;
    }
    void comparison()
    {
        QFETCH(QJsonArray, channels);
        QFETCH(QStringList, active);
        QFETCH(QStringList, expected);
        QFETCH(bool, question);
        writeDefault(templateOf(channels));
        for (const QString &name : active)
            input(name);
        DefaultTemplate d(m_app);
        QSignalSpy asked(&d, &DefaultTemplate::isOneChannelMatchingChanged);
        d.startCompare();
        QCOMPARE(compared(d), expected);
        QCOMPARE(d.isOneChannelMatching(), question);
        QCOMPARE(asked.count(), question ? 1 : 0);
    }

    // Two entries for one channel: the first takes it, the second is missing, loses its active
    // flag and names no channel. A second end of detection compares the same records again,
    // announces again, and offers each channel once.
    void repeatedDetection()
    {
        writeDefault(templateOf({entry("INA-1"), entry("INA-1"), entry("INA-2")}));
        AbstractChannel *ina1 = input("INA-1");
        DefaultTemplate d(m_app);
        QSignalSpy asked(&d, &DefaultTemplate::isOneChannelMatchingChanged);
        d.startCompare();
        const managers::TemplateChannelList first = d.comparedChannels();
        QCOMPARE(compared(d), (QStringList{"INA-1:1", "INA-1:3", "INA-2:3"}));
        QCOMPARE(first.at(0)->uuid(), ina1->uuid());
        QCOMPARE(first.at(1)->assignedDescriptor(), QString());
        QVERIFY(!first.at(1)->ioActive());

        input("INA-2");
        d.startCompare();
        QCOMPARE(asked.count(), 2);
        QCOMPARE(compared(d), (QStringList{"INA-1:1", "INA-1:3", "INA-2:1"}));
        QCOMPARE(d.comparedChannels().at(0), first.at(0));
    }

    // No file, an empty one, one that is no JSON, or one without its method: no question, no
    // signal, nothing to apply.
    void unusableFileAsksNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no JSON") << QString("{\"comment\": [broken").toUtf8();
        QTest::newRow("without method")
            << managers::HandleSaveTemplate::encodeTemplate(QJsonObject{{"comment", ""}, {"channelSettings", QJsonArray{entry("AUX-1")}}});
    }
    void unusableFileAsksNothing()
    {
        QFETCH(QByteArray, bytes);
        if (!bytes.isNull())
            QVERIFY(writeFile(bytes));
        input("INA-1");
        DefaultTemplate d(m_app);
        QSignalSpy asked(&d, &DefaultTemplate::isOneChannelMatchingChanged);
        QSignalSpy reset(list(), &ChannelsManager::preModelReset);
        d.startCompare();
        d.loadPreviousConfiguration(true);
        QCOMPARE(asked.count(), 0);
        QVERIFY(d.comparedChannels().isEmpty());
        QCOMPARE(reset.count(), 0);
        QVERIFY(list()->allChannels().first()->isIoEnabled());
    }

    // The last configuration confirmed while a recording holds the configuration (here the
    // data logger waits) is not restored: the user is told, the channels stay as they were, and
    // the question stays open. Once the recording has let go, the same answer restores it.
    void heldConfigurationIsNotRestored()
    {
        writeDefault(templateOf({entry("INA-2", true, "#aa0000", "Pumpe"), entry("INA-1", false, "#bb0000", "Nein")}));
        AbstractChannel *ina1 = input("INA-1");
        AbstractChannel *ina2 = input("INA-2");
        DefaultTemplate d(m_app);
        QSignalSpy open(&d, &DefaultTemplate::questionOpenChanged);
        d.startCompare();
        QVERIFY(d.questionOpen());
        QCOMPARE(open.count(), 1);
        MeasurementSettings *control = m_app->guiManager()->measurementHandling();
        QSignalSpy told(control, &MeasurementSettings::signalPopUpMessage);
        control->setMeasurementState(MeasurementEnums::WAITING_FOR_TRIGGER);
        const bool taken = d.loadPreviousConfiguration(true);
        control->setMeasurementState(MeasurementEnums::NOT_RUNNING);
        QVERIFY(!taken);
        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-1", "INA-2"}));
        QVERIFY(ina1->isIoEnabled());
        QCOMPARE(ina2->description(), QString("INA-2 here"));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), QString("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist"));
        QVERIFY(d.questionOpen());
        QCOMPARE(open.count(), 1);

        QVERIFY(d.loadPreviousConfiguration(true));
        QVERIFY(!d.questionOpen());
        QCOMPARE(open.count(), 2);
        QVERIFY(!ina1->isIoEnabled());
        QCOMPARE(ina2->description(), QString("Pumpe"));
        QCOMPARE(told.count(), 1);
    }

    // The question is asked once: declined or restored, a later end of detection announces the
    // match again but opens no question; while unanswered, every announcement leaves it open.
    void questionIsAskedOnce_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("declined") << false;
        QTest::newRow("restored") << true;
    }
    void questionIsAskedOnce()
    {
        QFETCH(bool, restore);
        writeDefault(templateOf({entry("INA-1"), entry("AUX-1")}));
        input("INA-1");
        DefaultTemplate d(m_app);
        QSignalSpy open(&d, &DefaultTemplate::questionOpenChanged);
        QVERIFY(!d.questionOpen());
        d.startCompare();
        d.startCompare();
        QVERIFY(d.questionOpen());
        QCOMPARE(open.count(), 1);
        QVERIFY(d.loadPreviousConfiguration(restore));
        QVERIFY(!d.questionOpen());
        QCOMPARE(open.count(), 2);
        QSignalSpy asked(&d, &DefaultTemplate::isOneChannelMatchingChanged);
        d.startCompare();
        QCOMPARE(asked.count(), 1);
        QVERIFY(d.isOneChannelMatching());
        QVERIFY(!d.questionOpen());
        QCOMPARE(open.count(), 2);
    }

    // Confirming: channels that found their entry move to its position; a missing entry keeps
    // its place; active entries give their look, inactive ones leave the channel its own; the
    // channels the template lacks go off.
    void confirmingRestores()
    {
        writeDefault(templateOf({entry("INA-1"), entry("INA-2", true, "#aa0000", "Pumpe"),
                                 entry("INA-4", false, "#bb0000", "Nein")}));
        AbstractChannel *ina5 = input("INA-5");
        AbstractChannel *ina1 = input("INA-1", 60.0); // another range: no match
        AbstractChannel *ina2 = input("INA-2");
        AbstractChannel *ina4 = input("INA-4");
        ina4->setColour("#00ff00");
        DefaultTemplate d(m_app);
        d.startCompare();
        QCOMPARE(compared(d), (QStringList{"INA-1:3", "INA-2:1", "INA-4:1"}));
        QSignalSpy reset(list(), &ChannelsManager::preModelReset);
        d.loadPreviousConfiguration(true);

        QCOMPARE(names(list()->allChannels()), (QStringList{"INA-5", "INA-2", "INA-4", "INA-1"}));
        QCOMPARE(names(list()->activeChannels()), QStringList{"INA-2"});
        QCOMPARE(list()->numberOfActiveChannels(), 1);
        QCOMPARE(ina2->description(), QString("Pumpe"));
        QCOMPARE(ina2->colour(), QString("#aa0000"));
        QVERIFY(!ina4->isIoEnabled());
        QCOMPARE(ina4->description(), QString("INA-4 here"));
        QCOMPARE(ina4->colour(), QString("#00ff00"));
        QVERIFY(!ina5->isIoEnabled());
        QVERIFY(!ina1->isIoEnabled());
        QCOMPARE(reset.count(), 0);
    }

    // Sensors whose channels come after the end of detection (a busy start) but before the
    // answer are restored with their saved look, not as missing; the question is not asked again.
    void channelsAfterTheQuestionAreRestored()
    {
        writeDefault(templateOf({entry("INA-1"), entry("INA-2", true, "#aa0000", "Pumpe"), entry("AUX-1")}));
        DefaultTemplate d(m_app);
        QSignalSpy asked(&d, &DefaultTemplate::isOneChannelMatchingChanged);
        d.startCompare();
        QCOMPARE(compared(d), (QStringList{"INA-1:3", "INA-2:3", "AUX-1:1"}));
        QCOMPARE(asked.count(), 1);

        AbstractChannel *ina2 = input("INA-2");
        AbstractChannel *ina1 = input("INA-1");
        d.loadPreviousConfiguration(true);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(compared(d), (QStringList{"INA-1:1", "INA-2:1", "AUX-1:1"}));
        QVERIFY(ina1->isIoEnabled());
        QVERIFY(ina2->isIoEnabled());
        QCOMPARE(ina2->description(), QString("Pumpe"));
        QCOMPARE(ina2->colour(), QString("#aa0000"));
        QCOMPARE(names(list()->allChannels()).mid(0, 2), (QStringList{"INA-1", "INA-2"}));
    }

    // An AUX entry without any sensor: the question comes; confirming switches AUX1 on with the
    // template's settings. Declining changes nothing.
    void auxEntryAndDeclining()
    {
        QJsonObject aux = entry("AUX-1", true, "#00ff00", "Oel");
        aux["inputSignal"] = 1;
        aux["quantity"] = 3;
        aux["maxRange"] = 150.0;
        writeDefault(templateOf({aux}));
        const QString nameBefore = m_aux->AUX1Name();
        DefaultTemplate d(m_app);
        d.startCompare();
        QVERIFY(d.isOneChannelMatching());

        QSignalSpy reset(list(), &ChannelsManager::preModelReset);
        QSignalSpy auxCreated(m_aux, &AnalogAuxManager::createAnalogSensor);
        d.loadPreviousConfiguration(false);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(auxCreated.count(), 0);
        QCOMPARE(m_aux->AUX1Name(), nameBefore);

        d.loadPreviousConfiguration(true);
        QCOMPARE(auxCreated.count(), 1);
        QVERIFY(m_aux->AUX1Enable());
        QCOMPARE(m_aux->AUX1Name(), QString("Oel"));
        QCOMPARE(m_aux->AUX1InputSignal(), 1);
        QCOMPARE(m_aux->AUX1Unit(), 3);
        QCOMPARE(m_aux->record(0).maxRange, 150.0);
    }

private:
    ChannelsManager *list() { return m_sdm->channelsManager(); }

    bool writeFile(const QByteArray &bytes)
    {
        QFile f(HandleOpenTemplate::defaultTemplatePath());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    void writeDefault(const QJsonObject &json)
    {
        QVERIFY(writeFile(managers::HandleSaveTemplate::encodeTemplate(json)));
    }

    AbstractChannel *input(const QString &name, double max = 100.0) { return m_rig->input(name, max); }

    TemplateAppRig *m_rig = nullptr;
    QtApplicationManager *m_app = nullptr;
    SensorDeviceManager *m_sdm = nullptr;
    AnalogAuxManager *m_aux = nullptr;
};

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestDefaultTemplate test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_defaulttemplate.moc"
