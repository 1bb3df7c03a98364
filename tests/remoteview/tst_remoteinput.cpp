/*
 * These tests feed remote pointer masks and key symbols into RemoteInput and check which Qt events
 * reach a real window. RecorderWindow stores the events it receives; each test injects its input,
 * flushes Qt's window system queue so that they are delivered, and then compares. Events are
 * turned into text first, so a failure shows readable differences. RemoteInput remembers held
 * buttons and modifiers between calls, which is why each case starts with a new one and a known
 * pointer position.
 */
#include "VncFixtures.h"
#include "remoteview/RemoteInput.h"

#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <cctype>

Q_DECLARE_METATYPE(QList<int>)

namespace {

// The expected side of a pointer event, in plain integers so that it can be built from four
// numbers of a data row.
struct Seen {
    int type;
    int buttons;
    int button;
    QPoint angle;
};

QString describe(const RecordedEvent &e)
{
    return QStringLiteral("type %1 buttons %2 button %3 angle %4,%5")
        .arg(int(e.type)).arg(int(e.buttons)).arg(int(e.button))
        .arg(e.angleDelta.x()).arg(e.angleDelta.y());
}

// The format has to stay identical to the overload for RecordedEvent, because the two texts are
// compared with each other.
QString describe(const Seen &e)
{
    return QStringLiteral("type %1 buttons %2 button %3 angle %4,%5")
        .arg(e.type).arg(e.buttons).arg(e.button).arg(e.angle.x()).arg(e.angle.y());
}

// Writes the text as code points, since control characters such as U+0008 would be invisible in a
// failure message. An event without text leaves two spaces before "mods", which the expected
// strings repeat.
QString describeKey(const RecordedEvent &e)
{
    QString text;
    for (QChar c : e.text)
        text += QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar('0'));
    return QStringLiteral("%1 key %2 text %3 mods %4")
        .arg(e.type == QEvent::KeyPress ? "press" : "release")
        .arg(e.key, 0, 16).arg(text).arg(int(e.modifiers), 0, 16);
}

} // namespace

class TestRemoteInput : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = std::make_unique<RecorderWindow>();
        m_window->show();
        // Qt drops moves that go nowhere and puts a move before a press elsewhere: start every
        // case from one known pointer position without buttons.
        QWindowSystemInterface::handleMouseEvent(m_window.get(), Home, Home, Qt::NoButton,
                                                 Qt::NoButton, QEvent::MouseMove);
        // Delivers the initial move now, so that clear() can drop it. Left in the queue, it would
        // appear as the first event of the test.
        QWindowSystemInterface::flushWindowSystemEvents();
        m_window->events.clear();
    }

    void cleanup() { m_window.reset(); }

    void pointer_data()
    {
        QTest::addColumn<QList<int>>("masks");
        // Expected events as flat quadruples: type, buttons, button, angle code
        // (0 none, 1 up, 2 down, 3 left, 4 right).
        QTest::addColumn<QList<int>>("expected");
        const int press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease,
                  move = QEvent::MouseMove, wheel = QEvent::Wheel;
        // In the masks 0x01 is left, 0x02 middle and 0x04 right, and the next four bits are wheel
        // directions. Qt numbers the buttons differently: left 1, right 2, middle 4.
        QTest::newRow("wheel up") << QList<int>{0x08} << QList<int>{wheel, 0, 0, 1};
        QTest::newRow("wheel down") << QList<int>{0x10} << QList<int>{wheel, 0, 0, 2};
        QTest::newRow("wheel left") << QList<int>{0x20} << QList<int>{wheel, 0, 0, 3};
        QTest::newRow("wheel right") << QList<int>{0x40} << QList<int>{wheel, 0, 0, 4};
        QTest::newRow("wheel with left bit is only a wheel")
            << QList<int>{0x09} << QList<int>{wheel, 0, 0, 1};
        QTest::newRow("left press, release, move")
            << QList<int>{0x01, 0x00, 0x00}
            << QList<int>{press, 1, 1, 0, release, 0, 1, 0, move, 0, 0, 0};
        QTest::newRow("repeated press is a move")
            << QList<int>{0x01, 0x01} << QList<int>{press, 1, 1, 0, move, 1, 0, 0};
        // A single event reports both changes: right (2) is now held, and the changed buttons are
        // left and right, 1 + 2 = 3. It counts as a press because a button was added.
        QTest::newRow("left held, right instead")
            << QList<int>{0x01, 0x04} << QList<int>{press, 1, 1, 0, press, 2, 3, 0};
        // Going from 0x06 to 0x00 releases both at once: no buttons remain, and the changed ones
        // are 4 + 2 = 6.
        QTest::newRow("middle and right")
            << QList<int>{0x02, 0x06, 0x00}
            << QList<int>{press, 4, 4, 0, press, 6, 2, 0, release, 0, 6, 0};
        // The wheel step must not disturb the remembered buttons. If it did, the last mask would
        // give a second press instead of a move with left held.
        QTest::newRow("wheel keeps the held button")
            << QList<int>{0x01, 0x09, 0x01}
            << QList<int>{press, 1, 1, 0, wheel, 0, 0, 1, move, 1, 0, 0};
    }

    void pointer()
    {
        QFETCH(QList<int>, masks);
        QFETCH(QList<int>, expected);
        RemoteInput input;
        // A move is only seen when the pointer goes somewhere.
        QPointF at = Home;
        QList<QPointF> positions;
        for (int i = 0; i < masks.size(); ++i) {
            // Assumes one expected event for each mask, so quadruple i belongs to mask i. Past the
            // end value() gives 0, which is no move.
            if (expected.value(4 * i) == QEvent::MouseMove)
                at += QPointF(5, 3);
            positions << at;
            input.injectPointerEvent(at, quint8(masks[i]), m_window.get());
        }
        QWindowSystemInterface::flushWindowSystemEvents();

        // Indexed by the angle code of the data rows. One wheel notch is 120 units in Qt.
        const QPoint angles[] = {{0, 0}, {0, 120}, {0, -120}, {-120, 0}, {120, 0}};
        QStringList want, got;
        for (int i = 0; i + 3 < expected.size(); i += 4)
            want << describe(Seen{expected[i], expected[i + 1], expected[i + 2], angles[expected[i + 3]]});
        for (int i = 0; i < m_window->events.size(); ++i) {
            got << describe(m_window->events[i]);
            // An event beyond the expected ones is compared with (0, 0) and fails here, since the
            // pointer starts at Home and moves away from the origin.
            QCOMPARE(m_window->events[i].pos, positions.value(i));
        }
        QCOMPARE(got, want);
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keysyms"); // negative: release of -keysym
        QTest::addColumn<QStringList>("expected");
        // The key code is the same for both cases of a letter; the case shows in the text alone,
        // and no Shift is made up for a capital.
        QTest::newRow("lower-case a") << QList<int>{0x61, -0x61}
            << QStringList{"press key 41 text U+0061 mods 0", "release key 41 text U+0061 mods 0"};
        QTest::newRow("upper-case A") << QList<int>{0x41}
            << QStringList{"press key 41 text U+0041 mods 0"};
        // A modifier's own press already carries its flag, and its release no longer does, so the
        // state changes before the event is sent.
        QTest::newRow("Control+h is backspace text") << QList<int>{0xFFE3, 0x68, -0x68, -0xFFE3}
            << QStringList{"press key 1000021 text  mods 4000000",
                           "press key 48 text U+0008 mods 4000000",
                           "release key 48 text U+0008 mods 4000000",
                           "release key 1000021 text  mods 0"};
        QTest::newRow("Control+a keeps its letter") << QList<int>{0xFFE4, 0x61}
            << QStringList{"press key 1000021 text  mods 4000000",
                           "press key 41 text U+0061 mods 4000000"};
        QTest::newRow("keypad 5") << QList<int>{0xFFB5}
            << QStringList{"press key 35 text U+0035 mods 0"};
        QTest::newRow("F1") << QList<int>{0xFFBE} << QStringList{"press key 1000030 text  mods 0"};
        QTest::newRow("keypad Enter") << QList<int>{0xFF8D}
            << QStringList{"press key 1000004 text U+000d mods 0"};
        QTest::newRow("BackSpace") << QList<int>{0xFF08}
            << QStringList{"press key 1000003 text U+0008 mods 0"};
        QTest::newRow("Shift press and release") << QList<int>{0xFFE1, -0xFFE1}
            << QStringList{"press key 1000020 text  mods 2000000", "release key 1000020 text  mods 0"};
        QTest::newRow("Shift then A") << QList<int>{0xFFE2, 0x41}
            << QStringList{"press key 1000020 text  mods 2000000", "press key 41 text U+0041 mods 2000000"};
        QTest::newRow("Alt") << QList<int>{0xFFE9} << QStringList{"press key 1000023 text  mods 8000000"};
        QTest::newRow("Meta changes no modifier") << QList<int>{0xFFE7}
            << QStringList{"press key 1000022 text  mods 0"};
        QTest::newRow("dead grave") << QList<int>{0xFE50} << QStringList{"press key 1001250 text  mods 0"};
        QTest::newRow("keypad minus") << QList<int>{0xFFAD}
            << QStringList{"press key 2d text U+002d mods 0"};
        QTest::newRow("euro sign, Caps_Lock, control byte: nothing")
            << QList<int>{0x20AC, 0xFFE5, 0x07} << QStringList{};
    }

    void keys()
    {
        QFETCH(QList<int>, keysyms);
        QFETCH(QStringList, expected);
        RemoteInput input;
        // The sign holds the direction: -0x61 becomes key symbol 0x61 with the pressed flag false.
        for (int k : keysyms)
            input.injectKeyEvent(quint32(qAbs(k)), k > 0, m_window.get());
        QWindowSystemInterface::flushWindowSystemEvents();
        QStringList got;
        for (const RecordedEvent &e : m_window->events)
            got << describeKey(e);
        QCOMPARE(got, expected);
    }

    void latinCharacterFollowsTheLocale()
    {
        RemoteInput input;
        input.injectKeyEvent(0xE9, true, m_window.get());
        QWindowSystemInterface::flushWindowSystemEvents();
        // isprint() depends on the C locale, so the expected count is computed with the same call.
        // In the plain "C" locale 0xE9 is not printable and no event may arrive.
        QCOMPARE(m_window->events.size(), std::isprint(0xE9) ? 1 : 0);
    }

    void stateIsKeptPerViewer()
    {
        // One viewer holds Control and the left button; the other's input carries neither.
        RemoteInput first, second;
        first.injectKeyEvent(0xFFE3, true, m_window.get());
        first.injectPointerEvent(QPointF(1, 1), 0x01, m_window.get());
        // Had the first viewer's Control leaked over, this h would arrive with the text U+0008, as
        // in the Control+h row above.
        second.injectKeyEvent(0x68, true, m_window.get());
        second.injectPointerEvent(QPointF(2, 2), 0x01, m_window.get());
        QWindowSystemInterface::flushWindowSystemEvents();

        QCOMPARE(first.modifiers(), Qt::ControlModifier);
        QCOMPARE(first.buttons(), Qt::LeftButton);
        QCOMPARE(second.modifiers(), Qt::NoModifier);
        QCOMPARE(second.buttons(), Qt::LeftButton);

        QList<RecordedEvent> ev;
        for (const RecordedEvent &e : m_window->events) {
            // Drops the moves that Qt inserts before a press at a new position, leaving the four
            // injected presses in order.
            if (e.type == QEvent::KeyPress || e.type == QEvent::MouseButtonPress)
                ev << e;
        }
        // Guards the indexes below: entries 0 and 1 come from the first viewer, 2 and 3 from the
        // second.
        QCOMPARE(ev.size(), 4);
        QCOMPARE(ev[2].key, int(Qt::Key_H));
        QCOMPARE(ev[2].text, QStringLiteral("h"));
        QCOMPARE(ev[2].modifiers, Qt::NoModifier);
        QCOMPARE(ev[3].type, QEvent::MouseButtonPress);
        QCOMPARE(ev[3].modifiers, Qt::NoModifier);
    }


private:
    // Used both by the move in init() and as the first position in pointer(). The two must agree,
    // or Qt would put an extra move before the first press.
    static constexpr QPointF Home{40, 30};
    std::unique_ptr<RecorderWindow> m_window;
};

QTEST_MAIN(TestRemoteInput)
#include "tst_remoteinput.moc"
