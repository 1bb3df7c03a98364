#include "channels/ChannelColourPool.h"

#include <QtTest>

class TestChannelColourPool : public QObject
{
    Q_OBJECT
private slots:
    void takeAndRelease();
};

void TestChannelColourPool::takeAndRelease()
{
    const QStringList palette{"#d0cece", "#b4c7e7", "#2f5597", "#0d0d0d", "#ffe699", "#f3b183",
                              "#7030a0", "#00b050", "#ffc003", "#538235", "#767171", "#843d0a",
                              "#806001", "#feff00", "#ff0000", "#385723"};
    QStringList taken;
    for (int i = 0; i < 17; ++i)
        taken << ChannelColourPool::take();
    QCOMPARE(taken.mid(0, 16), palette);
    QCOMPARE(taken.at(16), QString("#d0cece"));
    QCOMPARE(ChannelColourPool::take(), QString("#b4c7e7"));

    // A freed colour is the least used one and is handed out next.
    ChannelColourPool::release("#2f5597");
    QCOMPARE(ChannelColourPool::useCount("#2f5597"), 0);
    QCOMPARE(ChannelColourPool::take(), QString("#2f5597"));

    // Colours outside the palette, or written differently, change nothing.
    ChannelColourPool::release("#D0CECE");
    ChannelColourPool::release("#123456");
    ChannelColourPool::release("");
    QCOMPARE(ChannelColourPool::useCount("#d0cece"), 2);
    for (const QString &c : palette.mid(2))
        QCOMPARE(ChannelColourPool::useCount(c), 1);

    // Releasing twice after one take stops at 0.
    ChannelColourPool::release("#385723");
    ChannelColourPool::release("#385723");
    QCOMPARE(ChannelColourPool::useCount("#385723"), 0);

    // Counts saturate instead of wrapping: a heavily used pool still answers.
    for (int i = 0; i < 16 * 300; ++i)
        QVERIFY(palette.contains(ChannelColourPool::take()));
    QCOMPARE(ChannelColourPool::useCount("#385723"), 255);
}

QTEST_GUILESS_MAIN(TestChannelColourPool)
#include "tst_channelcolourpool.moc"
