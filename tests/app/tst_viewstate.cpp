/*
 * Checks two small state holders behind the screens: the view index with its open-list flags, and
 * the text of the info line. The channel view is examined through its meta-object, so initial
 * values, property names and notify signals are tested by one generic path instead of a call per
 * property. Both classes have to signal on a write even when the value stays the same.
 */
#include "app/ChannelsView.h"
#include "app/InfoLineManager.h"

#include <QSignalSpy>
#include <QtTest>

// The channel views' state outlives the screens; every write is announced, also an unchanged one,
// so a screen that comes back re-reads it.
class TestViewState : public QObject
{
    Q_OBJECT
private slots:
    void startsOnFourTileViewWithListsClosed();
    void everyWriteIsAnnounced_data();
    void everyWriteIsAnnounced();
    void infoLineFollowsMeasurement();
};

void TestViewState::startsOnFourTileViewWithListsClosed()
{
    ChannelsView view;
    QCOMPARE(view.property("channelsViewCurrentIndex").toInt(), 1);
    const QMetaObject *meta = view.metaObject();
    // Starting at propertyOffset() skips what is inherited from QObject. A bool property added
    // later is covered without touching this test.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.type() == QVariant::Bool)
            QVERIFY2(!p.read(&view).toBool(), p.name());
    }
}

void TestViewState::everyWriteIsAnnounced_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // The values differ from the starting ones (index 1, flags false), so the first write is a
    // real change and the second a repeat.
    QTest::newRow("index") << QByteArray("channelsViewCurrentIndex") << QVariant(2);
    for (const char *name : {"comboBox4TileChannelView", "comboBox9TileChannelView",
                             "optionListVertical4TileChannelView", "optionListVerticalReset4TileChannelView",
                             "optionListVertical9TileChannelView", "optionListVerticalReset9TileChannelView",
                             "optionListVerticalCurveView", "optionListVerticalResetCurveView"})
        QTest::newRow(name) << QByteArray(name) << QVariant(true);
}

void TestViewState::everyWriteIsAnnounced()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    ChannelsView view;
    const QMetaProperty p = view.metaObject()->property(view.metaObject()->indexOfProperty(property));
    QVERIFY(p.isValid() && p.hasNotifySignal());
    // The notify signal has to be named after its property: channelsViewCurrentIndex goes with
    // channelsViewCurrentIndexChanged.
    QCOMPARE(QByteArray(p.notifySignal().name()), property + "Changed");
    // The leading "2" is the code the SIGNAL() macro puts before a signature; QSignalSpy rejects
    // the string without it.
    QSignalSpy spy(&view, QByteArray("2" + p.notifySignal().methodSignature()).constData());
    QVERIFY(p.write(&view, value));
    QVERIFY(p.write(&view, value));
    QCOMPARE(p.read(&view), value);
    QCOMPARE(spy.count(), 2);
}

void TestViewState::infoLineFollowsMeasurement()
{
    InfoLineManager info;
    QSignalSpy spy(&info, &InfoLineManager::infoLineTextChanged);
    info.setInfoLineText(QStringLiteral("Messung_007"));
    QCOMPARE(info.infoLineText(), QStringLiteral("Messung_007"));
    // Despite its name this call takes no new text: it empties the line.
    info.updateInfoLineText();
    QCOMPARE(info.infoLineText(), QString());
    // Cleared again although empty: still announced.
    info.updateInfoLineText();
    // One signal for setting the text and one for each of the two clearings.
    QCOMPARE(spy.count(), 3);
}

QTEST_MAIN(TestViewState)
#include "tst_viewstate.moc"
