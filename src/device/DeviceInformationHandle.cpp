/*
 * Keeps a set of identity texts that can be read and written from several threads. Every getter
 * goes through read and every setter through assign, each naming its text by a member pointer, so
 * locking and thread change are written once. A setter called on the object's own thread stores
 * the text and signals before it returns; from another thread it only queues the work, which needs
 * a running event loop on the object's thread.
 */
#include "device/DeviceInformationHandle.h"

#include <QThread>

namespace managers {

DeviceInformationHandle::DeviceInformationHandle(QObject *parent) : QObject(parent) { }

// The result is copied while the lock is held, so the caller owns its text and a later assign does
// not alter it.
QString DeviceInformationHandle::read(Field field) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return this->*field;
}

// Stores a text and announces it, on the object's own thread only. There is no comparison with the
// old text, so writing the same text again still fires the signal.
void DeviceInformationHandle::assign(Field field, const QString &text, Signal changed)
{
    // A foreign thread goes no further than this branch. The queued call enters assign again on
    // the object's thread, where the test fails and the text is stored.
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of text, because the caller's reference may be gone when
        // it runs. With this as context, Qt drops the call if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, field, text, changed] { assign(field, text, changed); },
            Qt::QueuedConnection);
        // The caller goes on before the change is made, so a getter called right after may still
        // return the old text.
        return;
    }
    {
        // The inner block ends the lock before the signal. A directly connected slot usually calls
        // the getter, which locks the same non-recursive mutex and would deadlock if it were still
        // held.
        std::lock_guard<std::mutex> lock(m_mutex);
        this->*field = text;
    }
    // Emitted after the store, so a slot that reads the text gets the new one.
    emit(this->*changed)();
}

QString DeviceInformationHandle::DeviceInformation_ProductName() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_ProductName);
}

// The field and the signal passed here must belong to the same property: both have the same type
// for all texts, so the compiler would accept a mismatched pair and bindings would then miss the
// change.
void DeviceInformationHandle::setDeviceInformation_ProductName(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_ProductName, text,
        &DeviceInformationHandle::DeviceInformation_ProductNameChanged);
}

QString DeviceInformationHandle::DeviceInformation_Serial() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_Serial);
}

void DeviceInformationHandle::setDeviceInformation_Serial(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_Serial, text,
        &DeviceInformationHandle::DeviceInformation_SerialChanged);
}

QString DeviceInformationHandle::DeviceInformation_Manufacturer() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_Manufacturer);
}

void DeviceInformationHandle::setDeviceInformation_Manufacturer(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_Manufacturer, text,
        &DeviceInformationHandle::DeviceInformation_ManufacturerChanged);
}

QString DeviceInformationHandle::DeviceInformation_ProductionDate() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_ProductionDate);
}

// The date is kept as the text given; nothing here parses or reformats it.
void DeviceInformationHandle::setDeviceInformation_ProductionDate(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_ProductionDate, text,
        &DeviceInformationHandle::DeviceInformation_ProductionDateChanged);
}

QString DeviceInformationHandle::DeviceInformation_FCC() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_FCC);
}

void DeviceInformationHandle::setDeviceInformation_FCC(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_FCC, text,
        &DeviceInformationHandle::DeviceInformation_FCCChanged);
}

QString DeviceInformationHandle::DeviceInformation_ZYV() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_ZYV);
}

void DeviceInformationHandle::setDeviceInformation_ZYV(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_ZYV, text,
        &DeviceInformationHandle::DeviceInformation_ZYVChanged);
}

QString DeviceInformationHandle::DeviceInformation_OrderDesignation() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_OrderDesignation);
}

void DeviceInformationHandle::setDeviceInformation_OrderDesignation(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_OrderDesignation, text,
        &DeviceInformationHandle::DeviceInformation_OrderDesignationChanged);
}

QString DeviceInformationHandle::DeviceInformation_OrderDesignation_AditionalText() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_OrderDesignation_AditionalText);
}

// Stored and signalled apart from the order designation, so a reader can meet one new and one old
// text between the two calls.
void DeviceInformationHandle::setDeviceInformation_OrderDesignation_AditionalText(
    const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_OrderDesignation_AditionalText, text,
        &DeviceInformationHandle::DeviceInformation_OrderDesignation_AditionalTextChanged);
}

QString DeviceInformationHandle::DeviceInformation_CalibrationDate() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_CalibrationDate);
}

void DeviceInformationHandle::setDeviceInformation_CalibrationDate(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_CalibrationDate, text,
        &DeviceInformationHandle::DeviceInformation_CalibrationDateChanged);
}

QString DeviceInformationHandle::DeviceInformation_NextCalibrationDate() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_NextCalibrationDate);
}

// Independent of the calibration date: setting one does not derive or clear the other, so the
// caller writes both.
void DeviceInformationHandle::setDeviceInformation_NextCalibrationDate(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_NextCalibrationDate, text,
        &DeviceInformationHandle::DeviceInformation_NextCalibrationDateChanged);
}

QString DeviceInformationHandle::DeviceInformation_FwVersion() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_FwVersion);
}

// Writes queued from one thread run in the order they were made, so the last of them stands. A
// direct write on the object's thread can overtake one still waiting in the queue.
void DeviceInformationHandle::setDeviceInformation_FwVersion(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_FwVersion, text,
        &DeviceInformationHandle::DeviceInformation_FwVersionChanged);
}

QString DeviceInformationHandle::DeviceInformation_HwVersion() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_HwVersion);
}

void DeviceInformationHandle::setDeviceInformation_HwVersion(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_HwVersion, text,
        &DeviceInformationHandle::DeviceInformation_HwVersionChanged);
}

QString DeviceInformationHandle::DeviceInformation_Tester() const
{
    return read(&DeviceInformationHandle::m_deviceInformation_Tester);
}

void DeviceInformationHandle::setDeviceInformation_Tester(const QString &text)
{
    assign(&DeviceInformationHandle::m_deviceInformation_Tester, text,
        &DeviceInformationHandle::DeviceInformation_TesterChanged);
}

QString DeviceInformationHandle::OemInformation_ServicePage() const
{
    return read(&DeviceInformationHandle::m_oemInformation_ServicePage);
}

// The OEM texts take the same path as the device texts, with the same lock and thread change.
void DeviceInformationHandle::setOemInformation_ServicePage(const QString &text)
{
    assign(&DeviceInformationHandle::m_oemInformation_ServicePage, text,
        &DeviceInformationHandle::OemInformation_ServicePageChanged);
}

QString DeviceInformationHandle::OemInformation_WebPage() const
{
    return read(&DeviceInformationHandle::m_oemInformation_WebPage);
}

void DeviceInformationHandle::setOemInformation_WebPage(const QString &text)
{
    assign(&DeviceInformationHandle::m_oemInformation_WebPage, text,
        &DeviceInformationHandle::OemInformation_WebPageChanged);
}

} // namespace managers
