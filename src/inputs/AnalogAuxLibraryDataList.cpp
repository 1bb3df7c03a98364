/*
 * Keeps an in-memory copy of the AUX presets stored on the USB stick and writes new presets back
 * to it. A stick report enters through setIsUsbConnected, which clears the entries and then either
 * loads the file or creates an empty one. A save goes the other way: it reads the file again, puts
 * the new preset in front, replaces the file and only then changes the entries. Signals sent
 * before and after each change of the rows let a list model follow, so their order around the
 * change matters. The two selection marks exist only in memory and are never read from the file.
 */
#include "inputs/AnalogAuxLibraryDataList.h"

#include "Util/Common/OwnerThread.h"
#include "Util/Common/ReplacingFile.h"
#include "inputs/AnalogAuxLibraryFile.h"
#include "inputs/AuxChanelDataItem.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>
#include <unistd.h>

const char *const AnalogAuxLibraryDataList::kFilePath = "/media/usb0p0/AuxLibrary.json";

namespace {
// These texts are translation keys marked under the context "QObject". popUp looks them up with
// QObject::tr, so the two contexts must stay the same or the messages appear untranslated.
const char *const kDamaged = QT_TRANSLATE_NOOP("QObject", "Die AUX-Bibliothek ist beschädigt");
const char *const kNotSaved =
    QT_TRANSLATE_NOOP("QObject", "USB-Stick nicht eingesteckt. AUX DB nicht gespeichert");
const char *const kFull = QT_TRANSLATE_NOOP("QObject", "AUX Datenbank voll. Einstellung nicht gespeichert");
const char *const kSaved = QT_TRANSLATE_NOOP("QObject", "Einstellung in AUX Datenbank gespeichert");
const char *const kPresetRefused =
    QT_TRANSLATE_NOOP("QObject", "AUX-Voreinstellung ungültig. Nicht geladen");
const char *const kPresetCleaned =
    QT_TRANSLATE_NOOP("QObject", "AUX-Voreinstellung geladen. Name oder Einheit angepasst");

QString libraryPath()
{
    return platform::devicePath(QString::fromLatin1(AnalogAuxLibraryDataList::kFilePath));
}
} // namespace

AnalogAuxLibraryDataList::AnalogAuxLibraryDataList(QObject *parent)
    : QObject(parent)
{
}

void AnalogAuxLibraryDataList::setAuxLibraryFlag(bool flag)
{
    m_auxLibraryFlag = flag;
    emit auxLibraryFlagChanged();
}

// Translates at the moment of the message, so the text follows the translator installed then and
// not the one at start-up.
void AnalogAuxLibraryDataList::popUp(const char *text, managers::MessageType type)
{
    emit signalPopUpMessage(QObject::tr(text), type, false, managers::ModuleAux, 1);
}

// The flag is raised as soon as something lies at the path, before it is read, so it is also set
// for a file that then proves unreadable. Without a file an empty library is created, and the flag
// is raised only if that write succeeded. There is nothing to load in that case.
void AnalogAuxLibraryDataList::initialize()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { initialize(); });
    if (checkJsonFileOnUSB()) {
        setAuxLibraryFlag(true);
        populateAuxChannelDataList();
    } else if (createJsonObject()) {
        setAuxLibraryFlag(true);
    }
}

AnalogAuxLibraryDataList::Read AnalogAuxLibraryDataList::readFile(QByteArray &bytes) const
{
    const QString path = libraryPath();
    // Only a plain file: a link could lead off the stick, and a pipe would never end.
    const QFileInfo info(path);
    // isFile() follows links and reports on their target, so a link has to be asked for
    // separately. The size test here avoids opening a file that is already known to be too large.
    if (info.isSymLink() || !info.isFile() || info.size() > AnalogAuxLibraryFile::kMaxBytes)
        return Read::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Read::Unreadable;
    // Asks for one byte more than the limit: 65537 bytes can only come back if the file grew after
    // the size test above, while a file of exactly 65536 bytes still passes.
    bytes = file.read(AnalogAuxLibraryFile::kMaxBytes + 1);
    if (bytes.size() > AnalogAuxLibraryFile::kMaxBytes || file.error() != QFile::NoError)
        return Read::Unreadable;
    return Read::Ok;
}

// Appends to the entries without clearing them, so the caller has to empty the list first, as
// setIsUsbConnected does. An unreadable file leaves the entries as they are and is reported by the
// message first and by libraryDamaged after it.
void AnalogAuxLibraryDataList::populateAuxChannelDataList()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { populateAuxChannelDataList(); });
    QByteArray bytes;
    if (readFile(bytes) != Read::Ok) {
        popUp(kDamaged, managers::Error);
        emit libraryDamaged();
        return;
    }
    for (AnalogAuxDataItem &item : AnalogAuxLibraryFile::presets(AnalogAuxLibraryFile::presetArray(bytes)))
        addAuxChannelToList(item);
}

// Uses the same limit as readFile, with the limit itself included. At two bytes per UTF-16 unit,
// 65536 bytes hold 32768 units of JSON text.
bool AnalogAuxLibraryDataList::fits(const QByteArray &bytes)
{
    return bytes.size() <= AnalogAuxLibraryFile::kMaxBytes;
}

bool AnalogAuxLibraryDataList::replaceFile(const QByteArray &bytes) const
{
    // A library the reader would refuse is never written (see fits()).
    if (!fits(bytes))
        return false;
    // A temporary of the program's own form: one a pulled stick leaves goes at the next mount.
    // In place only once the stick gave back what was written.
    util::ReplacingFile file;
    // The chain stops at the first step that fails, so the commit is not reached after a failed
    // open or a short write.
    return file.open(libraryPath()) && file.write(bytes.constData(), bytes.size()) && file.commitReadingBack(bytes);
}

// Works from the file and not from the entries in memory, so the new library is built on what the
// stick holds now. Each failure returns before m_entries is touched, which keeps the list equal to
// the old file.
void AnalogAuxLibraryDataList::handleSaveAuxChannelToLibrary(AnalogAuxDataItem &item)
{
    // Capturing the caller's item by reference relies on the call waiting until the owner thread
    // is done with it.
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, &item] { handleSaveAuxChannelToLibrary(item); });
    QByteArray bytes;
    if (readFile(bytes) != Read::Ok) {
        popUp(kNotSaved, managers::Error);
        return;
    }
    // A file the program cannot read may hold presets written elsewhere: it is not replaced.
    QJsonArray array;
    if (!AnalogAuxLibraryFile::readLibrary(bytes, &array)) {
        popUp(kNotSaved, managers::Error);
        return;
    }
    // The limit counts the file's presets, which may have been written elsewhere.
    if (array.size() >= kMaxPresets)
        array.removeLast();
    // The newest preset comes first and the last one gives way: with 20 presets in the file, the
    // twentieth was removed above and the count is 20 again after this line.
    array.prepend(AnalogAuxLibraryFile::toJson(item));
    // The top object is built anew, so the list is the one key that survives a save.
    QJsonObject top;
    top.insert(QLatin1String("auxChannelList"), array);
    const QByteArray encoded = AnalogAuxLibraryFile::encode(top);
    // The old library stays readable; the user learns that the stick is there but the
    // library has no room for this preset.
    if (!fits(encoded)) {
        popUp(kFull, managers::Error);
        return;
    }
    if (!replaceFile(encoded)) {
        popUp(kNotSaved, managers::Error);
        return;
    }

    // The list now mirrors the file; marks move with their entries.
    QVector<AnalogAuxDataItem> entries = AnalogAuxLibraryFile::presets(array);
    // The array holds at least the preset just added, so index 0 exists. The caller's item
    // replaces the parsed copy so that its marks are kept as well, which the JSON does not carry.
    entries[0] = item;
    // Old row i is now row i + 1, matched by position alone. A mark on row 3 moves to row 4. With
    // a full list of 20, row 19 would move to row 20, which fails the bound, so its mark goes with
    // the dropped preset.
    for (int i = 0; i < m_entries.size() && i + 1 < entries.size(); ++i) {
        entries[i + 1].selectedAux1 = m_entries[i].selectedAux1;
        entries[i + 1].selectedAux2 = m_entries[i].selectedAux2;
    }
    // These are this class's own signals, which the model turns into its reset calls. The exchange
    // of the entries has to stay between the two.
    emit beginResetModel();
    m_entries = entries;
    emit endResetModel();

    // Started detached so that the GUI thread does not wait while cached writes are flushed to the
    // stick.
    platform::SystemCommandRunner::instance().startDetached(QStringLiteral("/bin/sync"));
    popUp(kSaved, managers::Information);
}

void AnalogAuxLibraryDataList::handleOpenJSonFile()
{
}

// exists() is false for a link whose target is missing, so links are asked for as well. Such a
// link counts as present: initialize then creates no library in its place, and readFile refuses
// it.
bool AnalogAuxLibraryDataList::checkJsonFileOnUSB()
{
    const QFileInfo info(libraryPath());
    return info.exists() || info.isSymLink();
}

// Writes the object {} without a list, which readLibrary accepts as a library with no presets.
bool AnalogAuxLibraryDataList::createJsonObject()
{
    return replaceFile(AnalogAuxLibraryFile::encode(QJsonObject()));
}

void AnalogAuxLibraryDataList::addAuxChannelToList(AnalogAuxDataItem &item)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, &item] { addAuxChannelToList(item); });
    // Must come before the append, because the model takes count() at this moment as the new row's
    // index.
    emit preItemAppend();
    m_entries.append(item);
    emit postItemAppend();
}

// The pointer leads into m_entries and is only good until the entries are next appended to,
// replaced or cleared, so use it at once and do not store it. The call is not carried over to the
// owner thread, unlike the methods that change the list.
AnalogAuxDataItem *AnalogAuxLibraryDataList::getAnalogAuxDataItemAtIndex(int index)
{
    return index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

bool AnalogAuxLibraryDataList::getIsUsbConnected()
{
    return m_isUsbConnected;
}

void AnalogAuxLibraryDataList::clearEntries()
{
    if (m_entries.isEmpty())
        return;
    // Views still showing the list must learn that its rows are gone.
    emit beginResetModel();
    m_entries.clear();
    emit endResetModel();
}

void AnalogAuxLibraryDataList::setIsUsbConnected(bool newIsUsbConnected)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { setIsUsbConnected(newIsUsbConnected); });
    // The order matters: the state is stored, the old rows go, and only then does initialize
    // append the file's presets.
    m_isUsbConnected = newIsUsbConnected;
    // A repeated report reloads: the list never holds the file twice.
    clearEntries();
    if (newIsUsbConnected) {
        initialize();
        return;
    }
    // The flag falls before the exit signal, so a directly connected receiver of
    // usbRemovedExitScreen already finds the library unavailable.
    setAuxLibraryFlag(false);
    emit usbRemovedExitScreen();
}

// This and the two getters below use the same formatting functions as AnalogAuxManager, so a
// preset reads in the library as it does on the input's own pages. An index outside the list gives
// an empty text.
QString AnalogAuxLibraryDataList::getSignalInputTextAtIndex(int index)
{
    const AnalogAuxDataItem *item = getAnalogAuxDataItemAtIndex(index);
    return item ? AuxChanelDataItem::signalText(item->signalInputType) : QString();
}

QString AnalogAuxLibraryDataList::getUnitTextAtIndex(int index)
{
    const AnalogAuxDataItem *item = getAnalogAuxDataItemAtIndex(index);
    return item ? AuxChanelDataItem::unitText(item->physicalQuantity, item->customUnit) : QString();
}

QString AnalogAuxLibraryDataList::getRangeAtndex(int index)
{
    const AnalogAuxDataItem *item = getAnalogAuxDataItemAtIndex(index);
    return item ? AuxChanelDataItem::rangeText(item->minRange, item->maxRange) : QString();
}

// Keeps at most one entry marked per input by clearing that mark everywhere before setting it. The
// mark of the other input is not touched, so one preset may be chosen for both. An index outside
// the list leaves the present choice standing.
void AnalogAuxLibraryDataList::select(int index, bool AnalogAuxDataItem::*mark)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { select(index, mark); });
    if (index < 0 || index >= m_entries.size())
        return;
    for (AnalogAuxDataItem &entry : m_entries)
        entry.*mark = false;
    m_entries[index].*mark = true;
    emit postDataChanged(index);
}

void AnalogAuxLibraryDataList::setChannelAUX1SelectedAtIndex(int index)
{
    select(index, &AnalogAuxDataItem::selectedAux1);
}

void AnalogAuxLibraryDataList::setChannelAUX2SelectedAtIndex(int index)
{
    select(index, &AnalogAuxDataItem::selectedAux2);
}

// Copies the marked entry out, so the caller keeps a valid preset even if the list is reloaded
// afterwards. Without a marked entry the result is false and item stays unchanged.
bool AnalogAuxLibraryDataList::selected(AnalogAuxDataItem &item, bool AnalogAuxDataItem::*mark)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [&] { return selected(item, mark); });
    for (const AnalogAuxDataItem &entry : qAsConst(m_entries)) {
        if (entry.*mark) {
            item = entry;
            return true;
        }
    }
    return false;
}

bool AnalogAuxLibraryDataList::getSelectedChannelAUX1(AnalogAuxDataItem &item)
{
    return selected(item, &AnalogAuxDataItem::selectedAux1);
}

bool AnalogAuxLibraryDataList::getSelectedChannelAUX2(AnalogAuxDataItem &item)
{
    return selected(item, &AnalogAuxDataItem::selectedAux2);
}

void AnalogAuxLibraryDataList::reportPreset(bool cleaned)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { reportPreset(cleaned); });
    if (cleaned)
        popUp(kPresetCleaned, managers::Warning);
    else
        popUp(kPresetRefused, managers::Error);
}
