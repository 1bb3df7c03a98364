/*
 * Declares a QObject that offers fifteen texts as properties, each built from a getter, a setter,
 * a change signal and a private field. QML reads through the getter and reads again when the
 * signal fires. A new text needs all of these parts and its pair of one-line methods, which hand
 * the field and signal to read and assign. The single mutex covers all the fields, but each call
 * locks for one text only, so several texts read in a row are no common snapshot.
 */
#pragma once

#include "Util/Common/Singleton.h"

#include <QObject>
#include <QString>
#include <mutex>

namespace managers {

// The instrument's identity texts for the screens. The settings store fills them at start-up and
// whenever an identity key is written, also from maintenance request threads: a write from a
// foreign thread is handed to this object's thread as a queued call, so the texts change and their
// signals fire only where QML reads them. A mutex guards the texts for readers on other threads.
class DeviceInformationHandle : public QObject, public util::Singleton<DeviceInformationHandle>
{
    Q_OBJECT
    Q_PROPERTY(QString DeviceInformation_ProductName READ DeviceInformation_ProductName WRITE
            setDeviceInformation_ProductName NOTIFY DeviceInformation_ProductNameChanged)
    Q_PROPERTY(QString DeviceInformation_Serial READ DeviceInformation_Serial WRITE
            setDeviceInformation_Serial NOTIFY DeviceInformation_SerialChanged)
    Q_PROPERTY(QString DeviceInformation_Manufacturer READ DeviceInformation_Manufacturer WRITE
            setDeviceInformation_Manufacturer NOTIFY DeviceInformation_ManufacturerChanged)
    Q_PROPERTY(QString DeviceInformation_ProductionDate READ DeviceInformation_ProductionDate WRITE
            setDeviceInformation_ProductionDate NOTIFY DeviceInformation_ProductionDateChanged)
    Q_PROPERTY(QString DeviceInformation_FCC READ DeviceInformation_FCC WRITE
            setDeviceInformation_FCC NOTIFY DeviceInformation_FCCChanged)
    Q_PROPERTY(QString DeviceInformation_ZYV READ DeviceInformation_ZYV WRITE
            setDeviceInformation_ZYV NOTIFY DeviceInformation_ZYVChanged)
    Q_PROPERTY(
        QString DeviceInformation_OrderDesignation READ DeviceInformation_OrderDesignation WRITE
            setDeviceInformation_OrderDesignation NOTIFY DeviceInformation_OrderDesignationChanged)
    Q_PROPERTY(QString DeviceInformation_OrderDesignation_AditionalText READ
            DeviceInformation_OrderDesignation_AditionalText WRITE
                setDeviceInformation_OrderDesignation_AditionalText NOTIFY
                    DeviceInformation_OrderDesignation_AditionalTextChanged)
    Q_PROPERTY(
        QString DeviceInformation_CalibrationDate READ DeviceInformation_CalibrationDate WRITE
            setDeviceInformation_CalibrationDate NOTIFY DeviceInformation_CalibrationDateChanged)
    Q_PROPERTY(QString DeviceInformation_NextCalibrationDate READ
            DeviceInformation_NextCalibrationDate WRITE setDeviceInformation_NextCalibrationDate
                NOTIFY DeviceInformation_NextCalibrationDateChanged)
    Q_PROPERTY(QString DeviceInformation_FwVersion READ DeviceInformation_FwVersion WRITE
            setDeviceInformation_FwVersion NOTIFY DeviceInformation_FwVersionChanged)
    Q_PROPERTY(QString DeviceInformation_HwVersion READ DeviceInformation_HwVersion WRITE
            setDeviceInformation_HwVersion NOTIFY DeviceInformation_HwVersionChanged)
    Q_PROPERTY(QString DeviceInformation_Tester READ DeviceInformation_Tester WRITE
            setDeviceInformation_Tester NOTIFY DeviceInformation_TesterChanged)
    Q_PROPERTY(QString OemInformation_ServicePage READ OemInformation_ServicePage WRITE
            setOemInformation_ServicePage NOTIFY OemInformation_ServicePageChanged)
    Q_PROPERTY(QString OemInformation_WebPage READ OemInformation_WebPage WRITE
            setOemInformation_WebPage NOTIFY OemInformation_WebPageChanged)

public:
    // The object belongs to the thread that constructs it, unless it is moved later; that is the
    // thread on which texts change and signals fire, so it must be the one whose event loop serves
    // the QML bindings.
    explicit DeviceInformationHandle(QObject *parent = nullptr);

    // The getters return copies and may be called from any thread while the object lives. They do
    // not wait for a write still in the queue.
    QString DeviceInformation_ProductName() const;
    // The setters may be called from any thread as well. On the object's thread the new text is in
    // place on return; from elsewhere it follows when the event loop gets to it.
    void setDeviceInformation_ProductName(const QString &text);
    QString DeviceInformation_Serial() const;
    void setDeviceInformation_Serial(const QString &text);
    QString DeviceInformation_Manufacturer() const;
    void setDeviceInformation_Manufacturer(const QString &text);
    QString DeviceInformation_ProductionDate() const;
    void setDeviceInformation_ProductionDate(const QString &text);
    QString DeviceInformation_FCC() const;
    void setDeviceInformation_FCC(const QString &text);
    QString DeviceInformation_ZYV() const;
    void setDeviceInformation_ZYV(const QString &text);
    QString DeviceInformation_OrderDesignation() const;
    void setDeviceInformation_OrderDesignation(const QString &text);
    // QML finds a property by its name at run time, so this spelling is part of the interface: a
    // change here has to be made in the Q_PROPERTY entry and in the QML that uses it too.
    QString DeviceInformation_OrderDesignation_AditionalText() const;
    void setDeviceInformation_OrderDesignation_AditionalText(const QString &text);
    QString DeviceInformation_CalibrationDate() const;
    void setDeviceInformation_CalibrationDate(const QString &text);
    // Plain text like the rest: no order or distance between this date and the calibration date is
    // checked.
    QString DeviceInformation_NextCalibrationDate() const;
    void setDeviceInformation_NextCalibrationDate(const QString &text);
    QString DeviceInformation_FwVersion() const;
    void setDeviceInformation_FwVersion(const QString &text);
    QString DeviceInformation_HwVersion() const;
    void setDeviceInformation_HwVersion(const QString &text);
    QString DeviceInformation_Tester() const;
    void setDeviceInformation_Tester(const QString &text);
    QString OemInformation_ServicePage() const;
    void setOemInformation_ServicePage(const QString &text);
    QString OemInformation_WebPage() const;
    void setOemInformation_WebPage(const QString &text);

signals:
    // The signals carry no value; a receiver fetches the text through the getter. Each name must
    // match the NOTIFY entry of its property, or moc rejects the class. They mean that a text was
    // written, not that it differs from before.
    void DeviceInformation_ProductNameChanged();
    void DeviceInformation_SerialChanged();
    void DeviceInformation_ManufacturerChanged();
    void DeviceInformation_ProductionDateChanged();
    void DeviceInformation_FCCChanged();
    void DeviceInformation_ZYVChanged();
    void DeviceInformation_OrderDesignationChanged();
    // Fires for the additional text alone; a view that joins it with the order designation has to
    // follow both signals.
    void DeviceInformation_OrderDesignation_AditionalTextChanged();
    void DeviceInformation_CalibrationDateChanged();
    void DeviceInformation_NextCalibrationDateChanged();
    void DeviceInformation_FwVersionChanged();
    void DeviceInformation_HwVersionChanged();
    void DeviceInformation_TesterChanged();
    void OemInformation_ServicePageChanged();
    void OemInformation_WebPageChanged();

private:
    using Field = QString DeviceInformationHandle::*;
    using Signal = void (DeviceInformationHandle::*)();
    // Takes the mutex itself, so it must not be called with m_mutex already held.
    QString read(Field field) const;
    // The one place that writes the fields after construction. It takes field and signal as
    // separate arguments, and the caller answers for their match. For example, a setter on a
    // worker thread queues the call, and the object's thread then locks, stores, unlocks and
    // emits.
    void assign(Field field, const QString &text, Signal changed);

    // Mutable because the const getters lock it through read. It is not recursive, so no signal
    // may be emitted and no getter called while it is held.
    mutable std::mutex m_mutex;
    // The fields are reached only through the member pointers given to read and assign, which
    // keeps each access under the mutex. A method that used a field directly would have to lock
    // for itself.
    QString m_deviceInformation_ProductName { QStringLiteral("") };
    QString m_deviceInformation_Serial { QStringLiteral("") };
    QString m_deviceInformation_Manufacturer { QStringLiteral("") };
    QString m_deviceInformation_ProductionDate { QStringLiteral("") };
    QString m_deviceInformation_FCC { QStringLiteral("") };
    QString m_deviceInformation_ZYV { QStringLiteral("") };
    QString m_deviceInformation_OrderDesignation { QStringLiteral("") };
    QString m_deviceInformation_OrderDesignation_AditionalText { QStringLiteral("") };
    // The type must stay QString, as for the other texts: Field points to QString members, so a
    // date type here would not fit read and assign.
    QString m_deviceInformation_CalibrationDate { QStringLiteral("") };
    QString m_deviceInformation_NextCalibrationDate { QStringLiteral("") };
    QString m_deviceInformation_FwVersion { QStringLiteral("") };
    QString m_deviceInformation_HwVersion { QStringLiteral("") };
    QString m_deviceInformation_Tester { QStringLiteral("") };
    // Guarded by the same mutex as the device texts; the lock is held just for one copy or store,
    // so sharing it costs little.
    QString m_oemInformation_ServicePage { QStringLiteral("") };
    QString m_oemInformation_WebPage { QStringLiteral("") };
};

} // namespace managers
