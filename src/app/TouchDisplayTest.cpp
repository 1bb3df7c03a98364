/*
 * Keeps the state of the touch and display tests and announces its changes. Setters for the
 * targets, the two switches and the pattern pass through onOwnThread, so their signals are emitted
 * on the object's thread. Touched targets add up to the pass flag, and the chosen pattern decides
 * the picture URL.
 */
#include "app/TouchDisplayTest.h"

#include "platform/DevicePath.h"

#include <QThread>

TouchDisplayTest::TouchDisplayTest(QObject *parent)
    : QObject(parent)
{
}

// True tells the caller to carry on with its write. False means the write was only queued: the
// caller must return at once, and a read straight afterwards may still give the old value. The
// queued call enters the setter again, this time passing the check.
bool TouchDisplayTest::onOwnThread(std::function<void()> write)
{
    if (QThread::currentThread() == thread())
        return true;
    QMetaObject::invokeMethod(this, std::move(write), Qt::QueuedConnection);
    return false;
}

void TouchDisplayTest::setRectangle(int index, bool value)
{
    if (!onOwnThread([this, index, value] { setRectangle(index, value); }))
        return;
    m_rectangles[index] = value;
    emitRectangleChanged(index);
    bool all = true;
    for (const auto &touched : m_rectangles)
        all = all && touched;
    // The flag is only ever raised here, so clearing one target later does not take the pass back.
    if (all)
        m_touchTestPassed = true;
}

void TouchDisplayTest::emitRectangleChanged(int index)
{
    switch (index) {
    case 0: emit rectangle1Changed(); break;
    case 1: emit rectangle2Changed(); break;
    case 2: emit rectangle3Changed(); break;
    case 3: emit rectangle4Changed(); break;
    case 4: emit rectangle5Changed(); break;
    default: break;
    }
}

void TouchDisplayTest::setTouchTestEnabled(bool value)
{
    if (!onOwnThread([this, value] { setTouchTestEnabled(value); }))
        return;
    // Switching off clears the result as well, so it has to be read before that.
    m_touchTestEnabled = value;
    m_touchTestPassed = false;
    for (int i = 0; i < kTargets; ++i) {
        m_rectangles[i] = false;
        emitRectangleChanged(i);
    }
    emit touchTestEnabledChanged();
}

void TouchDisplayTest::setDisplayTestEnable(bool value)
{
    if (!onOwnThread([this, value] { setDisplayTestEnable(value); }))
        return;
    m_displayTestEnable = value;
    emit displayTestEnableChanged();
}

void TouchDisplayTest::setDisplayTestStatus(int value)
{
    if (!onOwnThread([this, value] { setDisplayTestStatus(value); }))
        return;
    if (!m_displayTestEnable)
        return;
    m_displayTestStatus = value;
    emit displayTestStatusChanged();
}

void TouchDisplayTest::setTouchTestPassed(bool value)
{
    m_touchTestPassed = value;
}

QString TouchDisplayTest::pictureForPattern(int pattern)
{
    switch (pattern) {
    case 5: return QStringLiteral("/opt/QOVII_Linux_App/bin/ProductionTest/testimage1.png");
    case 6: return QStringLiteral("/opt/QOVII_Linux_App/bin/ProductionTest/testimage2.png");
    default: return QString();
    }
}

QUrl TouchDisplayTest::displayTestPicture() const
{
    const QString picture = pictureForPattern(m_displayTestStatus);
    if (picture.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(platform::devicePath(picture));
}
