#pragma once

#include <QObject>
#include <QUrl>

#include <atomic>
#include <functional>

// State of the production test of touch screen and display: the maintenance object directory
// switches a test on, the main screen shows its full-screen layer, and the directory reads the
// result back.
//
// Lives on the GUI thread. The directory calls the accessors from its request threads: the
// state is atomic, so reads work from any thread, and writes from another thread are handed to
// the GUI thread, where the screen's bindings and the change signals run.
class TouchDisplayTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool rectangle1 READ rectangle1 WRITE setRectangle1 NOTIFY rectangle1Changed)
    Q_PROPERTY(bool rectangle2 READ rectangle2 WRITE setRectangle2 NOTIFY rectangle2Changed)
    Q_PROPERTY(bool rectangle3 READ rectangle3 WRITE setRectangle3 NOTIFY rectangle3Changed)
    Q_PROPERTY(bool rectangle4 READ rectangle4 WRITE setRectangle4 NOTIFY rectangle4Changed)
    Q_PROPERTY(bool rectangle5 READ rectangle5 WRITE setRectangle5 NOTIFY rectangle5Changed)
    Q_PROPERTY(bool touchTestEnabled READ touchTestEnabled WRITE setTouchTestEnabled NOTIFY touchTestEnabledChanged)
    Q_PROPERTY(bool displayTestEnable READ displayTestEnable WRITE setDisplayTestEnable NOTIFY displayTestEnableChanged)
    Q_PROPERTY(int displayTestStatus READ displayTestStatus WRITE setDisplayTestStatus NOTIFY displayTestStatusChanged)
    // The picture of patterns 5 and 6 as a local file URL below the device root; empty for the
    // plain colours.
    Q_PROPERTY(QUrl displayTestPicture READ displayTestPicture NOTIFY displayTestStatusChanged)

public:
    static constexpr int kTargets = 5;
    // The display test's patterns: black, white, red, green, blue and the two test images.
    static constexpr int kPatterns = 7;
    static bool isPattern(int pattern) { return pattern >= 0 && pattern < kPatterns; }

    explicit TouchDisplayTest(QObject *parent = nullptr);

    bool rectangle1() const { return rectangle(0); }
    bool rectangle2() const { return rectangle(1); }
    bool rectangle3() const { return rectangle(2); }
    bool rectangle4() const { return rectangle(3); }
    bool rectangle5() const { return rectangle(4); }
    void setRectangle1(bool value) { setRectangle(0, value); }
    void setRectangle2(bool value) { setRectangle(1, value); }
    void setRectangle3(bool value) { setRectangle(2, value); }
    void setRectangle4(bool value) { setRectangle(3, value); }
    void setRectangle5(bool value) { setRectangle(4, value); }

    bool touchTestEnabled() const { return m_touchTestEnabled; }
    // Switching the test on or off always starts from nothing touched.
    void setTouchTestEnabled(bool value);
    bool displayTestEnable() const { return m_displayTestEnable; }
    void setDisplayTestEnable(bool value);
    int displayTestStatus() const { return m_displayTestStatus; }
    // Ignored while the display test is off.
    void setDisplayTestStatus(int value);
    QUrl displayTestPicture() const;

    bool touchTestPassed() const { return m_touchTestPassed; }
    void setTouchTestPassed(bool value);

    // The picture file (device path) of a pattern, or "" for the plain colours.
    static QString pictureForPattern(int pattern);

signals:
    void rectangle1Changed();
    void rectangle2Changed();
    void rectangle3Changed();
    void rectangle4Changed();
    void rectangle5Changed();
    void touchTestEnabledChanged();
    void displayTestEnableChanged();
    void displayTestStatusChanged();

private:
    bool rectangle(int index) const { return m_rectangles[index]; }
    void setRectangle(int index, bool value);
    void emitRectangleChanged(int index);
    // Runs the write here when called on the object's thread, else posts it there.
    bool onOwnThread(std::function<void()> write);

    std::atomic<bool> m_rectangles[kTargets] = {};
    std::atomic<bool> m_touchTestEnabled{false};
    std::atomic<bool> m_displayTestEnable{false};
    std::atomic<int> m_displayTestStatus{0};
    std::atomic<bool> m_touchTestPassed{false};
};
