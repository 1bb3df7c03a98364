#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "inputs/AnalogAuxDataItem.h"

#include <QByteArray>
#include <QObject>
#include <QVector>

// The AUX preset library on the USB stick (/media/usb0p0/AuxLibrary.json): loaded when the stick
// is mounted, extended by the AUX manager, forgotten when the stick goes. The entries in memory
// always mirror the file: a repeated mount report reloads instead of appending, and a save
// changes the list only once the new file is in place.
// Lives on the GUI thread; calls from other threads are carried over to it and wait there.
class AnalogAuxLibraryDataList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool auxLibraryFlag READ auxLibraryFlag WRITE setAuxLibraryFlag NOTIFY auxLibraryFlagChanged)

public:
    static constexpr int kMaxPresets = 20;
    static const char *const kFilePath;

    explicit AnalogAuxLibraryDataList(QObject *parent = nullptr);

    bool auxLibraryFlag() const { return m_auxLibraryFlag; }
    void setAuxLibraryFlag(bool flag);
    int count() const { return m_entries.size(); }

signals:
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void preItemRemoved(int index);
    void postItemRemoved();
    void postDataChanged(int index);
    void preModelReset();
    void postModelReset();
    void usbRemovedExitScreen();
    void auxLibraryFlagChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation,
                            managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void auxLibraryFeatureEnableChanged();
    // The library on the stick cannot be read (after its message).
    void libraryDamaged();

public slots:
    void initialize();
    void populateAuxChannelDataList();
    void handleSaveAuxChannelToLibrary(AnalogAuxDataItem &item);
    void handleOpenJSonFile();
    bool checkJsonFileOnUSB();
    bool createJsonObject();
    void addAuxChannelToList(AnalogAuxDataItem &item);
    // The entry at index, or null for an index outside the list.
    AnalogAuxDataItem *getAnalogAuxDataItemAtIndex(int index);
    bool getIsUsbConnected();
    void setIsUsbConnected(bool newIsUsbConnected);
    QString getSignalInputTextAtIndex(int index);
    QString getUnitTextAtIndex(int index);
    QString getRangeAtndex(int index);
    void setChannelAUX1SelectedAtIndex(int index);
    void setChannelAUX2SelectedAtIndex(int index);
    bool getSelectedChannelAUX1(AnalogAuxDataItem &item);
    bool getSelectedChannelAUX2(AnalogAuxDataItem &item);
    // Tells the user that a chosen preset was loaded with its texts cleaned (cleaned) or was
    // not loaded, holding values the input does not take.
    void reportPreset(bool cleaned);

private:
    enum class Read { Ok, Unreadable };
    // Reads the file from the stick, at most the size a library can sensibly have.
    Read readFile(QByteArray &bytes) const;
    // Writes the bytes to a temporary file beside the library, reads them back, and renames it
    // over the library; the old file stays as it was on any failure and when the bytes are more
    // than the reader takes.
    bool replaceFile(const QByteArray &bytes) const;
    // Whether the reader takes a library of these bytes.
    static bool fits(const QByteArray &bytes);
    void clearEntries();
    void select(int index, bool AnalogAuxDataItem::*mark);
    bool selected(AnalogAuxDataItem &item, bool AnalogAuxDataItem::*mark);
    void popUp(const char *text, managers::MessageType type);

    QVector<AnalogAuxDataItem> m_entries;
    bool m_isUsbConnected = false;
    bool m_auxLibraryFlag = false;
};
