#pragma once

#include <QObject>
#include <QString>

// Global display units of the quantities, as the device settings screens show them: each index
// lives in the unit manager's global table (which the channels convert into) and in the settings
// store ("Global Units"); each change is announced so that the channels recompute their
// decimal places. An index outside a quantity's list is stored as given and shows no text.
//
// GUI thread; the maintenance server's writes from its request threads are run there (queued
// and waited for).
class UnitsSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pressure READ pressure WRITE setPressure NOTIFY pressureChanged)
    Q_PROPERTY(int flow READ flow WRITE setFlow NOTIFY flowChanged)
    Q_PROPERTY(int rotationalSpeed READ rotationalSpeed WRITE setRotationalSpeed NOTIFY rotationalSpeedChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(int power READ power WRITE setPower NOTIFY powerChanged)
    Q_PROPERTY(int temperature READ temperature WRITE setTemperature NOTIFY temperatureChanged)
    Q_PROPERTY(QString pressureString READ pressureString NOTIFY pressureStringChanged)
    Q_PROPERTY(QString flowString READ flowString NOTIFY flowStringChanged)
    Q_PROPERTY(QString rotationalSpeedString READ rotationalSpeedString NOTIFY rotationalSpeedStringChanged)
    Q_PROPERTY(QString volumeString READ volumeString NOTIFY volumeStringChanged)
    Q_PROPERTY(QString powerString READ powerString NOTIFY powerStringChanged)
    Q_PROPERTY(QString temperatureString READ temperatureString NOTIFY temperatureStringChanged)

public:
    explicit UnitsSettings(QObject *parent = nullptr);

    int pressure() const;
    int flow() const;
    int rotationalSpeed() const;
    int volume() const;
    int power() const;
    int temperature() const;
    void setPressure(int index);
    void setFlow(int index);
    void setRotationalSpeed(int index);
    void setVolume(int index);
    void setPower(int index);
    void setTemperature(int index);

    QString pressureString() const { return m_texts[Pressure]; }
    QString flowString() const { return m_texts[Flow]; }
    QString rotationalSpeedString() const { return m_texts[RotationalSpeed]; }
    QString volumeString() const { return m_texts[Volume]; }
    QString powerString() const { return m_texts[Power]; }
    QString temperatureString() const { return m_texts[Temperature]; }

    // The option text of a quantity code (2, 3, 4, 6, 9, 10) and index; empty outside the lists.
    static QString unitText(int quantityCode, int index);
    // Whether the quantity's list on the units screen has an option index.
    static bool isOption(int quantityCode, int index) { return !unitText(quantityCode, index).isEmpty(); }

signals:
    void temperatureChanged();
    void pressureChanged();
    void flowChanged();
    void rotationalSpeedChanged();
    void volumeChanged();
    void powerChanged();
    void pressureStringChanged();
    void flowStringChanged();
    void rotationalSpeedStringChanged();
    void volumeStringChanged();
    void powerStringChanged();
    void temperatureStringChanged();
    void globalUnitUpdated();

private:
    enum Quantity { Pressure, Flow, RotationalSpeed, Volume, Power, Temperature, QuantityCount };
    void setUnit(Quantity quantity, int index);
    void setText(Quantity quantity, const QString &text);

    QString m_texts[QuantityCount];
};
