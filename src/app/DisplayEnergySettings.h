#pragma once

#include <QObject>
#include <QString>

// Display and energy texts of the device settings screens. The automatic power-off itself
// belongs to the system state manager, which hands its text over through
// setAutoPowerOffString. GUI thread only.
class DisplayEnergySettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoPowerOff READ autoPowerOff WRITE setAutoPowerOff NOTIFY autoPowerOffChanged)
    Q_PROPERTY(QString autoPowerOffString READ autoPowerOffString WRITE setAutoPowerOffString NOTIFY autoPowerOffStringChanged)

public:
    explicit DisplayEnergySettings(QObject *parent = nullptr);

    bool autoPowerOff() const { return m_autoPowerOff; }
    void setAutoPowerOff(bool enable);

public slots:
    QString autoPowerOffString() const { return m_autoPowerOffString; }
    void setAutoPowerOffString(QString value);

signals:
    void autoPowerOffChanged();
    void autoPowerOffStringChanged();

private:
    bool m_autoPowerOff = false;
    QString m_autoPowerOffString;
};
