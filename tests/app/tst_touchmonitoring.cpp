/*
 * Sends one synthetic event for each data row to a recording receiver while a TouchMonitoring is
 * installed as filter on qApp. The signal count shows whether the event was reported, the
 * receiver's list whether it still arrived. sendEvent() delivers synchronously, so both can be
 * checked as soon as it returns.
 */
#include "app/TouchMonitoring.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTouchEvent>
#include <QtTest>

#include <memory>

// The application-wide filter reports touches and presses and lets every event through.
class TestTouchMonitoring : public QObject
{
    Q_OBJECT
private slots:
    void reportsPressesOnly_data();
    void reportsPressesOnly();
};

namespace {
// Records what reaches it and claims it as handled. Application filters run before event(), so an
// event held back by the filter would leave the list empty.
class Receiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        received << e->type();
        return true;
    }
    QList<QEvent::Type> received;
};
} // namespace

void TestTouchMonitoring::reportsPressesOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reported");
    QTest::newRow("touch begin") << int(QEvent::TouchBegin) << true;
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("touch update") << int(QEvent::TouchUpdate) << false;
    QTest::newRow("mouse release") << int(QEvent::MouseButtonRelease) << false;
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << false;
    QTest::newRow("key press") << int(QEvent::KeyPress) << false;
}

void TestTouchMonitoring::reportsPressesOnly()
{
    QFETCH(int, type);
    QFETCH(bool, reported);
    TouchMonitoring monitor;
    qApp->installEventFilter(&monitor);
    QSignalSpy touches(&monitor, &TouchMonitoring::touchScreenEvent);
    Receiver target;

    const auto t = QEvent::Type(type);
    // The row carries only a type number, so the event class that fits it is chosen here; the
    // three mouse types take the last branch.
    std::unique_ptr<QEvent> event;
    if (t == QEvent::TouchBegin || t == QEvent::TouchUpdate)
        event = std::make_unique<QTouchEvent>(t);
    else if (t == QEvent::KeyPress)
        event = std::make_unique<QKeyEvent>(t, Qt::Key_F1, Qt::NoModifier);
    else
        event = std::make_unique<QMouseEvent>(t, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, event.get());

    QCOMPARE(touches.count(), reported ? 1 : 0);
    QCOMPARE(target.received, QList<QEvent::Type>{t});
    qApp->removeEventFilter(&monitor);
}

QTEST_MAIN(TestTouchMonitoring)
#include "tst_touchmonitoring.moc"
