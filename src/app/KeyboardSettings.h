#pragma once

#include <QObject>
#include <QString>

// Letter layout of the virtual keyboard (0 QWERTZ, 1 QWERTY, 2 AZERTY; "Keyboard Format"
// "Keyboard Format Index"), and whether the second symbols page is closed while a file name is
// edited. GUI thread; the maintenance server's writes from its request threads are run there
// (queued and waited for).
class KeyboardSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int keyboardFormat READ keyboardFormat WRITE setKeyboardFormat NOTIFY keyboardFormatChanged)
    Q_PROPERTY(QString keyboardFormatQString READ keyboardFormatQString WRITE setKeyboardFormatQString NOTIFY keyboardFormatQStringChanged)
    Q_PROPERTY(bool disableCharactersPageEditName READ disableCharactersPageEditName WRITE setDisableCharactersPageEditName NOTIFY disableCharactersPageEditNameChanged)

public:
    explicit KeyboardSettings(QObject *parent = nullptr);

    int keyboardFormat() const { return m_keyboardFormat; }
    void setKeyboardFormat(int format);
    QString keyboardFormatQString() const { return m_keyboardFormatQString; }
    void setKeyboardFormatQString(QString text);
    bool disableCharactersPageEditName() const { return m_disableCharactersPageEditName; }
    void setDisableCharactersPageEditName(bool disable);

    static QString layoutName(int format);
    // The layouts the keyboard screen offers.
    static bool isLayout(int format) { return format >= 0 && format < kLayoutCount; }
    static constexpr int kLayoutCount = 3;

signals:
    void keyboardFormatChanged();
    void keyboardFormatQStringChanged();
    void disableCharactersPageEditNameChanged();

private:
    int m_keyboardFormat = 0;
    QString m_keyboardFormatQString;
    bool m_disableCharactersPageEditName = false;
};
