// F1 against the PC's online start (telegram 1), each brought to one moment of the other's
// start: before the screens' claim, while a claim waits for the engine, once the engine has
// taken a start but before the screens heard of it, and once they did. In each, exactly one side
// records and the other is told: the PC by 0xC003, the user by a message naming the PC, and the
// co-processor hears of the screens' recording only when it is theirs.
#include "../maintenance/MaintenanceTestSupport.h"
#include "HoldPoint.h"
#include "SensorMessages.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementWriter.h"
#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;
using namespace maintenancetest;

namespace {

// The moment of the PC's online start at which F1 comes.
enum class Moment {
    // F1 first: its claim waits for the engine when the PC's start comes.
    ScreensClaimWaits,
    // F1 first: the engine has taken its start when the PC's start comes.
    ScreensStartTaken,
    // The PC first: its claim waits for the engine when F1 comes.
    PcClaimWaits,
    // The PC first: the engine has taken its start and given the claim back; the screens have
    // not heard of the online mode yet.
    PcStartTakenUnheard,
    // The PC first: the screens know of the online measurement.
    PcStartKnown,
    // The PC's online measurement ended (5), and the engine let it go; the screens have not
    // heard of the end yet. Then the PC starts again.
    PcEndedUnheard,
};

const QString kPcStarted = QStringLiteral("Messung nicht gestartet: Der PC zeichnet online auf");
const QString kKeysLocked = QStringLiteral("Tasten gesperrt: Der PC zeichnet online auf");

constexpr int kReplyNotPossibleNow = 0xC003;
constexpr int kReplyAck = 0xC006;
constexpr int kStateRecording = 4; // the state frame of a recording to the co-processor

} // namespace

Q_DECLARE_METATYPE(Moment)

class TestOnlineStartRace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void oneSideRecordsAndTheOtherIsTold_data();
    void oneSideRecordsAndTheOtherIsTold();

private:
    MeasurementSettings *control() const { return m_app->guiManager()->measurementHandling(); }
    MeasurementManager *engine() const { return m_app->measurementManager(); }
    KeypadsManager *keys() const { return m_app->keypadsManager(); }
    // Telegram 1 of the PC, its online measurement every 500 ms; its answer is kept.
    void pcStarts()
    {
        QByteArray payload;
        LinkTelegram::appendU32(payload, 0);
        LinkTelegram::appendU32(payload, 500);
        m_pc->processTelegram(LinkTelegram::make(1, payload));
    }
    // F1 as the co-processor reports it (message 44, key code 2).
    void pressF1()
    {
        char code = char(KeypadsManager::KeyF1);
        keys()->handleKeyMessage(&code);
    }
    // Everything the engine was sent so far is taken, and what it sent back here is handled.
    void drain()
    {
        for (int pass = 0; pass < 2; ++pass) {
            std::atomic<bool> back{false};
            QMetaObject::invokeMethod(
                engine(),
                [this, &back] { QMetaObject::invokeMethod(control(), [&back] { back = true; }, Qt::QueuedConnection); },
                Qt::QueuedConnection);
            QVERIFY(settles([&back] { return back.load(); }));
        }
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    CommandHandler *m_pc = nullptr;
    QList<int> m_replies;  // answer codes to the PC
    QList<int> m_frames;   // measurement states sent to the co-processor
};

void TestOnlineStartRace::initTestCase()
{
    m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
    api::MiddlewareObjectDirectory *directory = startDirectory(*m_root);
    QVERIFY(directory);
    m_app = QtApplicationManager::fromObject();
    QVERIFY(settles([this] { return engine()->writer() != nullptr; }));
    // AUX-1 on and confirmed by the co-processor: a channel to record.
    QVERIFY(writeEntry(directory, 0x9010, 1, true));
    QByteArray list = sensormessages::channelList(5, QVector<uint16_t>(1, 0), 0);
    m_app->sensorDeviceManager()->onAuxChannelsMessage(list.size(), list.data());
    QVERIFY(m_app->sensorDeviceManager()->channelsManager()->activeChannelCount() > 0);
    control()->setActiveMeasurement(MeasurementEnums::STARTSTOP_MEASUREMENT);
    // F1 on the channel views while nothing records: the start (their key leader's part).
    connect(keys(), &KeypadsManager::onF1Pressed, control(), &MeasurementSettings::measurementButtonPressed);
    control()->setFrameSink([this](int methodId, const QByteArray &payload) {
        if (methodId == MeasurementSettings::kMeasurementStateMethodId && payload.size() == 2)
            m_frames << qFromLittleEndian<quint16>(payload.constData());
    });
    m_pc = new CommandHandler(m_app);
    m_pc->setMeasurementManager(engine());
    m_pc->setTelegramSink([this](const QByteArray &telegram) {
        if (telegram.size() >= 2)
            m_replies << qFromLittleEndian<quint16>(telegram.constData());
    });
}

void TestOnlineStartRace::cleanup()
{
    MeasurementSettings *c = control();
    if (m_pc->onlineHandler())
        m_pc->endOnlineMeasurement();
    if (c->measurementState() == MeasurementEnums::RUNNING)
        c->measurementButtonPressed(); // stopped, it waits for its save
    if (c->recordingWaitsForSave())
        c->discardCurrentMeasurement();
    QVERIFY(settles([this] {
        return !engine()->holdsRecording() && !control()->onlineMode() && !keys()->onlineMeasurement();
    }));
    m_replies.clear();
    m_frames.clear();
}

void TestOnlineStartRace::oneSideRecordsAndTheOtherIsTold_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<bool>("screensRecord");
    QTest::addColumn<QString>("told"); // the user's message when the PC records

    QTest::newRow("F1's claim waits for the engine") << Moment::ScreensClaimWaits << true << QString();
    QTest::newRow("F1's start taken") << Moment::ScreensStartTaken << true << QString();
    QTest::newRow("PC's claim waits for the engine") << Moment::PcClaimWaits << false << kPcStarted;
    QTest::newRow("PC's start taken, online mode not yet heard")
        << Moment::PcStartTakenUnheard << false << kPcStarted;
    QTest::newRow("PC's online measurement known") << Moment::PcStartKnown << false << kKeysLocked;
    QTest::newRow("PC's online measurement ended, the end not yet heard")
        << Moment::PcEndedUnheard << true << QString();
}

void TestOnlineStartRace::oneSideRecordsAndTheOtherIsTold()
{
    QFETCH(Moment, moment);
    QFETCH(bool, screensRecord);
    QFETCH(QString, told);

    QSignalSpy screensSaid(control(), &MeasurementSettings::signalPopUpMessage);
    QSignalSpy keysSaid(keys(), &KeypadsManager::signalPopUpMessage);
    bool unheard = false; // the screens had not heard of the online mode when F1 came

    switch (moment) {
    case Moment::ScreensClaimWaits:
    case Moment::PcClaimWaits: {
        // The engine busy: neither claim is taken until it is let go.
        // Shared with the engine thread, which may still be leaving the point when this scope ends.
        auto busy = std::make_shared<qovii::test::HoldPoint>();
        QMetaObject::invokeMethod(engine(), [busy] { busy->holdHere(); }, Qt::QueuedConnection);
        QVERIFY(busy->waitReached());
        if (moment == Moment::ScreensClaimWaits) {
            pressF1();
            pcStarts();
        } else {
            pcStarts();
            pressF1();
        }
        busy->release();
        break;
    }
    case Moment::ScreensStartTaken:
        pressF1();
        QVERIFY(settles([this] { return engine()->holdsTakenRecording(); }));
        pcStarts();
        break;
    case Moment::PcStartTakenUnheard: {
        pcStarts();
        // Passed once the engine has taken the start queued before it; no event of this thread
        // is served meanwhile, so the online mode has not reached the screens or the keys.
        auto taken = std::make_shared<qovii::test::HoldPoint>();
        QMetaObject::invokeMethod(engine(), [taken] { taken->passHere(); }, Qt::QueuedConnection);
        QVERIFY(taken->waitReached());
        unheard = !control()->onlineMode() && !keys()->onlineMeasurement();
        pressF1();
        break;
    }
    case Moment::PcStartKnown:
        pcStarts();
        QVERIFY(settles([this] { return keys()->onlineMeasurement(); }));
        pressF1();
        break;
    case Moment::PcEndedUnheard: {
        pcStarts();
        QVERIFY(settles([this] { return keys()->onlineMeasurement(); }));
        m_replies.clear();
        m_pc->endOnlineMeasurement();
        auto ended = std::make_shared<qovii::test::HoldPoint>();
        QMetaObject::invokeMethod(engine(), [ended] { ended->passHere(); }, Qt::QueuedConnection);
        QVERIFY(ended->waitReached());
        unheard = control()->onlineMode() && keys()->onlineMeasurement();
        pressF1();
        pcStarts();
        break;
    }
    }
    drain();
    drain();

    using Claimant = MeasurementManager::Claimant;
    if (moment == Moment::PcStartTakenUnheard || moment == Moment::PcEndedUnheard)
        QVERIFY2(unheard, "the online mode's change reached the screens before F1: not the moment this row is about");
    QStringList messages;
    for (const QSignalSpy *spy : {&screensSaid, &keysSaid})
        for (const QList<QVariant> &message : *spy)
            messages << message.at(0).toString();
    const QString said = messages.join(QLatin1String(" | "));
    if (screensRecord) {
        QCOMPARE(engine()->recordingHolder(), Claimant::Screens);
        QCOMPARE(control()->measurementState(), int(MeasurementEnums::RUNNING));
        QVERIFY(!m_pc->onlineHandler());
        QCOMPARE(m_replies, QList<int>{kReplyNotPossibleNow});
        QCOMPARE(m_frames, QList<int>{kStateRecording});
        QVERIFY2(messages.isEmpty(), qPrintable(said));
    } else {
        QCOMPARE(engine()->recordingHolder(), Claimant::Pc);
        QVERIFY(m_pc->onlineHandler());
        QCOMPARE(m_replies, QList<int>{kReplyAck});
        QCOMPARE(control()->measurementState(), int(MeasurementEnums::NOT_RUNNING));
        // Told once, naming the PC; the co-processor heard of no recording of the screens.
        QCOMPARE(messages, QStringList{told});
        QCOMPARE(m_frames, QList<int>());
    }
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestOnlineStartRace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlinestartrace.moc"
