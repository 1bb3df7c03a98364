#include "app/TerminationSignalHandler.h"

#include <QWindow>
#include <QtTest>

// Closing the main window asks for the program's orderly end instead of closing at once; the
// window stays until that end is through. (Signals are covered by the running program's tests:
// a second signal ends the process.)
class TestTerminationSignal : public QObject
{
    Q_OBJECT
private slots:
    void closingTheWindowAsksForTheEndOnce()
    {
        TerminationSignalHandler handler;
        int ends = 0;
        handler.setOrderlyEnd([&ends] { ++ends; });
        QWindow window;
        window.resize(80, 48);
        window.show();
        handler.watchWindow(&window);
        QVERIFY(!TerminationSignalHandler::endRequested());
        QVERIFY(!window.close());
        QCOMPARE(ends, 1);
        QVERIFY(TerminationSignalHandler::endRequested());
        QVERIFY(window.isVisible());
        // Closed again while the end runs: nothing new begins.
        QVERIFY(!window.close());
        QCOMPARE(ends, 1);
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(TestTerminationSignal)
#include "tst_terminationsignal.moc"
