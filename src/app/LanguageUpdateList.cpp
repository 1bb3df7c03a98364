/*
 * Keeps the selectable interface languages in a JSON list, loads the translation of the chosen one
 * and installs further translations from a USB stick. At construction the list file is created if
 * absent, extended by the factory entries and read into m_items; then the stored choice is loaded.
 * A scan of the stick leaves the offered code in m_newLanguageCode, from where the installation
 * takes it, copies the file, extends the list and reads it again. m_mutex guards the entries and
 * the other values that request threads read, while loading, selecting, scanning and installing go
 * through onOwnerThread.
 */
#include "app/LanguageUpdateList.h"

#include "Util/Common/DisplayNumbers.h"
#include "device/PersistentSettings.h"
#include "platform/DevicePath.h"
#include "Util/Common/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

namespace {
const QString kNameKey = QStringLiteral("languageName");
const QString kFileKey = QStringLiteral("languageFileName");

// The two arrays are paired by position: files[2] is the translation of names[2], so an entry is
// added to both at once.
struct LanguageList
{
    QJsonArray names;
    QJsonArray files;
};

// Reads a list file; false when it cannot be opened. A text that is no JSON object gives
// empty arrays and sets *parsed to false.
bool readList(const QString &path, LanguageList *list, bool *parsed = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonObject object = doc.object();
    list->names = object.value(kNameKey).toArray();
    list->files = object.value(kFileKey).toArray();
    if (parsed)
        *parsed = error.error == QJsonParseError::NoError && doc.isObject();
    return true;
}

// Writes a list as one compact object of the two arrays, through a temporary file renamed
// over the old one.
bool writeList(const QString &path, const LanguageList &list)
{
    QJsonObject object;
    object.insert(kNameKey, list.names);
    object.insert(kFileKey, list.files);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return util::FileUtils::writeFile(QFile::encodeName(path).toStdString(),
                                      reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// The target is touched only after the whole source has been read, so a failed read leaves an
// existing target as it was.
bool copyFileAtomically(const QString &source, const QString &target, qint64 maxBytes)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Asking for one byte more than allowed reveals an oversized file without reading it to its
    // end: with a limit of 16777216 bytes, a result of 16777217 is refused.
    const QByteArray bytes = in.read(maxBytes + 1);
    if (bytes.size() > maxBytes || in.error() != QFileDevice::NoError)
        return false;
    return util::FileUtils::writeFile(QFile::encodeName(target).toStdString(),
                                      reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// A file name taken from a list is a plain name inside its folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}
} // namespace

LanguageUpdateList::LanguageUpdateList(QObject *parent)
    : QObject(parent)
    , m_factoryFolder(platform::devicePath(QString::fromLatin1(kFactoryFolder)))
    , m_translationFolder(platform::devicePath(QString::fromLatin1(kConfigFolder)))
    , m_userListFolder(platform::devicePath(QString::fromLatin1(kConfigFolder)))
    , m_filePrefix(QString::fromLatin1(kFilePrefix))
    , m_fileSuffix(QString::fromLatin1(kFileSuffix))
{
    m_currentLanguageIndex = managers::PersistentSettings::getInstance()->persistenSettingsLanguageOption();
    m_translator = new QTranslator(this);
    m_userListFile.setFileName(userListPath());

    if (!languageFileExists())
        createLanguageFile();
    updateDefaultLanguages();
    if (!updateLanguageList() || count() == 0)
        return; // no list: nothing loaded, the interface stays in its source language
    // A stored index outside the list (past its end or negative) falls back.
    if (m_currentLanguageIndex < 0 || m_currentLanguageIndex >= count())
        m_currentLanguageIndex = fallbackIndex();
    // loadLanguage may replace the index by the fallback, so what is saved, marked and shown from
    // here on comes from m_currentLanguageIndex, not from the stored value. With four entries, a
    // stored 7 has become 1 above; a stored 3 whose file loads from neither folder becomes 1 in
    // this call.
    loadLanguage(m_currentLanguageIndex);
    saveLanguageOption(m_currentLanguageIndex);

    QString name;
    {
        QMutexLocker lock(&m_mutex);
        m_items[m_currentLanguageIndex].isSelected = true;
        name = m_items[m_currentLanguageIndex].languageName;
    }
    setLanguageSelectedNameQString(name);
}

LanguageUpdateList::~LanguageUpdateList()
{
    QCoreApplication::removeTranslator(m_translator);
}

QString LanguageUpdateList::userListPath() const
{
    return m_userListFolder + QLatin1Char('/') + QString::fromLatin1(kListName);
}

QString LanguageUpdateList::factoryListPath() const
{
    return m_factoryFolder + QLatin1Char('/') + QString::fromLatin1(kListName);
}

// A blocking hand-over to the thread already running would never return, hence the direct call,
// which also lets these operations call one another. A caller on another thread must not hold
// m_mutex: the work takes it on the owner's thread while the caller waits, and neither would go
// on. Because of the wait, work may refer to the caller's local variables.
void LanguageUpdateList::onOwnerThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

QString LanguageUpdateList::decimalMark() const
{
    return util::decimalMark();
}

QLocale LanguageUpdateList::numberLocale() const
{
    return util::displayLocale();
}

QString LanguageUpdateList::languageSelectedNameQString() const
{
    QMutexLocker lock(&m_mutex);
    return m_languageSelectedNameQString;
}

void LanguageUpdateList::setLanguageSelectedNameQString(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        m_languageSelectedNameQString = name;
    }
    // Emitted with the mutex released, so a slot that waits for another thread does not keep that
    // thread from reading the name.
    emit languageSelectedNameQStringChanged();
}

int LanguageUpdateList::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

// An empty list gives 0 as well, which is no valid index then; callers that use the result to
// reach an entry check for an empty list first.
int LanguageUpdateList::fallbackIndex() const
{
    return count() >= 2 ? 1 : 0;
}

int LanguageUpdateList::currentLanguageIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentLanguageIndex;
}

QString LanguageUpdateList::newLanguageCode() const
{
    QMutexLocker lock(&m_mutex);
    return m_newLanguageCode;
}

QVector<LanguageItem> LanguageUpdateList::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

// The two signals bracket the change for a model that mirrors the list, so each append needs both,
// in this order.
void LanguageUpdateList::appendItem(const LanguageItem &item)
{
    emit preItemAppend();
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(item);
    }
    emit postItemAppend();
}

int LanguageUpdateList::selectedLanguageIndex() const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].isSelected)
            return i;
    return 1;
}

// Two entries A and B give "0:A;1:B;": the last one is closed by a semicolon too, and an empty
// list gives an empty text.
QString LanguageUpdateList::languageListText() const
{
    QMutexLocker lock(&m_mutex);
    QString text;
    for (int i = 0; i < m_items.size(); ++i)
        text += QString::number(i) + QLatin1Char(':') + m_items[i].languageName + QLatin1Char(';');
    return text;
}

bool LanguageUpdateList::installRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_installRequested;
}

// The flag is stored before the work starts, and the mutex is released before the hand-over. A
// request of true returns only after the installation attempt has ended. The flag then stays set
// until false is written or findNewLanguageFromObjectDirectory clears it.
void LanguageUpdateList::setInstallRequested(bool requested)
{
    {
        QMutexLocker lock(&m_mutex);
        m_installRequested = requested;
    }
    if (requested)
        onOwnerThread([this] { startInstalationOfNewLaguage(); });
}

bool LanguageUpdateList::languageFileExists() const
{
    return QFileInfo::exists(userListPath());
}

bool LanguageUpdateList::createLanguageFile()
{
    if (!util::FileUtils::makeFolderDurably(QFile::encodeName(m_userListFolder).toStdString()))
        return false;
    return copyFileAtomically(factoryListPath(), userListPath(), kMaxTranslationBytes);
}

void LanguageUpdateList::saveLanguageOption(int index)
{
    managers::PersistentSettings::getInstance()->setPersistenSettingsLanguageOption(index);
}

// Adds the factory languages whose names the user's list lacks, at its end, so that stored indexes
// keep their meaning. A user file that opens but does not parse reads as empty and is therefore
// filled with the factory entries. True is returned also when nothing was new.
bool LanguageUpdateList::updateDefaultLanguages()
{
    LanguageList user;
    LanguageList factory;
    if (!readList(userListPath(), &user) || !readList(factoryListPath(), &factory))
        return false;
    bool appended = false;
    for (int i = 0; i < factory.names.size(); ++i) {
        if (user.names.contains(factory.names.at(i)))
            continue;
        user.names.append(factory.names.at(i));
        user.files.append(factory.files.at(i));
        appended = true;
    }
    if (appended)
        writeList(userListPath(), user);
    return true;
}

// Appends to m_items without emptying it: a second call without clearing first would list each
// language twice.
bool LanguageUpdateList::updateLanguageList()
{
    LanguageList list;
    if (!readList(userListPath(), &list))
        return false;
    for (int i = 0; i < list.names.size(); ++i) {
        LanguageItem item;
        item.languageName = list.names.at(i).toString();
        item.languageFileName = list.files.at(i).toString(); // empty past the file array's end
        appendItem(item);
    }
    emit sizeChanged();
    return true;
}

bool LanguageUpdateList::tryLoad(const QString &fileName, const QString &folder)
{
    // Names come from a file on the device that installations extend: never a path.
    return isPlainFileName(fileName) && m_translator->load(fileName, folder);
}

// Tries the entry's file in the user's folder, then in the factory folder; if both fail, the
// fallback entry is tried in the factory folder only. An index outside the list starts at the
// fallback instead of being refused, unlike in selectLanguage.
void LanguageUpdateList::loadLanguage(int index)
{
    onOwnerThread([this, index] {
        // Taken out while its contents are exchanged, and installed again once at the end.
        QCoreApplication::removeTranslator(m_translator);
        const QVector<LanguageItem> entries = items();
        int current = (index >= 0 && index < entries.size()) ? index : fallbackIndex();
        // The numbers on screen follow the texts: the source texts are German.
        QChar mark = QLatin1Char(',');
        if (!entries.isEmpty()) {
            const QString file = entries.at(current).languageFileName;
            bool loaded = tryLoad(file, m_translationFolder) || tryLoad(file, m_factoryFolder);
            if (!loaded) {
                current = fallbackIndex();
                loaded = tryLoad(entries.at(current).languageFileName, m_factoryFolder);
                if (!loaded)
                    m_translator->load(QString()); // nothing loaded: the source texts show
            }
            if (loaded)
                mark = util::decimalMarkOf(entries.at(current).languageName);
        }
        // The mark and the index must be in place before languageChanged goes out, because
        // decimalMark and numberLocale are read again on that signal.
        util::setDecimalMark(mark);
        {
            QMutexLocker lock(&m_mutex);
            m_currentLanguageIndex = current;
        }
        QCoreApplication::installTranslator(m_translator);
        emit languageChanged();
    });
}

void LanguageUpdateList::selectLanguage(int index)
{
    // The mutex is taken for each short step and not across the whole change, so the signals and
    // the file access of loadLanguage happen without it. Only rows whose mark really changed are
    // reported.
    onOwnerThread([this, index] {
        if (index < 0 || index >= count())
            return;
        for (int i = 0; i < count(); ++i) {
            bool was = false;
            {
                QMutexLocker lock(&m_mutex);
                was = m_items[i].isSelected;
                m_items[i].isSelected = false;
            }
            if (was)
                emit postDataChanged(i);
        }
        QString name;
        {
            QMutexLocker lock(&m_mutex);
            m_items[index].isSelected = true;
            name = m_items[index].languageName;
        }
        setLanguageSelectedNameQString(name);
        loadLanguage(index);
        saveLanguageOption(index);
        emit postDataChanged(index);
    });
}

// checkNewLanguage overwrites m_newLanguageCode for each file it examines, also for a refused one.
// If "fr" is new and a later "it" is already listed, the member holds "it" after the loop and is
// set back to "fr" below. Of several new languages, the last in name order is the one offered.
QStringList LanguageUpdateList::scanStick()
{
    QStringList found;
    const QDir stick(platform::devicePath(QString::fromLatin1(kStickFolder)));
    if (!stick.exists())
        return found;
    const QFileInfoList entries = stick.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                      QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (!name.contains(m_filePrefix) || !name.contains(m_fileSuffix))
            continue;
        if (checkNewLanguage(info))
            found << newLanguageCode();
    }
    // The installation takes the language that was offered, not a file examined after it.
    if (!found.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_newLanguageCode = found.last();
    }
    return found;
}

void LanguageUpdateList::findNewLanguage()
{
    onOwnerThread([this] {
        const QStringList found = scanStick();
        for (int i = 0; i < found.size(); ++i)
            emit loadUpdateNewLanguageScreen();
    });
}

// Gives the code that an installation would take now, or an empty text when the stick offers
// nothing new. Clearing the flag makes the next write of true a fresh request.
QString LanguageUpdateList::findNewLanguageFromObjectDirectory()
{
    QString code;
    onOwnerThread([this, &code] {
        const QStringList found = scanStick();
        code = found.isEmpty() ? QString() : found.last();
        QMutexLocker lock(&m_mutex);
        m_installRequested = false;
    });
    return code;
}

bool LanguageUpdateList::isValidCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 16)
        return false;
    // isLetterOrNumber accepts letters of other scripts as well; the limit of 128 narrows it to
    // ASCII.
    for (QChar c : code)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            return false;
    return true;
}

bool LanguageUpdateList::checkNewLanguage(QFileInfo fileInfo)
{
    const QString name = fileInfo.fileName();
    // The code is the text between the last underscore and the first dot after it:
    // "Language_QOV_fr.qm" gives "fr". "Language_QOV_pt_BR.qm" gives "BR", and the comparison with
    // the rebuilt name below then refuses the file.
    QString code = name.mid(name.lastIndexOf(QLatin1Char('_')) + 1);
    code = code.left(code.indexOf(QLatin1Char('.')) < 0 ? code.size() : code.indexOf(QLatin1Char('.')));
    {
        QMutexLocker lock(&m_mutex);
        m_newLanguageCode = code;
    }
    // Only a file the installation will take as it is: "Language_QOV_" + code + ".qm".
    if (!isValidCode(code) || name != m_filePrefix + code + m_fileSuffix)
        return false;
    LanguageList list;
    if (!readList(userListPath(), &list))
        return false;
    return !list.names.contains(QJsonValue(code));
}

bool LanguageUpdateList::isInstallableTranslation(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() <= 0 || info.size() > kMaxTranslationBytes)
        return false;
    // A translator of its own, so that the one in use keeps its contents while the file is tried.
    QTranslator probe;
    return probe.load(path);
}

// data becomes the listed name, but the file name is built from m_newLanguageCode, so that member
// must still hold the code being installed. Duplicates are not looked for here; the installation
// has done so with checkNewLanguage.
bool LanguageUpdateList::writeNewLanguageToJson(QString data)
{
    LanguageList list;
    bool parsed = false;
    if (!readList(userListPath(), &list, &parsed) || !parsed)
        return false; // a list that cannot be read is not replaced by one entry
    list.names.append(data);
    list.files.append(m_filePrefix + newLanguageCode() + m_fileSuffix);
    return writeList(userListPath(), list);
}

void LanguageUpdateList::startInstalationOfNewLaguage()
{
    onOwnerThread([this] {
        const QString code = newLanguageCode();
        if (!isValidCode(code))
            return;
        const QString fileName = m_filePrefix + code + m_fileSuffix;
        const QString source = platform::devicePath(QString::fromLatin1(kStickFolder)) + QLatin1Char('/') + fileName;
        const QString target = m_translationFolder + QLatin1Char('/') + fileName;
        // Looked at, not opened: a pipe of that name would never end its opening.
        const QFileInfo offered(source);
        // A symbolic link goes on from here, so that isInstallableTranslation refuses it with a
        // message instead of silence.
        if (!(offered.isFile() || offered.isSymLink()))
            return; // nothing to install
        // Still a new language (a name already listed is never appended twice). Installed means
        // listed: a translation a cut left in place before its entry is written over.
        if (!checkNewLanguage(QFileInfo(source)))
            return;
        if (!isInstallableTranslation(source)) {
            emit signalPopUpMessage(tr("Sprachdatei ist fehlerhaft und wurde nicht installiert"),
                                    managers::Error, true, managers::ModuleUpdate, 2);
            return;
        }
        if (!copyFileAtomically(source, target, kMaxTranslationBytes)) {
            emit signalPopUpMessage(tr("Sprachdatei konnte nicht installiert werden"),
                                    managers::Error, true, managers::ModuleUpdate, 3);
            return;
        }
        // The entry comes after the copy: an interruption between the two leaves an unlisted file,
        // not an entry whose file is absent.
        if (!writeNewLanguageToJson(code)) {
            QFile::remove(target); // so that a later attempt starts afresh
            emit signalPopUpMessage(tr("Sprachdatei konnte nicht installiert werden"),
                                    managers::Error, true, managers::ModuleUpdate, 3);
            return;
        }
        emit beginResetModel();
        {
            QMutexLocker lock(&m_mutex);
            m_items.clear();
        }
        if (updateLanguageList()) {
            // New entries go to the end of the list, so the old index still means the same
            // language. Selecting it again is needed because the entries just read carry no
            // selection mark.
            int current = currentLanguageIndex();
            if (current < 0 || current >= count())
                current = fallbackIndex();
            emit signalPopUpMessage(tr("Sprachdatei wurde erfolgreich installiert"),
                                    managers::Information, false, managers::ModuleUpdate, 1);
            selectLanguage(current);
        }
        emit endResetModel();
    });
}
