#include "app/KeypadsManager.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtTest>

#include <time.h>

// Key codes of the co-processor become screen signals, power-key options and menu actions.
class TestKeypads : public QObject
{
    Q_OBJECT
private slots:
    void powerKeyHold_data();
    void powerKeyHold();
    void longPressTimerIsPrecise();
    void holdIsTimedByTheFrames_data();
    void holdIsTimedByTheFrames();
    void lateDownShortensTheTimer();
    void releaseWaitingInTheLinkEndsThePress();
    void functionKeys_data();
    void functionKeys();
    void operationModeOnlyRecordsTheKey();
    void onlineMeasurementIgnoresEveryKey();
    void keyPressedSinceTellsWhenTheKeyCame_data();
    void keyPressedSinceTellsWhenTheKeyCame();
};

namespace {
void key(KeypadsManager &keys, int code, qint64 receivedAtUs = -1)
{
    char byte = char(code);
    keys.handleKeyMessage(&byte, receivedAtUs);
}

// The clock of the link's reception stamps.
qint64 monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Names of the signals a key emitted, in order.
class Recorder : public QObject
{
public:
    explicit Recorder(KeypadsManager &keys)
    {
        auto add = [this](const char *name) { return [this, name] { events << QString::fromLatin1(name); }; };
        connect(&keys, &KeypadsManager::onPWRPressed, this, add("pwr"));
        connect(&keys, &KeypadsManager::onF1Pressed, this, add("F1"));
        connect(&keys, &KeypadsManager::onF2Pressed, this, add("F2"));
        connect(&keys, &KeypadsManager::onF3Pressed, this, add("F3"));
        connect(&keys, &KeypadsManager::onF4Pressed, this, add("F4"));
        connect(&keys, &KeypadsManager::pwrButtonOption, this,
                [this](int o) { events << QStringLiteral("option %1").arg(o); });
        connect(&keys, &KeypadsManager::powerButtonOptionsVisibility, this,
                [this](bool v) { events << QStringLiteral("menu %1").arg(v ? "true" : "false"); });
        connect(&keys, &KeypadsManager::touchEnableDisableOption, this,
                [this](bool v) { events << QStringLiteral("touch %1").arg(v ? "true" : "false"); });
        connect(&keys, &KeypadsManager::displayEnableDisableOption, this,
                [this](bool v) { events << QStringLiteral("display %1").arg(v ? "true" : "false"); });
        connect(&keys, &KeypadsManager::shutDownDeviceHardwareButton, this,
                [this](bool v) { events << QStringLiteral("shutdown %1").arg(v ? "true" : "false"); });
    }
    QStringList events;
};
} // namespace

void TestKeypads::powerKeyHold_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QStringList>("atRelease"); // events after the key went up
    QTest::newRow("short press") << 0 << QStringList{"pwr", "option 0"};
    QTest::newRow("between one and five seconds") << 2000 << QStringList{"pwr"};
    QTest::newRow("held five seconds") << 5600 << QStringList{"pwr", "option 1"};
}

void TestKeypads::powerKeyHold()
{
    QFETCH(int, holdMs);
    QFETCH(QStringList, atRelease);
    KeypadsManager keys;
    Recorder r(keys);
    QElapsedTimer held;
    held.start();
    key(keys, KeypadsManager::PowerDown);
    QCOMPARE(r.events, QStringList{"pwr"});
    if (holdMs >= KeypadsManager::kLongPressMs) {
        // The long press is reported while the key is still held, at five seconds: a late
        // report is a busy machine, an early one a fault.
        QTRY_COMPARE_WITH_TIMEOUT(r.events, atRelease, 60000);
        QVERIFY2(held.elapsed() >= KeypadsManager::kLongPressMs - 50,
                 qPrintable(QStringLiteral("long press after %1 ms").arg(held.elapsed())));
    } else if (holdMs > 0) {
        // Held past the short press, released before the long one; a machine that stalled
        // for seconds cannot show this row.
        QVERIFY(QTest::qWaitFor([&held, holdMs] { return held.elapsed() >= holdMs; }, 60000));
        if (held.elapsed() >= KeypadsManager::kLongPressMs - 500)
            QSKIP("the machine stalled past the long press");
    }
    key(keys, KeypadsManager::PowerUp);
    QCOMPARE(r.events, atRelease);
    // Nothing follows: the timer of the press is gone.
    key(keys, KeypadsManager::PowerUp);
    QTest::qWait(50);
    QCOMPARE(r.events, atRelease);
}

// A coarse timer may fire up to 5 % early, a held key's timing cannot show that reliably: the
// timer itself is checked.
void TestKeypads::longPressTimerIsPrecise()
{
    KeypadsManager keys;
    key(keys, KeypadsManager::PowerDown);
    const QList<QTimer *> timers = keys.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QTimer *timer = timers.first();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), KeypadsManager::kLongPressMs);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    // Pressed again while held (a repeated frame): the same timer starts over.
    key(keys, KeypadsManager::PowerDown);
    QCOMPARE(keys.findChildren<QTimer *>(), timers);
    key(keys, KeypadsManager::PowerUp);
    QVERIFY(!timer->isActive());
}

// A busy GUI thread handles both frames of a press long after the link took them: what counts
// is the time between the frames.
void TestKeypads::holdIsTimedByTheFrames_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<QStringList>("atRelease");
    QTest::newRow("short press") << 300 << QStringList{"pwr", "option 0"};
    QTest::newRow("between one and five seconds") << 2000 << QStringList{"pwr"};
    QTest::newRow("just short of five seconds") << 4990 << QStringList{"pwr"};
    QTest::newRow("held five seconds, released before the timer ran") << 5500 << QStringList{"pwr", "option 1"};
}

void TestKeypads::holdIsTimedByTheFrames()
{
    QFETCH(int, heldMs);
    QFETCH(QStringList, atRelease);
    KeypadsManager keys;
    Recorder r(keys);
    const qint64 downAt = monotonicUs() - 8000 * 1000;
    // Both handled now, without the event loop in between: the timer of the press cannot fire.
    key(keys, KeypadsManager::PowerDown, downAt);
    key(keys, KeypadsManager::PowerUp, downAt + qint64(heldMs) * 1000);
    QCOMPARE(r.events, atRelease);
    QTest::qWait(50);
    QCOMPARE(r.events, atRelease);
}

void TestKeypads::lateDownShortensTheTimer()
{
    KeypadsManager keys;
    Recorder r(keys);
    key(keys, KeypadsManager::PowerDown, monotonicUs() - 4000 * 1000);
    const QList<QTimer *> timers = keys.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QVERIFY2(timers.first()->interval() <= 1000, qPrintable(QString::number(timers.first()->interval())));
    QTRY_COMPARE_WITH_TIMEOUT(r.events, (QStringList{"pwr", "option 1"}), 60000);
}

// The timer falls due while the key-up is still in the link's hand-over: the release is handled
// first, and a key let go before five seconds is no long press.
void TestKeypads::releaseWaitingInTheLinkEndsThePress()
{
    for (const bool released : {true, false}) {
        KeypadsManager keys;
        Recorder r(keys);
        const qint64 downAt = monotonicUs() - 6000 * 1000;
        int dispatches = 0;
        keys.setPendingFramesDispatch([&] {
            ++dispatches;
            if (released)
                key(keys, KeypadsManager::PowerUp, downAt + 4900 * 1000);
        });
        key(keys, KeypadsManager::PowerDown, downAt);
        QTRY_COMPARE_WITH_TIMEOUT(dispatches, 1, 60000);
        QTest::qWait(50);
        QCOMPARE(r.events, released ? QStringList{"pwr"} : (QStringList{"pwr", "option 1"}));
        QCOMPARE(dispatches, 1);
    }
}

void TestKeypads::functionKeys_data()
{
    QTest::addColumn<bool>("menuOpen");
    QTest::addColumn<bool>("displayOff");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("F1") << false << false << 2 << QStringList{"F1"};
    QTest::newRow("F2") << false << false << 3 << QStringList{"F2"};
    QTest::newRow("F3") << false << false << 4 << QStringList{"F3"};
    QTest::newRow("F4") << false << false << 5 << QStringList{"F4"};
    QTest::newRow("unknown code") << false << false << 6 << QStringList{};
    QTest::newRow("code 255") << false << false << 255 << QStringList{};
    QTest::newRow("menu: F1 powers off") << true << false << 2
                                         << QStringList{"menu false", "shutdown false"};
    QTest::newRow("menu: F2 locks touch") << true << false << 3 << QStringList{"touch true", "menu false"};
    QTest::newRow("menu: F3 display off") << true << false << 4
                                          << QStringList{"display true", "menu false"};
    QTest::newRow("menu: F4 still reaches the screen") << true << false << 5 << QStringList{"F4"};
    for (int code = 2; code <= 5; ++code)
        QTest::addRow("display off: key %d", code) << false << true << code << QStringList{};
    QTest::newRow("display off: power key works") << false << true << 0 << QStringList{"pwr"};
}

void TestKeypads::functionKeys()
{
    QFETCH(bool, menuOpen);
    QFETCH(bool, displayOff);
    QFETCH(int, code);
    QFETCH(QStringList, expected);
    KeypadsManager keys;
    keys.setPowerButtonOptionsVisibility(menuOpen);
    keys.setDisplayEnableDisable(displayOff);
    Recorder r(keys);
    key(keys, code);
    QCOMPARE(r.events, expected);
    if (menuOpen && code != KeypadsManager::KeyF4) {
        QVERIFY(!keys.powerButtonOptionsVisible());
        // The menu is closed: the same key reaches the screen now.
        r.events.clear();
        key(keys, code);
        QCOMPARE(r.events.size(), 1);
    }
}

void TestKeypads::operationModeOnlyRecordsTheKey()
{
    KeypadsManager keys;
    Recorder r(keys);
    QCOMPARE(keys.lastKeyCode(), 255);
    keys.systemOperationMode(3);
    key(keys, 3);
    QCOMPARE(keys.lastKeyCode(), 3);
    key(keys, 200);
    QCOMPARE(keys.lastKeyCode(), 200);
    key(keys, KeypadsManager::PowerDown);
    QCOMPARE(keys.lastKeyCode(), 0);
    QVERIFY(r.events.isEmpty());
    keys.systemOperationMode(0);
    QCOMPARE(keys.lastKeyCode(), 255);
    key(keys, 3);
    QCOMPARE(r.events, QStringList{"F2"});
    QCOMPARE(keys.lastKeyCode(), 255);
}

void TestKeypads::onlineMeasurementIgnoresEveryKey()
{
    KeypadsManager keys;
    Recorder r(keys);
    keys.onlineMeasurementUpdate(true);
    QSignalSpy told(&keys, &KeypadsManager::signalPopUpMessage);
    for (int code = 0; code <= 5; ++code)
        key(keys, code);
    QTest::qWait(50);
    QVERIFY(r.events.isEmpty());
    // Each function key pressed in vain says why; the power key's frames say nothing.
    QCOMPARE(told.count(), 4);
    QCOMPARE(told.first().at(0).toString(), QStringLiteral("Tasten gesperrt: Der PC zeichnet online auf"));
    keys.onlineMeasurementUpdate(false);
    key(keys, 5);
    QCOMPARE(r.events, QStringList{"F4"});
}


// A screen asks, while a key's signal runs, whether the key came after a time of its own: the
// link's reception of the frame, clamped to now; a key signalled without a frame, or a question
// outside a key's signal, takes the clock's now.
void TestKeypads::keyPressedSinceTellsWhenTheKeyCame_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("stampUs"); // -1: none, -2: signalled without a frame
    QTest::addColumn<qint64>("sinceUs");
    QTest::addColumn<bool>("pressedSince");
    const qint64 now = 50000000;
    QTest::newRow("F1 taken at the time") << int(KeypadsManager::KeyF1) << now - 400000 << now - 400000 << true;
    QTest::newRow("F1 taken before it") << int(KeypadsManager::KeyF1) << now - 400001 << now - 400000 << false;
    QTest::newRow("F2 taken before it, handled after") << int(KeypadsManager::KeyF2) << now - 2000000 << now - 1000000 << false;
    QTest::newRow("F4 taken after it") << int(KeypadsManager::KeyF4) << now - 10 << now - 1000000 << true;
    QTest::newRow("F3 from the future is now") << int(KeypadsManager::KeyF3) << now + 5000000 << now + 1 << false;
    QTest::newRow("F1 without a stamp is now") << int(KeypadsManager::KeyF1) << qint64(-1) << now << true;
    QTest::newRow("F1 without a stamp, later") << int(KeypadsManager::KeyF1) << qint64(-1) << now + 1 << false;
    QTest::newRow("F1 signalled without a frame") << int(KeypadsManager::KeyF1) << qint64(-2) << now << true;
    QTest::newRow("F1 signalled without a frame, later") << int(KeypadsManager::KeyF1) << qint64(-2) << now + 1 << false;
}

void TestKeypads::keyPressedSinceTellsWhenTheKeyCame()
{
    QFETCH(int, code);
    QFETCH(qint64, stampUs);
    QFETCH(qint64, sinceUs);
    QFETCH(bool, pressedSince);
    KeypadsManager keys;
    qint64 clock = 50000000;
    keys.setClock([&clock] { return clock; });
    QCOMPARE(keys.clockUs(), clock);
    QList<bool> answers;
    auto ask = [&] { answers << keys.keyPressedSince(sinceUs); };
    for (auto signal : {&KeypadsManager::onF1Pressed, &KeypadsManager::onF2Pressed,
                        &KeypadsManager::onF3Pressed, &KeypadsManager::onF4Pressed})
        connect(&keys, signal, this, ask);
    if (stampUs == -2)
        emit keys.onF1Pressed();
    else
        key(keys, code, stampUs);
    QCOMPARE(answers, QList<bool>{pressedSince});
    // Outside a key's signal the question takes now.
    clock = sinceUs - 1;
    QVERIFY(!keys.keyPressedSince(sinceUs));
    clock = sinceUs;
    QVERIFY(keys.keyPressedSince(sinceUs));
    disconnect(&keys, nullptr, this, nullptr);
}

QTEST_GUILESS_MAIN(TestKeypads)
#include "tst_keypads.moc"
