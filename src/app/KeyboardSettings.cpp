/*
 * Keeps the keyboard layout index and its display name in step, starting from the stored index and
 * writing later choices back through PersistentSettings.
 */
#include "app/KeyboardSettings.h"

#include "Util/Common/OwnerThread.h"
#include "device/PersistentSettings.h"

KeyboardSettings::KeyboardSettings(QObject *parent)
    : QObject(parent)
{
    m_keyboardFormat = managers::PersistentSettings::getInstance()->KeyboardFormat_Index();
    emit keyboardFormatChanged();
    setKeyboardFormatQString(layoutName(m_keyboardFormat));
}

// An index other than 1 or 2 reads as QWERTZ: 7 would be kept and stored as 7 yet shown as QWERTZ.
QString KeyboardSettings::layoutName(int format)
{
    switch (format) {
    case 1: return QStringLiteral("QWERTY");
    case 2: return QStringLiteral("AZERTY");
    default: return QStringLiteral("QWERTZ");
    }
}

void KeyboardSettings::setKeyboardFormat(int format)
{
    // A call from another thread re-enters on the owner thread, so everything below runs only
    // there.
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, format] { return setKeyboardFormat(format); });
    m_keyboardFormat = format;
    managers::PersistentSettings::getInstance()->setKeyboardFormat_Index(format);
    setKeyboardFormatQString(layoutName(format));
    emit keyboardFormatChanged();
}

void KeyboardSettings::setKeyboardFormatQString(QString text)
{
    m_keyboardFormatQString = text;
    emit keyboardFormatQStringChanged();
}

void KeyboardSettings::setDisableCharactersPageEditName(bool disable)
{
    m_disableCharactersPageEditName = disable;
    emit disableCharactersPageEditNameChanged();
}
