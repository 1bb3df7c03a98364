// Every screen and page in a real QML engine offscreen over the application object after its
// pre-GUI step: shown in English, switched to German and back while it stays on display. No
// visible text may be left in the former language: a text bound to a copy of the language
// property instead of languageUpdateList.emptyString keeps its old translation, and a text
// without an English entry shows its German source. Nor may a text vanish on a switch (one set
// from C++ that is not set anew): each language shows as many of its words as the other did.
// The words of each language come from data/translations/QOVII_en.ts (entries whose English
// differs from the German source).
#include "../channels/ChannelFixtures.h"
#include "DispatchApp.h"
#include "LoaderScreen.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "app/LanguageItem.h"
#include "app/GuiManager.h"
#include "app/KeyboardSettings.h"
#include "app/LanguageUpdateList.h"
#include "app/PopUpManager.h"
#include "app/CSVFormatSettings.h"
#include "app/SystemStateManager.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/UnitManager.h"
#include "inputs/AnalogAuxLibraryFile.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalculationChannels.h"
#include "inputs/CalculationChannelsChannelInputDataModel.h"
#include "inputs/VADCEnums.h"
#include "platform/DevicePath.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;

namespace {

const int kGerman = 0;
const int kEnglish = 1;

// The German source texts and their English translations where the two differ (an empty
// English text where there is no finished one).
QList<QPair<QString, QString>> translatedPairs()
{
    QList<QPair<QString, QString>> pairs;
    QFile file(QStringLiteral(QOVII_SOURCE_DIR "/data/translations/QOVII_en.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // An entry without a finished translation shows its German source.
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            const QString english = xml.readElementText();
            if (!finished || english.trimmed() != source.trimmed())
                pairs.append({source.trimmed(), finished ? english.trimmed() : QString()});
        }
    }
    return pairs;
}

// Matches any of the words as a whole (not as part of a longer word).
QRegularExpression anyOf(QStringList words)
{
    words.removeAll(QString());
    words.removeDuplicates();
    // Longer texts first, so that the whole of a text is named rather than a word of it.
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString &w : qAsConst(words))
        escaped << QRegularExpression::escape(w);
    return QRegularExpression(QStringLiteral("(?<![\\w])(") + escaped.join(QLatin1Char('|'))
                                  + QStringLiteral(")(?![\\w])"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

void collectTexts(QQuickItem *item, QStringList *texts)
{
    if (!item || !item->isVisible())
        return;
    const QVariant text = item->property("text");
    if (text.userType() == QMetaType::QString && !text.toString().trimmed().isEmpty())
        texts->append(text.toString());
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// The top-level screens and the pages the menus navigate to; building blocks (Components, the
// base pages the menus are made of) are shown as parts of these.
QStringList screens()
{
    static const QRegularExpression page(QStringLiteral(
        "^(Menu\\w+|\\w+Screen|SwipeViewChannelsView|SensorInformation|SaveMeasurement"
        "|MeasurementInformation|SaveTemplate|LoadedStandardTemplateAtStartUp|ChannelsEdit)\\.qml$"));
    QStringList found;
    QDirIterator it(QStringLiteral(QOVII_SOURCE_DIR "/src/qml_src"), {QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (page.match(QFileInfo(path).fileName()).hasMatch() && !path.contains(QLatin1String("/Components/")))
            found << path.mid(int(qstrlen(QOVII_SOURCE_DIR "/src/")));
    }
    found.sort();
    return found;
}

} // namespace

class TestRetranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void noTextStaysInTheFormerLanguage_data();
    void noTextStaysInTheFormerLanguage();
    void openEditorsFollowTheLanguage_data();
    void openEditorsFollowTheLanguage();
    void textsSetFromCppShowInEachLanguage();
    void grabsInBothLanguages();
    void tileNumbersFollowTheLanguage();
    void keyboardLettersFollowTheLayout_data();
    void keyboardLettersFollowTheLayout();
    void typedNumbersTakeTheLanguagesMark_data();
    void typedNumbersTakeTheLanguagesMark();

private:
    // The visible texts of the window that contain a word of the other language.
    QStringList leftOver(int language) const
    {
        QStringList texts;
        collectTexts(m_screen.window()->contentItem(), &texts);
        const QRegularExpression &former = language == kEnglish ? m_german : m_english;
        QStringList found;
        for (const QString &text : qAsConst(texts)) {
            const QRegularExpressionMatch match = former.match(text);
            if (match.hasMatch())
                found << QStringLiteral("\"%1\" (%2)").arg(text, match.captured(1));
        }
        return found;
    }
    // How many words of the language the visible texts show, each as often as it shows.
    int wordsShown(int language) const
    {
        QStringList texts;
        collectTexts(m_screen.window()->contentItem(), &texts);
        const QRegularExpression &words = language == kEnglish ? m_english : m_german;
        int count = 0;
        for (const QString &text : qAsConst(texts)) {
            for (QRegularExpressionMatchIterator it = words.globalMatch(text); it.hasNext(); it.next())
                ++count;
        }
        return count;
    }
    // A plain pop-up closes itself after a while: one left from a former function would show
    // in one language and be gone in the next.
    void closePopUps()
    {
        managers::PopUpManager *popUps = m_fixture->app()->popUpManager();
        for (int i = 0; i < 10 && popUps->showMessage(); ++i)
            popUps->closePopUpMessage();
        QVERIFY(!popUps->showMessage());
    }
    bool select(int language)
    {
        m_languages->selectLanguage(language);
        return m_languages->selectedLanguageIndex() == language;
    }

    QStringList m_reports;
    std::unique_ptr<DispatchApp> m_fixture;
    LanguageUpdateList *m_languages = nullptr;
    LoaderScreen m_screen;
    QRegularExpression m_german;
    QRegularExpression m_english;
};

void TestRetranslation::initTestCase()
{
    m_fixture.reset(new DispatchApp(&m_reports));
    QVERIFY(m_fixture->ready());
    QtApplicationManager *app = m_fixture->app();
    m_languages = app->languageUpdateList();
    QVERIFY(m_languages);

    // The built translations where the program finds them, and the two languages in the list.
    const QString dir = platform::devicePath(QStringLiteral("/opt/QOVII_Linux_App/bin"));
    QVERIFY(QDir().mkpath(dir));
    for (const char *lang : {"de", "en"}) {
        const QString name = QStringLiteral("QOVII_%1.qm").arg(QLatin1String(lang));
        QFile::remove(dir + QLatin1Char('/') + name);
        QVERIFY2(QFile::copy(QStringLiteral(QOVII_BINARY_DIR "/translations/") + name, dir + QLatin1Char('/') + name),
                 qPrintable(name));
    }
    if (m_languages->items().size() < 2) {
        QStringList present;
        for (const LanguageItem &item : m_languages->items())
            present << item.languageName;
        for (const auto &entry : {qMakePair(QStringLiteral("Deutsch"), QStringLiteral("QOVII_de.qm")),
                                  qMakePair(QStringLiteral("English"), QStringLiteral("QOVII_en.qm"))}) {
            if (present.contains(entry.first))
                continue;
            LanguageItem item;
            item.languageName = entry.first;
            item.languageFileName = entry.second;
            m_languages->appendItem(item);
        }
    }
    QCOMPARE(m_languages->items().at(kGerman).languageName, QStringLiteral("Deutsch"));
    QCOMPARE(m_languages->items().at(kEnglish).languageName, QStringLiteral("English"));

    const QList<QPair<QString, QString>> pairs = translatedPairs();
    QVERIFY(pairs.size() > 100);
    QStringList german, english;
    for (const auto &pair : pairs) {
        german << pair.first;
        english << pair.second;
    }
    // A word both languages use ("Info", "Online") is in neither list.
    for (const QString &word : QStringList(german))
        if (english.contains(word))
            german.removeAll(word);
    for (const QString &word : QStringList(english))
        if (german.contains(word))
            english.removeAll(word);
    m_german = anyOf(german);
    m_english = anyOf(english);
    QVERIFY(m_german.isValid());
    QVERIFY(m_english.isValid());

    // Registered by the start-up's later step, which this fixture does not run.
    CalculationChannelsChannelInputDataModel::registerQmlType();

    QString error;
    QVERIFY2(m_screen.create(app->engine(), &error), qPrintable(error));
}

void TestRetranslation::init()
{
    closePopUps();
}

void TestRetranslation::noTextStaysInTheFormerLanguage_data()
{
    QTest::addColumn<QString>("screen");
    const QStringList all = screens();
    QVERIFY(!all.isEmpty());
    for (const QString &screen : all)
        QTest::newRow(qPrintable(screen)) << screen;
}

void TestRetranslation::noTextStaysInTheFormerLanguage()
{
    QFETCH(QString, screen);
    QVERIFY(select(kEnglish));
    QVERIFY2(m_screen.show(QStringLiteral("qrc:/") + screen), qPrintable(screen));
    // Shown in English: every text has its English entry.
    QTRY_VERIFY2_WITH_TIMEOUT(leftOver(kEnglish).isEmpty(), qPrintable(leftOver(kEnglish).join(", ")), 30000);
    const int words = wordsShown(kEnglish);
    // Switched while on display, both ways: nothing of the former language stays, and every text
    // shows in the new one.
    QVERIFY(select(kGerman));
    QTRY_VERIFY2_WITH_TIMEOUT(leftOver(kGerman).isEmpty(), qPrintable(leftOver(kGerman).join(", ")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(wordsShown(kGerman), words, 30000);
    QVERIFY(select(kEnglish));
    QTRY_VERIFY2_WITH_TIMEOUT(leftOver(kEnglish).isEmpty(), qPrintable(leftOver(kEnglish).join(", ")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(wordsShown(kEnglish), words, 30000);
}

// An edit row opened before the language changes: its title (and the pass phrase's hint) follow
// the switch while it stays open, as the page's keys and the keyboard do.
void TestRetranslation::openEditorsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    const QString menu = QStringLiteral("qrc:/qml_src/Menu/");
    QTest::newRow("save screen: comment")
        << "qrc:/qml_src/Measurement/SaveMeasurement.qml" << "commentBox" << "editPanel" << "title"
        << "Kommentar" << "Comment";
    QTest::newRow("AUX: max. value") << menu + "AuxChannels/MenuAuxChannelsAUX1DisplayValueConfiguration.qml"
                                     << "maxRow" << "editPanel" << "title" << "Max. Wert" << "Max. value";
    QTest::newRow("data logger: file name")
        << menu + "MeasurementMethod/MenuMeasurementMethodDataloggerConfiguration.qml" << "fileNameRow"
        << "editPanel" << "title" << "Dateiname" << "File name";
    QTest::newRow("device settings: date") << menu + "DeviceSettings/TimeDate/MenuDeviceSettingsTimeDateConfiguration.qml"
                                           << "dateRow" << "editRow" << "title" << "Datum" << "Date";
    const QString wifi = menu + "DeviceSettings/WiFiConnectivity/MenuDeviceSettingsWiFiConnectivityConfiguration.qml";
    QTest::newRow("Wi-Fi: pass phrase") << wifi << "passwordRow" << "editRow" << "title" << "Passwort" << "Password";
    QTest::newRow("Wi-Fi: pass phrase hint") << wifi << "passwordRow" << "editRow" << "placeholder"
                                             << "< Kennwort eingeben >" << "< Enter password >";
    QTest::newRow("remote view: pass phrase hint")
        << menu + "DeviceSettings/RemoteControl/MenuDeviceSettingsRemoteControlVNCConfiguration.qml" << "passwordRow"
        << "editRow" << "placeholder" << "< Kennwort eingeben >" << "< Enter password >";
}

void TestRetranslation::openEditorsFollowTheLanguage()
{
    QFETCH(QString, screen);
    QFETCH(QString, row);
    QFETCH(QString, editor);
    QFETCH(QString, property);
    QFETCH(QString, german);
    QFETCH(QString, english);
    // The file name is edited only while triggered recordings repeat.
    QObject *logger = m_fixture->app()->engine()->rootContext()->contextProperty(QStringLiteral("dataLogger")).value<QObject *>();
    QVERIFY(logger);
    const char *const flags[] = {"autoRepeat", "ringBuffer", "triggerEnable"};
    QVariantList former;
    for (const char *flag : flags)
        former << logger->property(flag);
    const auto restore = qScopeGuard([logger, flags, former] {
        for (int i = 0; i < former.size(); ++i)
            logger->setProperty(flags[i], former.at(i));
    });
    logger->setProperty("triggerEnable", true);
    logger->setProperty("autoRepeat", true);
    QVERIFY(logger->property("autoRepeat").toBool());

    QVERIFY(select(kGerman));
    QVERIFY2(m_screen.show(screen), qPrintable(screen));
    // The row scrolled into the list's view, where a touch reaches it.
    QQuickItem *target = m_screen.item(row);
    QQuickItem *list = m_screen.item(QStringLiteral("rowList"));
    QVERIFY(target);
    if (list) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        list->setProperty("contentY", qBound(0.0, target->y(), qMax(0.0, end)));
    }
    QVERIFY(qmlscreens::tap(target));
    QQuickItem *edit = m_screen.item(editor);
    QVERIFY(edit);
    QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 30000);
    const QByteArray name = property.toLatin1();
    QCOMPARE(edit->property(name).toString(), german);
    for (const int language : {kEnglish, kGerman}) {
        // The switch re-evaluates the bindings at once.
        QVERIFY(select(language));
        QCOMPARE(edit->property(name).toString(), language == kEnglish ? english : german);
        QVERIFY(edit->isVisible());
        QTRY_VERIFY2_WITH_TIMEOUT(leftOver(language).isEmpty(), qPrintable(leftOver(language).join(", ")), 30000);
    }

    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/MenuScreen.qml")));
}

// Texts made in C++ reach a screen only when set anew on each switch: one whose setting is
// unwired shows in no language, and the word checks above cannot miss it.
void TestRetranslation::textsSetFromCppShowInEachLanguage()
{
    QtApplicationManager *app = m_fixture->app();
    managers::SystemStateManager *state = app->systemStateManager();
    CSVFormatSettings *csv = app->guiManager()->csvFormatHandling();
    QVERIFY(state);
    QVERIFY(csv);
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/DeviceSettings/MenuDeviceSettings.qml")));
    auto subtitle = [this](const char *row) {
        QQuickItem *item = m_screen.item(QString::fromLatin1(row));
        return item ? item->property("subtitle").toString() : QStringLiteral("<missing>");
    };
    for (const int language : {kEnglish, kGerman, kEnglish}) {
        QVERIFY(select(language));
        const QString autoPowerOff = QCoreApplication::translate(
            "managers::SystemStateManager", state->autoPowerOff() ? "Automatisch aktiv" : "Automatisch inaktiv");
        const QString csvFormat = QCoreApplication::translate("CSVFormatSettings", csv->csvFormat() == 1 ? "Punkt" : "Komma");
        if (language == kEnglish)
            QVERIFY2(!autoPowerOff.startsWith(QLatin1String("Automatisch")), "no English translation loaded");
        QTRY_VERIFY2_WITH_TIMEOUT(subtitle("displayEnergyRow").endsWith(autoPowerOff),
                                  qPrintable(subtitle("displayEnergyRow") + " lacks " + autoPowerOff), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(subtitle("csvRow"), csvFormat, 30000);
    }

    // The formula names of the CALC list: chosen in German, shown in each language.
    CalculationChannels *calc = app->guiManager()->calculationChannels();
    QVERIFY(calc);
    const CalculationChannelEnums::FormulaType formerFormula = calc->calculationChannel1Formula();
    QVERIFY(select(kGerman));
    calc->setCalculationChannel1Formula(CalculationChannelEnums::Multiply);
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/CalcChannels/MenuCALCChannels.qml")));
    for (const int language : {kEnglish, kGerman, kEnglish}) {
        QVERIFY(select(language));
        const QString name = QCoreApplication::translate("QObject", "Multiplizieren");
        if (language == kEnglish)
            QVERIFY2(name != QLatin1String("Multiplizieren"), "no English formula name");
        QTRY_COMPARE_WITH_TIMEOUT(subtitle("calcRow1"), name + QStringLiteral("   Ch1*x"), 30000);
    }
    calc->setCalculationChannel1Formula(formerFormula);
}

// The main menu, the device information page and a pop-up in each language, to
// build/screens/language_<page>_<de|en>.png.
void TestRetranslation::grabsInBothLanguages()
{
    for (const int language : {kGerman, kEnglish}) {
        const QString suffix = language == kGerman ? QStringLiteral("_de") : QStringLiteral("_en");
        QVERIFY(select(language));
        QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/MenuScreen.qml")));
        QVERIFY(qmlscreens::grab(m_screen.page(), QStringLiteral("language_menu") + suffix));
        QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/DeviceInformation/MenuDeviceInformation.qml")));
        QVERIFY(qmlscreens::grab(m_screen.page(), QStringLiteral("language_device_information") + suffix));

        // A pop-up as the measurement sends it once a recording is saved.
        QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/BackgroundScreen.qml")));
        const QString saved = QCoreApplication::translate("MeasurementManager", "Messung gespeichert");
        QCOMPARE(saved, language == kGerman ? QStringLiteral("Messung gespeichert") : QStringLiteral("Measurement saved"));
        m_fixture->app()->popUpManager()->handleAddNewPopUpMessage(saved, managers::Information, false,
                                                                    managers::ModuleStorage, 5);
        auto shownText = [this] {
            QQuickItem *text = m_screen.item(QStringLiteral("popUpText"));
            return text && text->isVisible() ? text->property("text").toString() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownText(), saved, 30000);
        QVERIFY(qmlscreens::grab(m_screen.page(), QStringLiteral("language_popup") + suffix));
    }
}

// The tiles of the main screen: readings, minimum, maximum and full scale with the language's
// decimal mark, the full scale converted once from the sensor's exact value, in
// build/screens/language_tiles_<de|en>.png.
void TestRetranslation::tileNumbersFollowTheLanguage()
{
    QQmlContext *context = m_fixture->app()->engine()->rootContext();
    const QVariant former = context->contextProperty(QStringLiteral("channelsManager"));
    SensorDevice sensor;
    managers::ChannelsManager list;
    UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 3); // psi
    auto *c = fixtures::makeChannel<ChannelVelmor>(&sensor, QStringLiteral("CAN-1"), true, 0, 400);
    c->setFullScale(400);
    c->setDescription(QStringLiteral("P1"));
    list.appendChannel(c);
    fixtures::feedCounts(c, {-10000});
    fixtures::feedCounts(c, {0});
    context->setContextProperty(QStringLiteral("channelsManager"), &list);
    QObject *view = context->contextProperty(QStringLiteral("channelsView")).value<QObject *>();
    QVERIFY(view);

    for (const int language : {kGerman, kEnglish}) {
        const QString mark = language == kGerman ? QStringLiteral(",") : QStringLiteral(".");
        QVERIFY(select(language));
        QCOMPARE(m_languages->decimalMark(), mark);
        view->setProperty("channelsViewCurrentIndex", 1);
        QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml")));
        auto shown = [this](const char *name) {
            QQuickItem *item = qmlscreens::findVisibleItem(m_screen.page(), QString::fromLatin1(name));
            return item ? item->property("text").toString() : QString();
        };
        if (shown("tileFullScale").isEmpty()) {
            view->setProperty("channelsViewCurrentIndex", 2);
            QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml")));
        }
        // 400 bar = 5801.51 psi; 100 bar and 200 bar as read.
        QTRY_COMPARE_WITH_TIMEOUT(shown("tileFullScale"), QStringLiteral("FS: 5801") + mark + QStringLiteral("5 psi"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(shown("tileValue").trimmed(), QStringLiteral("2900") + mark + QStringLiteral("8"), 30000);
        QCOMPARE(shown("tileMin"), QStringLiteral("Min: 1450") + mark + QStringLiteral("4"));
        QCOMPARE(shown("tileMax"), QStringLiteral("Max: 2900") + mark + QStringLiteral("8"));
        QVERIFY(qmlscreens::grab(m_screen.page(), QStringLiteral("language_tiles") + (language == kGerman ? "_de" : "_en")));
    }
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/MenuScreen.qml")));
    context->setContextProperty(QStringLiteral("channelsManager"), former);
    UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 0);
}

// The on-screen keyboard of each language with each layout the settings offer: the letter rows
// as they show, and the layout's name in the device settings; pictures in
// build/screens/language_keyboard_<de|en>.png (each language with its own layout).
void TestRetranslation::keyboardLettersFollowTheLayout_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("grab");
    QTest::newRow("German QWERTZ") << kGerman << 0 << "QWERTZ"
                                   << QStringList{"qwertzuiopü", "asdfghjklöä", "yxcvbnm"} << "language_keyboard_de";
    QTest::newRow("German QWERTY") << kGerman << 1 << "QWERTY"
                                   << QStringList{"qwertyuiopü", "asdfghjklöä", "zxcvbnm"} << "";
    QTest::newRow("German AZERTY") << kGerman << 2 << "AZERTY"
                                   << QStringList{"azertyuiopü", "qsdfghjklmöä", "wxcvbn"} << "";
    QTest::newRow("English QWERTY") << kEnglish << 1 << "QWERTY"
                                    << QStringList{"qwertyuiop", "asdfghjkl", "zxcvbnm"} << "language_keyboard_en";
    QTest::newRow("English QWERTZ") << kEnglish << 0 << "QWERTZ"
                                    << QStringList{"qwertzuiop", "asdfghjkl", "yxcvbnm"} << "";
    QTest::newRow("unknown layout: QWERTZ") << kEnglish << 3 << "QWERTZ"
                                            << QStringList{"qwertzuiop", "asdfghjkl", "yxcvbnm"} << "";
}

void TestRetranslation::keyboardLettersFollowTheLayout()
{
    QFETCH(int, language);
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    QFETCH(QString, grab);
    KeyboardSettings *keyboard = m_fixture->app()->guiManager()->keyboardHandling();
    QVERIFY(keyboard);
    const int former = keyboard->keyboardFormat();
    QVERIFY(select(language));
    keyboard->setKeyboardFormat(format);

    // The name the device settings show.
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/DeviceSettings/MenuDeviceSettings.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(m_screen.window()->contentItem(), 30000);
    QStringList texts;
    collectTexts(m_screen.window()->contentItem(), &texts);
    QVERIFY2(texts.contains(name), qPrintable(texts.join(QStringLiteral(" | "))));

    // The keyboard's locale as the main window, its one writer, sets it for the selected language
    // (the main screen is shown here without the window).
    QQmlComponent follow(m_fixture->app()->engine());
    follow.setData("import QtQuick 2.15\nimport QtQuick.VirtualKeyboard.Settings 2.15\n"
                   "import \"qrc:/qml_src/Components/Shell.js\" as Shell\n"
                   "QtObject { Component.onCompleted: VirtualKeyboardSettings.locale = "
                   "Shell.keyboardLocale(languageUpdateList.languageSelectedNameQString) }",
                   QUrl(QStringLiteral("qrc:/qml_src/KeyboardLocale.qml")));
    std::unique_ptr<QObject> follower(follow.create());
    QVERIFY2(follower, qPrintable(follow.errorString()));

    // The keyboard of the main screen, up for a text field.
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/BackgroundScreen.qml")));
    QQuickItem *panel = m_screen.item(QStringLiteral("inputPanel"));
    QVERIFY(panel);
    QQmlComponent field(m_fixture->app()->engine());
    field.setData("import QtQuick 2.15\nTextInput { x: 20; y: 100; width: 600; height: 50; font.pixelSize: 30 }", QUrl());
    auto *input = qobject_cast<QQuickItem *>(field.create());
    QVERIFY2(input, qPrintable(field.errorString()));
    input->setParentItem(m_screen.page());
    input->forceActiveFocus();
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("active").toBool(), 30000);
    // The letters of the keys as the rows show them (punctuation and function keys left out).
    auto shownRows = [panel] {
        QQuickItem *letters = qmlscreens::findItem(panel, QStringLiteral("letterKeyboard"));
        QStringList out;
        if (!letters || !letters->isVisible())
            return out;
        for (QQuickItem *row : letters->childItems()) {
            QString keys;
            for (QQuickItem *key : row->childItems()) {
                const QString text = key->property("text").toString();
                if (key->isVisible() && text.size() == 1 && text.at(0).isLetter())
                    keys += text;
            }
            if (!keys.isEmpty())
                out << keys;
        }
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(), rows, 30000);
    // A touch on the sixth letter of the first row types it (a capital at the start of a field).
    QQuickItem *letters = qmlscreens::findItem(panel, QStringLiteral("letterKeyboard"));
    QQuickItem *sixth = nullptr;
    int n = 0;
    for (QQuickItem *key : letters->childItems().value(0)->childItems()) {
        const QString text = key->property("text").toString();
        if (text.size() == 1 && text.at(0).isLetter() && ++n == 6)
            sixth = key;
    }
    QVERIFY(qmlscreens::touchKey(sixth));
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), rows.at(0).mid(5, 1).toUpper(), 30000);
    if (!grab.isEmpty())
        QVERIFY(qmlscreens::grab(m_screen.page(), grab));
    input->setFocus(false);
    delete input;
    keyboard->setKeyboardFormat(former);
}

// The two typed-in numbers (an AUX display value, the CALC factor) in each language: shown with
// the language's decimal mark, typed with touches on the number keyboard, whose decimal key types
// that mark, and kept with a point, also in the AUX preset the save key writes to the stick.
// Pictures in build/screens/language_<aux|calc>_<de|en>.png.
void TestRetranslation::typedNumbersTakeTheLanguagesMark_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("field");
    QTest::newRow("German AUX") << kGerman << "aux";
    QTest::newRow("English AUX") << kEnglish << "aux";
    QTest::newRow("German CALC") << kGerman << "calc";
    QTest::newRow("English CALC") << kEnglish << "calc";
}

void TestRetranslation::typedNumbersTakeTheLanguagesMark()
{
    QFETCH(int, language);
    QFETCH(QString, field);
    const QString mark = language == kGerman ? QStringLiteral(",") : QStringLiteral(".");
    const QString suffix = language == kGerman ? QStringLiteral("_de") : QStringLiteral("_en");
    const bool aux = field == QLatin1String("aux");
    AnalogAuxManager *auxInputs = m_fixture->app()->guiManager()->analogAuxManager();
    CalculationChannels *calc = m_fixture->app()->guiManager()->calculationChannels();
    QVERIFY(auxInputs && calc);
    QVERIFY(select(language));

    // The page in the main screen's content, as the menu opens it, with a value set before.
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/BackgroundScreen.qml")));
    QObject *content = m_screen.page()->property("contentLoader").value<QObject *>();
    QVERIFY(content);
    auto open = [&](const QString &url) {
        content->setProperty("source", url);
        return QTest::qWaitFor([&] { return content->property("status").toInt() == 1; }, 30000); // Loader.Ready
    };
    auto onPage = [content](const char *name) {
        return qmlscreens::findVisibleItem(content->property("item").value<QQuickItem *>(), QString::fromLatin1(name));
    };
    // The stored text, the value as the page shows it and the text being typed.
    std::function<QString()> stored;
    std::function<QString()> shown;
    std::function<QString()> entered;
    if (aux) {
        auxInputs->setAUX1MaxRange(QStringLiteral("60"));
        QVERIFY(open(QStringLiteral("qrc:/qml_src/Menu/AuxChannels/MenuAuxChannelsAUX1DisplayValueConfiguration.qml")));
        stored = [auxInputs] { return auxInputs->AUX1MaxRange(); };
        shown = [onPage] { return onPage("maxRow") ? onPage("maxRow")->property("value").toString() : QString(); };
        QCOMPARE(shown(), QStringLiteral("60") + mark + QStringLiteral("00"));
        QVERIFY(qmlscreens::tap(onPage("maxRow")));
        entered = [onPage] { return onPage("editField") ? onPage("editField")->property("text").toString() : QString(); };
    } else {
        calc->setSelectedCalculationChannel(CalculationChannelEnums::ChannelCALC1);
        calc->setCalculationChannel1Formula(CalculationChannelEnums::Multiply);
        calc->setMultiplicityFactor(QStringLiteral("2.5"));
        QVERIFY(open(QStringLiteral("qrc:/qml_src/Menu/CalcChannels/MenuCALCChannelsCALC1Configuration.qml")));
        stored = [calc] { return calc->multiplicityFactor(); };
        shown = [onPage] { return onPage("factorField") ? onPage("factorField")->property("text").toString() : QString(); };
        QCOMPARE(shown(), QStringLiteral("2") + mark + QStringLiteral("50"));
        QVERIFY(qmlscreens::tap(onPage("factorField")));
        entered = shown;
    }
    auto *panel = m_screen.page()->property("inputPanel").value<QQuickItem *>();
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("active").toBool(), 30000);

    // The keys shown on the keyboard: the first one, breadth first, that matches.
    auto findKey = [panel](const std::function<bool(QQuickItem *)> &matches) -> QQuickItem * {
        QList<QQuickItem *> open{panel};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (!item || !item->isVisible())
                continue;
            if (item->property("key").isValid() && matches(item))
                return item;
            open << item->childItems();
        }
        return nullptr;
    };
    auto typing = [findKey](const QString &text) {
        return findKey([text](QQuickItem *key) { return key->property("text").toString() == text; });
    };
    auto withCode = [findKey](int code) {
        return findKey([code](QQuickItem *key) { return key->property("key").toInt() == code; });
    };
    // The number keyboard is up; its decimal key is the one after 0.
    QTRY_VERIFY_WITH_TIMEOUT(typing(QStringLiteral("7")) && typing(QStringLiteral("0")), 30000);
    const QList<QQuickItem *> lastRow = typing(QStringLiteral("0"))->parentItem()->childItems();
    const int zero = lastRow.indexOf(typing(QStringLiteral("0")));
    QVERIFY(zero >= 0 && zero + 1 < lastRow.size());
    QQuickItem *decimal = lastRow.at(zero + 1);
    QCOMPARE(decimal->property("text").toString(), mark);

    // Cleared with backspace, typed as 12<mark>5 and entered, all with touches.
    QQuickItem *backspace = withCode(Qt::Key_Backspace);
    QQuickItem *enter = withCode(Qt::Key_Return);
    QVERIFY(backspace && enter);
    for (int i = 0; i < 20 && !entered().isEmpty(); ++i) {
        const QString before = entered();
        QVERIFY(qmlscreens::touchKey(backspace));
        QTRY_VERIFY_WITH_TIMEOUT(entered() != before, 30000);
    }
    QCOMPARE(entered(), QString());
    QString typed;
    for (QQuickItem *key : {typing(QStringLiteral("1")), typing(QStringLiteral("2")), decimal, typing(QStringLiteral("5"))}) {
        QVERIFY(key);
        typed += key->property("text").toString();
        QVERIFY(qmlscreens::touchKey(key));
        QTRY_COMPARE_WITH_TIMEOUT(entered(), typed, 30000);
    }
    QCOMPARE(typed, QStringLiteral("12") + mark + QStringLiteral("5"));
    // What is typed stays above the keyboard (711 wide, in the proportions 1336:600), once it
    // stands at its full height.
    const qreal keyboardTop = 480 - 711 * 600 / 1336.0;
    QTRY_VERIFY_WITH_TIMEOUT(panel->mapToScene(QPointF(0, 0)).y() <= keyboardTop + 1, 30000);
    QQuickItem *box = onPage(aux ? "editField" : "factorField");
    QVERIFY(box);
    QVERIFY(box->mapToScene(QPointF(0, box->height())).y() <= keyboardTop);
    QVERIFY(qmlscreens::grab(m_screen.page(), QStringLiteral("language_") + field + suffix));
    QVERIFY(qmlscreens::touchKey(enter));

    // Kept with a point, shown with the language's mark.
    QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringLiteral("12.50"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("12") + mark + QStringLiteral("50"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->property("active").toBool(), 30000);

    if (aux) {
        // The save key writes the input as a preset into the library on the stick: a JSON number.
        const QString stick = platform::devicePath(QStringLiteral("/media/usb0p0"));
        QDir(stick).removeRecursively();
        QVERIFY(QDir().mkpath(stick));
        const QString empty = QStringLiteral("{\"auxChannelList\":[]}");
        QFile library(stick + QStringLiteral("/AuxLibrary.json"));
        QVERIFY(library.open(QIODevice::WriteOnly));
        QVERIFY(library.write(reinterpret_cast<const char *>(empty.utf16()), empty.size() * 2) == empty.size() * 2);
        library.close();
        managers::UsbManager::getInstance()->setUsbConnected(true);
        QVERIFY(open(QStringLiteral("qrc:/qml_src/Menu/AuxChannels/MenuAuxChannelsAUX1Configuration.qml")));
        QVERIFY(qmlscreens::tap(onPage("confirmKey")));
        auto written = [&library] {
            QFile file(library.fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(AnalogAuxLibraryFile::presetArray(written()).size(), 1, 30000);
        const QByteArray bytes = written();
        const QString text = AnalogAuxLibraryFile::decode(bytes);
        QVERIFY2(text.contains(QLatin1String("12.5")) && !text.contains(QLatin1String("12,5")), qPrintable(text));
        QCOMPARE(AnalogAuxLibraryFile::presetArray(bytes).at(0).toObject().value(QLatin1String("maxRange")).toDouble(), 12.5);
        managers::UsbManager::getInstance()->setUsbConnected(false);
        QDir(stick).removeRecursively();
        // The library's "saved" pop-up would stand over the next pictures.
        closePopUps();
    }
    QVERIFY(m_screen.show(QStringLiteral("qrc:/qml_src/Menu/MenuScreen.qml")));
}

int main(int argc, char **argv)
{
    // As the program starts: the shell holds the virtual keyboard.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/KeyboardLayouts");
    TestApp app(argc, argv);
    TestRetranslation test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_retranslation.moc"
