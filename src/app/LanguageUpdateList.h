#pragma once

#include "Util/Common/Singleton.h"
#include "app/LanguageItem.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QTranslator>
#include <QVector>

#include <functional>

// The languages of the user interface: the user's language list (a JSON file created from the
// factory list and extended by it), the installed translation of the selected language, the
// choice in the settings store, and further languages installed from translation files on a
// USB stick. Every translated QML text appends emptyString, so emitting languageChanged
// re-translates the whole interface.
//
// Thread safety: the maintenance server's request threads call it too. Operations that change
// the list, the translation or the files run on the object's (GUI) thread: called from another
// thread they are handed over and waited for. Readers of the entries take the mutex.
class LanguageUpdateList : public QObject, public util::Singleton<LanguageUpdateList>
{
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    // The decimal mark of the numbers on screen; QML texts that build numbers bind to it.
    Q_PROPERTY(QString decimalMark READ decimalMark NOTIFY languageChanged)
    Q_PROPERTY(QLocale numberLocale READ numberLocale NOTIFY languageChanged)
    Q_PROPERTY(QString languageSelectedNameQString READ languageSelectedNameQString WRITE
                   setLanguageSelectedNameQString NOTIFY languageSelectedNameQStringChanged)

public:
    static constexpr const char *kFactoryFolder = "/opt/QOVII_Linux_App/bin";
    static constexpr const char *kConfigFolder = "/mnt/mntuser/config";
    static constexpr const char *kListName = "Language.json";
    static constexpr const char *kStickFolder = "/media/usb0p0";
    static constexpr const char *kFilePrefix = "Language_QOV_";
    static constexpr const char *kFileSuffix = ".qm";
    // A translation file on a stick larger than this is refused.
    static constexpr qint64 kMaxTranslationBytes = 16 * 1024 * 1024;

    explicit LanguageUpdateList(QObject *parent = nullptr);
    ~LanguageUpdateList() override;

    QString emptyString() const { return QString(); }
    QString decimalMark() const;
    QLocale numberLocale() const;
    QString languageSelectedNameQString() const;
    void setLanguageSelectedNameQString(const QString &name);

    Q_INVOKABLE void selectLanguage(int index);
    int selectedLanguageIndex() const;
    QString languageListText() const;
    bool installRequested() const;
    void setInstallRequested(bool requested);
    QVector<LanguageItem> items() const;
    int count() const;
    void appendItem(const LanguageItem &item);
    bool languageFileExists() const;
    bool createLanguageFile();
    void saveLanguageOption(int index);
    int currentLanguageIndex() const;
    QString newLanguageCode() const;

    // The index that stands for "the default language": 1, or 0 when the list has fewer than
    // two entries.
    int fallbackIndex() const;

signals:
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void preItemRemoved(int index);
    void postItemRemoved();
    void postDataChanged(int index);
    void loadUpdateNewLanguageScreen();
    void sizeChanged();
    void languageChanged();
    void languageSelectedNameQStringChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    bool updateLanguageList();
    bool updateDefaultLanguages();
    void loadLanguage(int index);
    void findNewLanguage();
    bool checkNewLanguage(QFileInfo fileInfo);
    void startInstalationOfNewLaguage();
    bool writeNewLanguageToJson(QString data);
    QString findNewLanguageFromObjectDirectory();

private:
    // Runs work on the object's thread, waiting for it when called from another one.
    void onOwnerThread(const std::function<void()> &work);
    // The translation files of the stick's top folder, in name order, that name a language
    // not yet listed (each examined with checkNewLanguage).
    QStringList scanStick();
    bool tryLoad(const QString &fileName, const QString &folder);
    QString userListPath() const;
    QString factoryListPath() const;
    // A language code usable in a file name: letters, digits and '-', at most 16.
    static bool isValidCode(const QString &code);
    // A stick file is a complete, loadable translation within the size limit.
    bool isInstallableTranslation(const QString &path) const;

    mutable QRecursiveMutex m_mutex;
    QVector<LanguageItem> m_items;
    QString m_factoryFolder;
    QString m_translationFolder;
    QString m_newLanguageCode;
    QString m_userListFolder;
    QString m_filePrefix;
    QString m_fileSuffix;
    QString m_languageSelectedNameQString;
    QFile m_userListFile;
    int m_currentLanguageIndex = 1;
    QTranslator *m_translator = nullptr;
    bool m_installRequested = false;
};
