#include "device/Cm33FrameHandover.h"

#include <QThread>
#include <QtTest>

#include <atomic>

// The hand-over of received frames between the link thread and the GUI thread: arrival order,
// one wake-up until the consumer has taken what waits, payloads moved rather than copied.
class TestCm33FrameHandover : public QObject
{
    Q_OBJECT
private slots:
    void wakesOnceUntilTaken();
    void payloadsAreMovedNotCopied();
    void spentPayloadsAreFreedByTheProducer();
    void orderAcrossThreads();
};

namespace {
Cm33FrameHandover::Batch frames(std::initializer_list<int> ids)
{
    Cm33FrameHandover::Batch b;
    for (int id : ids)
        b.push_back({id, 1, QByteArray(1, char(id))});
    return b;
}

QList<int> ids(const Cm33FrameHandover::Batch &b)
{
    QList<int> out;
    for (const auto &f : b)
        out << f.methodID;
    return out;
}
} // namespace

void TestCm33FrameHandover::wakesOnceUntilTaken()
{
    Cm33FrameHandover handover;
    Cm33FrameHandover::Batch empty;
    QVERIFY(!handover.post(empty)); // nothing to hand over, nobody to wake

    auto first = frames({44, 44});
    QVERIFY(handover.post(first));
    QVERIFY(first.empty());
    auto second = frames({39});
    QVERIFY(!handover.post(second)); // the consumer has not taken the first batch yet

    Cm33FrameHandover::Batch taken = frames({99}); // whatever the consumer held is dropped
    handover.take(taken);
    QCOMPARE(ids(taken), (QList<int>{44, 44, 39}));
    QCOMPARE(taken[2].data, QByteArray(1, char(39)));

    handover.take(taken);
    QVERIFY(taken.empty());
    auto third = frames({7});
    QVERIFY(handover.post(third)); // taken: the next frames wake the consumer again
}

void TestCm33FrameHandover::payloadsAreMovedNotCopied()
{
    Cm33FrameHandover handover;
    Cm33FrameHandover::Batch batch;
    batch.push_back({16, 3, QByteArray("abc")});
    const char *bytes = batch[0].data.constData();
    handover.post(batch);
    auto later = frames({44}); // appended behind a waiting batch
    const char *laterBytes = later[0].data.constData();
    handover.post(later);
    Cm33FrameHandover::Batch taken;
    handover.take(taken);
    QCOMPARE(taken.size(), std::size_t(2));
    QCOMPARE(taken[0].data.constData(), bytes);
    QCOMPARE(taken[1].data.constData(), laterBytes);
    QCOMPARE(taken[0].data.data(), bytes); // sole owner: writing does not copy either
}

// Under the sanitizers each free records its stack: the consumer's spent frames go back with
// its next take and the producer frees them at its next post.
void TestCm33FrameHandover::spentPayloadsAreFreedByTheProducer()
{
    Cm33FrameHandover handover;
    auto first = frames({16, 16, 44});
    QByteArray kept[3];
    for (int i = 0; i < 3; ++i)
        kept[i] = first[i].data; // shared while the frames hold their copies
    handover.post(first);
    Cm33FrameHandover::Batch taken;
    handover.take(taken);
    QCOMPARE(ids(taken), (QList<int>{16, 16, 44}));

    handover.take(taken); // handed back, twice in a row: nothing released yet
    QVERIFY(taken.empty());
    handover.take(taken);
    for (const QByteArray &k : kept)
        QVERIFY(!k.isDetached());

    auto second = frames({39});
    handover.post(second); // the producer releases them
    for (const QByteArray &k : kept)
        QVERIFY(k.isDetached());
    handover.take(taken);
    QCOMPARE(ids(taken), QList<int>{39});
    QCOMPARE(taken[0].data, QByteArray(1, char(39)));
}

void TestCm33FrameHandover::orderAcrossThreads()
{
    Cm33FrameHandover handover;
    constexpr int kFrames = 20000;
    std::atomic<int> wakeups{0};
    QThread *producer = QThread::create([&] {
        int next = 0;
        while (next < kFrames) {
            Cm33FrameHandover::Batch b;
            for (int i = 0; i < 1 + next % 7 && next < kFrames; ++i, ++next)
                b.push_back({next, 0, QByteArray()});
            if (handover.post(b))
                ++wakeups;
        }
    });
    producer->start();
    QList<int> seen;
    Cm33FrameHandover::Batch taken;
    int takes = 0;
    while (seen.size() < kFrames) {
        const bool producerDone = producer->isFinished();
        handover.take(taken);
        if (!taken.empty())
            ++takes;
        for (const auto &f : taken)
            seen << f.methodID;
        if (producerDone && taken.empty())
            break; // everything posted has been taken
    }
    QVERIFY(producer->wait(10000));
    delete producer;
    QCOMPARE(seen.size(), kFrames);
    for (int i = 0; i < kFrames; ++i)
        QCOMPARE(seen[i], i);
    // Never more wake-ups than the consumer found frames to take.
    QVERIFY2(wakeups.load() <= takes, qPrintable(QStringLiteral("%1 > %2").arg(wakeups.load()).arg(takes)));
}

QTEST_APPLESS_MAIN(TestCm33FrameHandover)
#include "tst_cm33framehandover.moc"
