/*
 * Checks how stored templates are listed, renamed, deleted and opened, and that damaged or
 * unexpected content ends in defaults, one message or a refusal instead of a crash. Tests build a
 * JSON object, write it into a fresh device root in the template writer's encoding, wrap the path
 * in a Template entry and let HandleOpenTemplate read it; others call readTemplateObject()
 * directly and skip the file. The handler has two readers, for a template the user opened and for
 * the default template, each filling its own channel list while method and comment are shared. The
 * last test joins both sides by opening what HandleSaveTemplate wrote.
 */
#include "PipeWriter.h"
#include "../channels/ChannelFixtures.h"
#include "TestDeviceRoot.h"
#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/Template.h"
#include "templates/TemplateChannelPreviewDataModel.h"
#include "templates/TemplateFileReader.h"

#include <QDir>
#include <QJsonArray>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <unistd.h>

using managers::HandleOpenTemplate;
using managers::HandleSaveTemplate;
using managers::Template;
using managers::TemplateChannel;
using managers::TemplateChannelList;
using managers::TemplateFileReader;

Q_DECLARE_METATYPE(QJsonObject)

namespace {
// Ends with a slash, so a file name can be put straight behind it; kDefault in contrast names a
// whole file.
const QString kFolder = QStringLiteral("/mnt/mntuser/data/Templates/");
const QString kDefault = QStringLiteral("/mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct");

// Records the names of the signals an object emits, in order.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Connects every signal the sender's class adds to the one slot, found through the
    // meta-object. A signal added to the handler is therefore logged without a change here, and
    // lists of expected names then need it too.
    explicit SignalLog(QObject *sender)
    {
        const QMetaObject *meta = sender->metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Counting starts behind QObject's own methods, which leaves out destroyed() and
        // objectNameChanged(); only signals of the derived class are of interest.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(sender, meta->method(i), this, record);
        }
    }
    // Grows with each signal and is emptied by the tests between two steps.
    QStringList names;
public slots:
    // sender() and senderSignalIndex() are valid only while a signal is being delivered to this
    // slot, so the name has to be looked up here and not later. Arguments of the signal are not
    // kept.
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

// A complete set of logger members as a file holds them. The three times are strings in
// microseconds: "1000" is 1 ms, "3600000000" 1 h and "10000000" 10 s. "triggerChannel" carries the
// descriptor and "triggerChannelName" the text shown for it.
QJsonObject dataLoggerParameters()
{
    return QJsonObject{{"autoRepeat", true},
                       {"currentUnitType", 1},
                       {"customUnitType", "psi"},
                       {"defaultUnitType", 0},
                       {"minMaxRecording", true},
                       {"pretriggerTime_us", "10000000"},
                       {"quantity", 2},
                       {"ringMemory", true},
                       {"storageInterval", "1000"},
                       {"storageTime", "3600000000"},
                       {"triggerChannel", "INA-1"},
                       {"triggerChannelName", "Pumpe"},
                       {"triggerEnabled", true},
                       {"triggerLevel", 0.10000000149011612},
                       {"triggerSlope", 1}};
}

// The members a test needs for a sound channel entry; without "maxRange", for one, the entry
// counts as damaged. Tests add the members of a certain kind themselves.
QJsonObject entry(const QString &descriptor, double max = 100)
{
    return QJsonObject{{"descriptor", descriptor}, {"name", descriptor + " Name"}, {"quantity", 2},
                       {"minRange", 0}, {"maxRange", max}, {"defaultUnitType", 0}};
}

QJsonObject templateObject(const QJsonArray &channels, bool dataLogger)
{
    // Comment, method and channels are always there, since the readers' gates ask for them; a test
    // of a gate removes one again.
    QJsonObject json{{"channelSettings", channels}, {"comment", "Kommentar"},
                     {"created", "05.03.2024, 14:07"}, {"measurementMethod", dataLogger ? 1 : 0}};
    // Only a data-logger template has "measurementParameters"; with method 0 they are left out, as
    // the writer does.
    if (dataLogger)
        json.insert("measurementParameters", dataLoggerParameters());
    return json;
}

// The fields of a method record, for comparing whole records.
QVariantList fields(const MeasurementMethodSettings &s)
{
    // The list gives one value per field in a fixed order, so a failed comparison points at the
    // index of the field that differs. The casts settle which QVariant constructor the 64-bit
    // times use. A field added to the record has to be added here to be compared.
    return {s.method, qlonglong(s.storageTime), qlonglong(s.storageInterval), s.useRingMemory,
            s.recordMinMax, s.triggerEnable, s.autoRepeat, qlonglong(s.pretriggerTime),
            s.triggerChannelName, s.quantity, s.defaultUnitType, s.currentUnitType, s.unitName,
            s.triggerLevel, s.triggerSlope, s.triggerChannelDescription};
}
} // namespace

// Stored template entries (method, size, rename, delete) and the open-template handler: the
// gate, the preview members, the channel records, damaged and hostile files, and a round trip
// through the template writer.
class TestOpenTemplate : public QObject
{
    Q_OBJECT

private:
    // Made anew for every test and data row, so files written by one are not seen by the next.
    std::unique_ptr<TestDeviceRoot> m_root;

    // Encodes the object as the template writer does, writes it under the template folder and
    // returns the path on the host, which is what a Template entry takes.
    QString write(const QString &name, const QJsonObject &json)
    {
        const QString device = kFolder + name + ".dwct";
        m_root->writeFile(device, HandleSaveTemplate::encodeTemplate(json));
        return m_root->path(device);
    }
    // Writes the bytes as they are, for files that are no proper templates or differ in encoding.
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString device = kFolder + name + ".dwct";
        m_root->writeFile(device, bytes);
        return m_root->path(device);
    }
    // Opens a file as the list screens do: select its entry, then open.
    void open(HandleOpenTemplate &opener, const QString &path)
    {
        // The entry lives only until this helper returns. What a test reads from the handler
        // afterwards must have been taken over during openTemplate().
        Template entry(path);
        opener.setSelectedTemplate(&entry);
        opener.openTemplate();
    }

private slots:
    void init()
    {
        m_root = std::make_unique<TestDeviceRoot>();
        // Made up front, because some tests create entries in this folder by other means than
        // writeFile().
        QDir().mkpath(m_root->path(kFolder));
    }
    void cleanup() { m_root.reset(); }

    // ---- stored entries --------------------------------------------------------------------

    void entryMethod_data()
    {
        // Type 0 is start/stop, 1 the data logger and 2 the invalid value, each with its text. The
        // rows show which contents fall back to 0 and which make the method unknown.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // An undefined value leaves the member out, which gives the row "missing". The comment is
        // there to keep the object from being empty.
        const auto file = [](const QJsonValue &method) {
            QJsonObject json{{"comment", ""}};
            if (!method.isUndefined())
                json.insert("measurementMethod", method);
            return HandleSaveTemplate::encodeTemplate(json);
        };
        QTest::newRow("1") << file(1) << 1 << "DataLogger";
        QTest::newRow("0") << file(0) << 0 << "Start/Stop";
        QTest::newRow("1.0 is whole") << file(1.0) << 1 << "DataLogger";
        QTest::newRow("missing") << file(QJsonValue::Undefined) << 0 << "Start/Stop";
        // A fraction is no whole number and reads as the default 0, like text or a missing member.
        // Whole numbers other than 0 and 1, and those beyond an int, give the invalid type
        // instead.
        QTest::newRow("0.5") << file(0.5) << 0 << "Start/Stop";
        QTest::newRow("text") << file("1") << 0 << "Start/Stop";
        QTest::newRow("7") << file(7) << 2 << "InvalidValue";
        QTest::newRow("-1") << file(-1) << 2 << "InvalidValue";
        QTest::newRow("1e300") << file(1e300) << 2 << "InvalidValue";
        // A file that holds no template cannot be read.
        QTest::newRow("no JSON") << QByteArray("n\0o\0", 4) << 2 << "InvalidValue";
        QTest::newRow("empty file") << QByteArray() << 2 << "InvalidValue";
        // With its braces exchanged the empty object becomes an empty array: sound JSON, but no
        // template.
        QTest::newRow("JSON array") << HandleSaveTemplate::encodeTemplate(QJsonObject()).replace('{', '[').replace('}', ']')
                                    << 2 << "InvalidValue";
        // Plain UTF-8 bytes taken two at a time as UTF-16 give unrelated characters, so the text
        // does not parse even though the JSON is sound.
        QTest::newRow("UTF-8") << QByteArray(R"({"measurementMethod":1})") << 2 << "InvalidValue";
        // A byte-order mark chooses the byte order.
        QByteArray bigEndian("\xfe\xff", 2);
        // Each character goes in with its high byte first: "{" is U+007B and becomes 00 7B. The
        // mark FE FF in front tells the reader to swap; without it the little-endian order holds.
        for (const QChar c : QStringLiteral("{\"measurementMethod\":1}"))
            bigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        QTest::newRow("big-endian with mark") << bigEndian << 1 << "DataLogger";
        // One byte behind a complete template is no full unit and is dropped, so the file still
        // reads.
        QTest::newRow("odd last byte") << file(1) + QByteArray("x") << 1 << "DataLogger";
        // A member named twice: the last one counts.
        const QString twice = QStringLiteral(R"({"measurementMethod":0,"comment":"","measurementMethod":1})");
        QTest::newRow("member named twice")
            << QByteArray(reinterpret_cast<const char *>(twice.utf16()), twice.size() * 2) << 1 << "DataLogger";
    }
    void entryMethod()
    {
        // Each row writes its bytes as t.dwct, so the names compared at the end are the same for
        // all rows: "t" without and "t.dwct" with the suffix.
        QFETCH(QByteArray, bytes);
        Template entry(writeBytes("t", bytes));
        QTEST(int(entry.getTemplateMethodType()), "type");
        QTEST(entry.getTemplateMethodTypeQString(), "text");
        QCOMPARE(entry.getTemplateName(), QStringLiteral("t"));
        QCOMPARE(entry.getTemplateFullName(), QStringLiteral("t.dwct"));
    }

    // A file that cannot be read gives an entry all the same, with an unknown method.
    void unreadableEntries()
    {
        // Constructing the entry for a path without a file must not fail; the list then shows it
        // with size 0 and no method. The size text ends in a blank, which is compared too.
        Template missing(m_root->path(kFolder + "missing.dwct"));
        QCOMPARE(missing.getTemplateMethodTypeQString(), QStringLiteral("InvalidValue"));
        QCOMPARE(missing.getTemplateSize(), QStringLiteral("0 KB "));
        // A folder may carry a template's name as well. It exists but cannot be read as a file, so
        // its method is unknown.
        QDir().mkpath(m_root->path(kFolder + "folder.dwct"));
        Template folder(m_root->path(kFolder + "folder.dwct"));
        QCOMPARE(folder.getTemplateMethodTypeQString(), QStringLiteral("InvalidValue"));
        // For root the permission bits do not stop reading, so the case can only be tested as
        // another user.
        if (geteuid() != 0) {
            const QString path = write("locked", QJsonObject{{"measurementMethod", 1}});
            QFile::setPermissions(path, QFileDevice::Permissions());
            QCOMPARE(Template(path).getTemplateMethodTypeQString(), QStringLiteral("InvalidValue"));
        }
    }

    // Sizes from the file system; files beyond the reading bound are not read (sparse files).
    void entrySize_data()
    {
        // Sizes use steps of 1000 and are cut, not rounded: 999999 bytes show as "999 KB " and
        // 1999999999 as "1.9 GB ". Gigabytes have one decimal, the smaller units none.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("method");
        QTest::newRow("0") << qint64(0) << "0 KB " << "InvalidValue";
        QTest::newRow("999999") << qint64(999999) << "999 KB " << "InvalidValue";
        QTest::newRow("1000000") << qint64(1000000) << "1 MB " << "InvalidValue";
        QTest::newRow("999999999") << qint64(999999999) << "999 MB " << "InvalidValue";
        QTest::newRow("1000000000") << qint64(1000000000) << "1.0 GB " << "InvalidValue";
        QTest::newRow("1999999999") << qint64(1999999999) << "1.9 GB " << "InvalidValue";
    }
    void entrySize()
    {
        QFETCH(qint64, bytes);
        const QString path = writeBytes("big", QByteArray());
        QFile file(path);
        // Growing an empty file this way adds zeros without writing them, so a file of nearly 2 GB
        // takes hardly any room or time. The zeros hold no template, hence the invalid method in
        // every row.
        QVERIFY(file.resize(bytes));
        Template entry(path);
        QTEST(entry.getTemplateSize(), "text");
        QCOMPARE(entry.getTemplateSizeBytes(), qulonglong(bytes));
        QTEST(entry.getTemplateMethodTypeQString(), "method");
    }

    // Renames by absolute paths: the working directory stays; a taken or equal name changes
    // nothing.
    void renameAndDelete()
    {
        // Remembered to show that renaming does not switch the working directory, which belongs to
        // the whole process and would upset relative paths elsewhere.
        const QString cwd = QDir::currentPath();
        const QString a = write("A", QJsonObject{{"measurementMethod", 1}});
        write("b", QJsonObject{{"measurementMethod", 0}});
        Template entry(a);
        QSignalSpy selected(&entry, &Template::templateSelectedChanged);
        entry.setTemplateSelected(true);
        // Set to true twice on purpose: the signal comes for each call, also when the value stays
        // the same, so two are expected.
        entry.setTemplateSelected(true);
        QCOMPARE(selected.count(), 2);

        // "b" belongs to another file and "A" is the entry's own name. Both are refused, the path
        // stays, and b.dwct keeps its start/stop content, so it was not overwritten.
        QVERIFY(!entry.renameTemplate("b"));
        QVERIFY(!entry.renameTemplate("A"));
        QCOMPARE(entry.getTemplatePath(), a);
        QCOMPARE(Template(m_root->path(kFolder + "b.dwct")).getTemplateMethodTypeQString(), QStringLiteral("Start/Stop"));
        // A free name works: path and full name follow, while method and selection stay with the
        // entry without being set again.
        QVERIFY(entry.renameTemplate("C"));
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(entry.getTemplatePath(), m_root->path(kFolder + "C.dwct"));
        QCOMPARE(entry.getTemplateFullName(), QStringLiteral("C.dwct"));
        QCOMPARE(entry.getTemplateMethodTypeQString(), QStringLiteral("DataLogger"));
        QVERIFY(entry.getTemplateSelected());
        // Sorted without regard to case, so "b" comes before "C"; in plain order the capital
        // letter would be first. The old A.dwct is gone from the list.
        QCOMPARE(QDir(m_root->path(kFolder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase), QStringList({"b.dwct", "C.dwct"}));

        QVERIFY(entry.handleDeleteTemplate());
        QVERIFY(!QFileInfo::exists(m_root->path(kFolder + "C.dwct")));
        // The file no longer exists, so a second deletion reports false.
        QVERIFY(!entry.handleDeleteTemplate());
        // Something that cannot be removed is not reported as deleted.
        m_root->writeFile(kFolder + "full.dwct/inside", "x");
        // The folder has a file inside, and neither removing a file nor removing an empty folder
        // can take it away. The result has to be false and the folder still there.
        Template folder(m_root->path(kFolder + "full.dwct"));
        QVERIFY(!folder.handleDeleteTemplate());
        QVERIFY(QFileInfo::exists(m_root->path(kFolder + "full.dwct")));
    }

    // ---- the handler -----------------------------------------------------------------------

    void initialState()
    {
        // A handler that has read nothing starts with method 2, the invalid one, so an unread
        // state is not mistaken for start/stop. The other members start at 0.
        HandleOpenTemplate opener;
        QCOMPARE(opener.templateMeasurementMethod(), 2);
        QCOMPARE(opener.templateTriggerQuantity(), 0);
        QCOMPARE(opener.templateTriggerDefaultUnitType(), 0);
        QCOMPARE(int(opener.templateTriggerSlope()), 0);
        QVERIFY(opener.openedTemplateChannels().isEmpty());
        QVERIFY(!opener.selectedTemplate());
        // Nothing selected: nothing happens.
        SignalLog log(&opener);
        // Without a selected entry the call returns quietly: no name, no method text and no
        // refusal is announced.
        opener.openTemplate();
        QVERIFY(log.names.isEmpty());
        // A list entry that went away is not read either.
        auto *gone = new Template(write("t", templateObject({entry("INA-1")}, false)));
        // The handler keeps the selection only as long as the entry lives. After the delete below,
        // opening has to behave as if nothing were selected instead of using a dangling pointer.
        opener.setSelectedTemplate(gone);
        delete gone;
        opener.openTemplate();
        QVERIFY(log.names.isEmpty());
        QVERIFY(opener.openedTemplateChannels().isEmpty());
        // With an empty list even index 0 gives null.
        QVERIFY(!opener.getTemplateChannel(0));
    }

    // Algorithm of a complete open: what is announced, in order, and what is read.
    void openDataLoggerTemplate()
    {
        HandleOpenTemplate opener;
        // The log is attached before opening, so it holds the complete sequence of one open.
        SignalLog log(&opener);
        open(opener, write("Logger", templateObject({entry("INA-1"), entry("CAN-2", 250)}, true)));
        // The order is part of the contract: name and method text from the entry first, then date
        // and comment, then the logger's members, and "templateIsValid" last, when a listener can
        // read everything else. These are 19 signals.
        QCOMPARE(log.names, QStringList({"signalTemplateNameInfoLine", "templateMeasurementMethodQStringChanged",
                                         "templateCreationDateChanged", "templateCommentChanged",
                                         "templateStorageRateChanged", "templateStorageTimeChanged",
                                         "templateRingBufferChanged", "templateRecordingMinMaxChanged",
                                         "templateAutoRepeatChanged", "templateTriggerChanged",
                                         "templateTriggerLevelChanged", "templatePretriggerTime_usChanged",
                                         "templateTriggerChannelChanged", "templateTriggerChannelNameChanged",
                                         "templateTriggerChannelTypeChanged", "templateTriggerUnitTypeChanged",
                                         "templateTriggerEdgeChanged", "templateTriggerSlopeChanged",
                                         "templateIsValid"}));
        QCOMPARE(opener.templateName(), QStringLiteral("Logger"));
        QCOMPARE(opener.templateMeasurementMethodQString(), QStringLiteral("DataLogger"));
        QCOMPARE(opener.templateCreationDate(), QStringLiteral("05.03.2024, 14:07"));
        QCOMPARE(opener.templateComment(), QStringLiteral("Kommentar"));
        QCOMPARE(opener.templateMeasurementMethod(), 1);
        // The texts come from the microseconds in the file: 1000 gives "1 ms" and 3600000000 gives
        // "1 h". The number itself stays available beside the text.
        QCOMPARE(opener.templateStorageRate(), QStringLiteral("1 ms"));
        QCOMPARE(opener.templateStorageTime(), QStringLiteral("1 h"));
        QCOMPARE(opener.templateStorageTime_us(), 3600000000LL);
        // The file holds 0.10000000149011612, the double value of the float nearest to 0.1, so the
        // comparison with 0.1f is exact.
        QCOMPARE(opener.templateTriggerLevel(), 0.1f);
        QCOMPARE(opener.templatePretriggerTime_us(), quint64(10000000));
        QCOMPARE(opener.templateTriggerChannelType(), UnitManager::quantityName(2));
        QCOMPARE(opener.templateTriggerEdge(), QStringLiteral("Falling"));
        QCOMPARE(opener.templateTriggerChannelName(), QStringLiteral("Pumpe"));
        QCOMPARE(opener.openedTemplateChannels().size(), 2);
        QCOMPARE(opener.getTemplateChannel(1)->maxRange(), 250.0);
        // Indices below and beyond the list give null, so a view asking with a stale row gets
        // nothing instead of a wrong record.
        QVERIFY(!opener.getTemplateChannel(-1));
        QVERIFY(!opener.getTemplateChannel(2));

        // Again: every change is announced again although nothing changed.
        log.names.clear();
        open(opener, m_root->path(kFolder + "Logger.dwct"));
        // All 19 again, with the same file and the same values. Views that wait for a signal after
        // each open rely on this.
        QCOMPARE(log.names.size(), 19);

        // A start/stop template keeps the logger's members, and they are handed on with method 0.
        open(opener, write("Plain", templateObject({}, false)));
        // The method changes to 0, but the rate is still the "1 ms" of the template before, as
        // this file has no logger members to replace it. The channel list, in contrast, is
        // replaced by an empty one.
        QCOMPARE(opener.templateMeasurementMethod(), 0);
        QCOMPARE(opener.templateStorageRate(), QStringLiteral("1 ms"));
        QVERIFY(opener.openedTemplateChannels().isEmpty());
        MeasurementMethodSettings s;
        opener.fillMethodSettings(s);
        QCOMPARE(s.method, 0);
        QCOMPARE(s.storageInterval, 1000);
        // The record's triggerChannelName receives the descriptor from "triggerChannel", not the
        // display text "Pumpe" from the member of the same name.
        QCOMPARE(s.triggerChannelName, QStringLiteral("INA-1"));
    }

    // A template written elsewhere that names members twice opens as Qt reads it: the last
    // member of a name counts, in the template's object and in its channels.
    void repeatedMembersOpen()
    {
        const QByteArray bytes = HandleSaveTemplate::encodeTemplate(templateObject({entry("INA-1"), entry("CAN-2", 250)}, true));
        // The encoded file is turned back into text, edited and written again, because a
        // QJsonObject cannot hold the same name twice.
        QString text = QString::fromUtf16(reinterpret_cast<const ushort *>(bytes.constData()), bytes.size() / 2);
        // Makes sure the edits below hit what they should: text position 1 lies just behind the
        // opening brace, and the range to double occurs exactly once.
        QVERIFY(text.startsWith('{') && text.count(QStringLiteral("\"maxRange\":250")) == 1);
        // Put in front, these members come before the object's own "comment" and
        // "measurementMethod", so the later, original ones have to win: "Kommentar" and 1.
        text.insert(1, QStringLiteral(R"("comment":"alt","measurementMethod":0,)"));
        // The same inside a channel entry: 7 comes first, 250 last, and 250 is expected.
        text.replace(QStringLiteral("\"maxRange\":250"), QStringLiteral("\"maxRange\":7,\"maxRange\":250"));
        const QString path = writeBytes("Twice", QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
        QCOMPARE(Template(path).getTemplateMethodTypeQString(), QStringLiteral("DataLogger"));
        HandleOpenTemplate opener;
        open(opener, path);
        QCOMPARE(opener.templateMeasurementMethod(), 1);
        QCOMPARE(opener.templateComment(), QStringLiteral("Kommentar"));
        QCOMPARE(opener.openedTemplateChannels().size(), 2);
        QCOMPARE(opener.getTemplateChannel(1)->maxRange(), 250.0);
    }

    // Conversions of the logger's members.
    void parameters_data()
    {
        // Each row changes single members of dataLoggerParameters() and names the property that
        // shows the result. A null value in "changes" stands for removing the member.
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("interval 1000") << QJsonObject{{"storageInterval", "1000"}} << "templateStorageRate" << QVariant("1 ms");
        // 7200000000 microseconds are 2 hours, a duration that has no text of its own; it reads as
        // unknown and is not converted by calculation.
        QTest::newRow("interval 7200000000") << QJsonObject{{"storageInterval", "7200000000"}} << "templateStorageRate" << QVariant("UNKNOWN");
        QTest::newRow("interval abc") << QJsonObject{{"storageInterval", "abc"}} << "templateStorageRate" << QVariant("UNKNOWN");
        // The times are only read from strings, so the plain number 1000 is unknown although
        // "1000" gives 1 ms.
        QTest::newRow("interval as number") << QJsonObject{{"storageInterval", 1000}} << "templateStorageRate" << QVariant("UNKNOWN");
        QTest::newRow("time 604800000000") << QJsonObject{{"storageTime", "604800000000"}} << "templateStorageTime" << QVariant("7 days");
        QTest::newRow("time 0") << QJsonObject{{"storageTime", "0"}} << "templateStorageTime" << QVariant("UNKNOWN");
        QTest::newRow("time 1") << QJsonObject{{"storageTime", "1"}} << "templateStorageTime" << QVariant("1 us");
        // Text and value differ for a slope out of range: the edge reads "Falling" while the slope
        // itself becomes 2. For 0 the edge is "Rising", and a missing member counts as 0.
        QTest::newRow("slope 7") << QJsonObject{{"triggerSlope", 7}} << "templateTriggerEdge" << QVariant("Falling");
        QTest::newRow("slope 7 is unknown") << QJsonObject{{"triggerSlope", 7}} << "templateTriggerSlope" << QVariant(2);
        QTest::newRow("slope 0") << QJsonObject{{"triggerSlope", 0}} << "templateTriggerEdge" << QVariant("Rising");
        QTest::newRow("slope missing") << QJsonObject{{"triggerSlope", QJsonValue::Null}} << "templateTriggerSlope" << QVariant(0);
        QTest::newRow("the level's unit psi") << QJsonObject{{"customUnitType", "psi"}} << "templateTriggerUnitType" << QVariant("psi");
        // The quantity of the base set has "bar" as its default unit. A custom unit that does not
        // belong to the quantity is not shown with the level; the default takes its place.
        QTest::newRow("no pressure unit shows the default unit") << QJsonObject{{"customUnitType", "\u00b0F"}} << "templateTriggerUnitType" << QVariant("bar");
        QTest::newRow("no custom unit, no unit") << QJsonObject{{"customUnitType", ""}} << "templateTriggerUnitType" << QVariant("");
        // Quantity 1 is the one with units named by the user. Here the text stays empty even
        // though the file names the unit "Hub".
        QTest::newRow("custom-unit quantity") << QJsonObject{{"quantity", 1}, {"customUnitType", "Hub"}} << "templateTriggerUnitType" << QVariant("");
        // A double beyond the range of a float becomes infinity on the way into the float member;
        // the row fixes that it does not fail or read as 0.
        QTest::newRow("level beyond float") << QJsonObject{{"triggerLevel", 1e300}} << "templateTriggerLevel" << QVariant(qInf());
        QTest::newRow("level as text") << QJsonObject{{"triggerLevel", "5"}} << "templateTriggerLevel" << QVariant(0.0);
        // Types are not converted: the number 1 is not true, just as the level given as text above
        // is not 5.
        QTest::newRow("bool as number") << QJsonObject{{"ringMemory", 1}} << "templateRingBuffer" << QVariant(false);
        // The member is unsigned. A negative text must end as 0 and not wrap round to a huge time.
        QTest::newRow("negative pre-trigger") << QJsonObject{{"pretriggerTime_us", "-5"}} << "templatePretriggerTime_us" << QVariant(0);
        QTest::newRow("quantity 0.5") << QJsonObject{{"quantity", 0.5}, {"customUnitType", "x"}} << "templateTriggerChannelType" << QVariant(UnitManager::quantityName(0));
    }
    void parameters()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        QJsonObject p = dataLoggerParameters();
        // Changes are laid over the complete set, so everything a row does not mention stays valid
        // and only the changed member can cause the result.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                p.remove(it.key());
            else
                p.insert(it.key(), it.value());
        }
        QJsonObject json = templateObject({}, true);
        json.insert("measurementParameters", p);
        HandleOpenTemplate opener;
        // Goes straight to the object reader, so file, encoding and entry play no part in these
        // rows.
        QVERIFY(opener.readTemplateObject(json, HandleOpenTemplate::Reader::Opened));
        // Reading through the property system finds the member by its name at run time. A misspelt
        // name gives an invalid value, which the check below reports with that name.
        const QVariant value = opener.property(qPrintable(property));
        QVERIFY2(value.isValid(), qPrintable(property));
        // Text is compared as text and anything else as a double, which covers the booleans, whole
        // numbers and infinity of the rows with one comparison.
        if (expected.type() == QVariant::String)
            QCOMPARE(value.toString(), expected.toString());
        else
            QCOMPARE(value.toDouble(), expected.toDouble());
    }

    void durationTexts_data()
    {
        // Only exact durations have a text: 1000000 microseconds would be a second, but 1000001 is
        // unknown rather than rounded. Negative values are unknown as well.
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("100") << qint64(100) << "100 us";
        QTest::newRow("5000") << qint64(5000) << "5 ms";
        QTest::newRow("500000") << qint64(500000) << "500 ms";
        QTest::newRow("300000000") << qint64(300000000) << "5 min";
        QTest::newRow("1800000000") << qint64(1800000000) << "30 min";
        QTest::newRow("43200000000") << qint64(43200000000) << "12 h";
        QTest::newRow("86400000000") << qint64(86400000000) << "24 h";
        QTest::newRow("259200000000") << qint64(259200000000) << "3 days";
        QTest::newRow("near 1 s") << qint64(1000001) << "UNKNOWN";
        QTest::newRow("negative") << qint64(-1000) << "UNKNOWN";
    }
    void durationTexts()
    {
        QFETCH(qint64, us);
        QTEST(HandleOpenTemplate::durationText(us), "text");
    }

    // Three entries, the second without "maxRange": two records, one pop-up, no "valid".
    void damagedEntryIsSkippedAndReported()
    {
        QJsonObject second = entry("INA-2");
        // A missing "maxRange" is damage, whereas a "maxRange" of the wrong type, as in
        // hostileContent, reads as 0 and keeps the entry.
        second.remove("maxRange");
        HandleOpenTemplate opener;
        QSignalSpy popUp(&opener, &HandleOpenTemplate::signalPopUpMessage);
        QSignalSpy valid(&opener, &HandleOpenTemplate::templateIsValid);
        open(opener, write("damaged", templateObject({entry("INA-1"), second, entry("INA-3")}, false)));
        // The sound entries before and after the damaged one are kept and move together, so INA-3
        // sits at index 1 and not at its place in the file.
        QCOMPARE(opener.openedTemplateChannels().size(), 2);
        QCOMPARE(opener.getTemplateChannel(0)->descriptor(), QStringLiteral("INA-1"));
        QCOMPARE(opener.getTemplateChannel(1)->descriptor(), QStringLiteral("INA-3"));
        // "templateIsValid" and the pop-up exclude each other here: a template read with losses is
        // reported as damaged and not as valid, although its remaining channels can be seen.
        QCOMPARE(valid.count(), 0);
        QCOMPARE(popUp.count(), 1);
        // Text, type, the flag, module and code of the message, in the order the signal carries
        // them.
        const QList<QVariant> args = popUp.takeFirst();
        QCOMPARE(args.at(0).toString(), QStringLiteral("Vorlage ist beschädigt"));
        QCOMPARE(args.at(1).value<managers::MessageType>(), managers::Error);
        QCOMPARE(args.at(2).toBool(), false);
        QCOMPARE(args.at(3).value<managers::ModuleListCode>(), managers::ModuleNone);
        QCOMPARE(args.at(4).toInt(), 0);
    }

    // Files from a stick may hold anything: wrong types read as defaults, entries that are no
    // objects are damage, records are bounded, and nothing crashes.
    void hostileContent()
    {
        HandleOpenTemplate opener;
        QSignalSpy popUp(&opener, &HandleOpenTemplate::signalPopUpMessage);
        // All members an entry must have are there, but none has the type it should, so the entry
        // passes as a channel with default values. 1e20 is far beyond an int and has to read as 0
        // too.
        QJsonObject odd{{"descriptor", 5}, {"quantity", "2"}, {"minRange", "x"}, {"maxRange", QJsonArray{1}},
                        {"name", QJsonObject{}}, {"ioActive", "true"}, {"formatType", 1e20}};
        // Only the first of the four entries is an object. The number, the null and the string are
        // damage, and the three of them together give a single pop-up.
        QJsonObject json{{"channelSettings", QJsonArray{odd, 3, QJsonValue(), "CAN-1"}}, {"comment", 7},
                         {"measurementMethod", "1"}, {"measurementParameters", "none"}};
        QVERIFY(opener.readTemplateObject(json, HandleOpenTemplate::Reader::Opened));
        QCOMPARE(opener.openedTemplateChannels().size(), 1);
        TemplateChannel *t = opener.getTemplateChannel(0);
        // A descriptor that is no text names none of the known kinds, which leaves kind 5.
        QCOMPARE(t->kind(), 5);
        QCOMPARE(t->quantity(), 0);
        QCOMPARE(t->maxRange(), 0.0);
        QCOMPARE(t->description(), QString());
        QCOMPARE(t->formatType(), 0);
        QVERIFY(!t->ioActive());
        QCOMPARE(opener.templateComment(), QString());
        // The method given as the text "1" reads as 0, the same as in the stored entry's own
        // reading.
        QCOMPARE(opener.templateMeasurementMethod(), 0);
        QCOMPARE(popUp.count(), 1);

        // "channelSettings" that is no array reads as no channels.
        QVERIFY(opener.readTemplateObject(QJsonObject{{"channelSettings", 1}, {"comment", ""}},
                                          HandleOpenTemplate::Reader::Opened));
        // The record read a moment ago is gone: reading starts a new list even when the object
        // brings no channels.
        QVERIFY(opener.openedTemplateChannels().isEmpty());

        // More entries than any instrument has channels: the rest is damage.
        QJsonArray many;
        // Ten entries over the bound. The first kMaxChannels are kept, and the surplus is reported
        // by one message, not by one for each entry.
        for (int i = 0; i < HandleOpenTemplate::kMaxChannels + 10; ++i)
            many.append(entry(QStringLiteral("INA-%1").arg(i)));
        popUp.clear();
        QVERIFY(opener.readTemplateObject(templateObject(many, false), HandleOpenTemplate::Reader::Opened));
        QCOMPARE(opener.openedTemplateChannels().size(), HandleOpenTemplate::kMaxChannels);
        QCOMPARE(popUp.count(), 1);

        // A file beyond the bound is not read: no message, no change of the preview.
        popUp.clear();
        // A marker to see whether the refused file touches the preview; reading the file would
        // replace it by "Kommentar".
        opener.setTemplateComment("before");
        QByteArray huge = HandleSaveTemplate::encodeTemplate(templateObject({}, false));
        // A proper template followed by as many blanks as a file may have bytes, so the whole is
        // over the bound by the length of the template itself.
        huge.append(QByteArray(int(TemplateFileReader::kMaxFileBytes), ' '));
        open(opener, writeBytes("huge", huge));
        // The list was full before this call and is empty now: opening drops the former channels
        // even when the new file is refused, while the comment stays.
        QVERIFY(opener.openedTemplateChannels().isEmpty());
        QCOMPARE(opener.templateComment(), QStringLiteral("before"));
        QCOMPARE(popUp.count(), 0);
    }

    // The gates of the two readers, and files that are no templates.
    void gates_data()
    {
        // Two results for each row, as the readers ask for different things: both need comment and
        // channels, but only the default reader also insists on the method.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("asDefault");
        QTest::addColumn<QString>("form"); // of the opened file: "file", "pipe" or "link" (elsewhere)
        // Each variant lacks exactly one member of the complete template, so the result of a row
        // can be put down to that member.
        const QJsonObject full = templateObject({entry("INA-1")}, false);
        QJsonObject noMethod = full;
        noMethod.remove("measurementMethod");
        QJsonObject noComment = full;
        noComment.remove("comment");
        QJsonObject noChannels = full;
        noChannels.remove("channelSettings");
        QTest::newRow("complete") << HandleSaveTemplate::encodeTemplate(full) << true << true << "file";
        QTest::newRow("without method") << HandleSaveTemplate::encodeTemplate(noMethod) << true << false << "file";
        QTest::newRow("without comment") << HandleSaveTemplate::encodeTemplate(noComment) << false << false << "file";
        QTest::newRow("without channels") << HandleSaveTemplate::encodeTemplate(noChannels) << false << false << "file";
        QTest::newRow("UTF-8 text") << QJsonDocument(full).toJson() << false << false << "file";
        QTest::newRow("empty") << QByteArray() << false << false << "file";
        // What a stick may hold under a template's name: a pipe would never end its opening; a
        // link leads off the stick. Neither is read.
        QTest::newRow("complete, a pipe") << HandleSaveTemplate::encodeTemplate(full) << false << true << "pipe";
        QTest::newRow("complete, a link") << HandleSaveTemplate::encodeTemplate(full) << false << true << "link";
    }
    void gates()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opened);
        QFETCH(bool, asDefault);
        QFETCH(QString, form);
        HandleOpenTemplate opener;
        // The marker goes in before the log is attached, so its own signal does not count among
        // those of the open.
        opener.setTemplateComment("before");
        SignalLog log(&opener);
        const QString path = m_root->path(kFolder + "gate.dwct");
        // Declared outside the branch because the pipe has to stay until after the open, when it
        // is asked whether anyone opened it.
        std::unique_ptr<qovii::test::PipeWriter> pipe;
        if (form == "pipe") {
            QVERIFY(QDir().mkpath(m_root->path(kFolder)));
            pipe = std::make_unique<qovii::test::PipeWriter>(path, bytes);
            QVERIFY(pipe->made());
        } else if (form == "link") {
            // The target holds a complete template and can be read, so a refusal can only be due
            // to the link.
            QVERIFY(m_root->writeFile("/elsewhere.dwct", bytes));
            QVERIFY(QDir().mkpath(m_root->path(kFolder)));
            QVERIFY(QFile::link(m_root->path("/elsewhere.dwct"), path));
        } else {
            writeBytes("gate", bytes);
        }
        open(opener, path);
        if (pipe)
            QVERIFY(!pipe->opened());
        QCOMPARE(log.names.contains("templateIsValid"), opened);
        // One channel when the gate lets the file through, none otherwise; the comment shows the
        // same with the file's text or the marker.
        QCOMPARE(opener.openedTemplateChannels().size(), opened ? 1 : 0);
        QCOMPARE(opener.templateComment(), opened ? QStringLiteral("Kommentar") : QStringLiteral("before"));
        if (opened)
            QCOMPARE(opener.templateMeasurementMethod(), 0);
        // Name and method text are taken from the entry whatever the file holds.
        QCOMPARE(log.names.mid(0, 2), QStringList({"signalTemplateNameInfoLine", "templateMeasurementMethodQStringChanged"}));

        // Second half of the test: the same bytes as the default template, read by the other
        // reader of the same handler. The log starts empty so that only its signals are seen.
        log.names.clear();
        // Written as a regular file in every row, which is why the pipe and link rows expect the
        // default reader to succeed.
        m_root->writeFile(kDefault, bytes);
        opener.handleOpenDefaultTemplate();
        QCOMPARE(log.names.contains("templateIsValid"), asDefault);
        QCOMPARE(opener.templateChannels().size(), asDefault ? 1 : 0);
        // Unlike the open above, which announces name and method text even for a refused file, a
        // refused default template causes no signal at all.
        if (!asDefault)
            QVERIFY(log.names.isEmpty());
        // Each reader fills only its own list.
        QCOMPARE(opener.openedTemplateChannels().size(), opened ? 1 : 0);
    }

    void defaultReaderLeavesTheOpenedList()
    {
        HandleOpenTemplate opener;
        // A logger template with two channels is opened first, so that a change by the default
        // reader would show in list, name and method.
        open(opener, write("user", templateObject({entry("INA-1"), entry("INA-2")}, true)));
        m_root->writeFile(kDefault, HandleSaveTemplate::encodeTemplate(templateObject({entry("AUX-1")}, false)));
        SignalLog log(&opener);
        opener.handleOpenDefaultTemplate();
        QCOMPARE(opener.openedTemplateChannels().size(), 2);
        // The default reader's channel goes into its own list, with the kind found from "AUX-1",
        // while the opened list keeps its two records.
        QCOMPARE(opener.templateChannels().size(), 1);
        QCOMPARE(opener.templateChannels().at(0)->kind(), 2);
        // The default reader keeps name, method text and date.
        QVERIFY(!log.names.contains("signalTemplateNameInfoLine"));
        QVERIFY(!log.names.contains("templateCreationDateChanged"));
        // The name still belongs to the opened file, but the method is a shared member and now
        // shows the default template's 0.
        QCOMPARE(opener.templateName(), QStringLiteral("user"));
        QCOMPARE(opener.templateMeasurementMethod(), 0);
    }

    // Records by kind, as the file's identifiers give them.
    void channelRecords()
    {
        // The entries carry members that do not fit their kind as well, to show which ones each
        // kind reads. A CAN channel, for one, must ignore "inputSignal" and stay at -1.
        QJsonObject can = entry("CAN-3");
        can.insert("serialNumber", "S/N 12");
        can.insert("productCode", "0xAB");
        can.insert("vendorId", "0x1");
        can.insert("inputSignal", 2);
        QJsonObject ina = entry("ina-2");
        // An empty string is what the writer stores as input signal of an INA channel; it reads as
        // 0, not as the -1 of a channel without one.
        ina.insert("inputSignal", "");
        ina.insert("productCode", "-");
        QJsonObject aux = entry("AUX-1");
        aux.insert("inputSignal", 2);
        aux.insert("color", "#12ab34");
        aux.insert("ioActive", true);
        QJsonObject calc = entry("CALC-1");
        calc.insert("formula", 5);
        calc.insert("multiplicityFactor", 2.5);
        // The empty first input is left out, so the list of inputs holds only INA-1 and has no
        // blank entry.
        calc.insert("channel1", "");
        calc.insert("channel2", "INA-1");
        // Formula 1 does not take the factor: the 9 in the file is dropped and 1.0 used. Formula 5
        // above keeps its 2.5.
        QJsonObject calcAdd = entry("CALC-2");
        calcAdd.insert("formula", 1);
        calcAdd.insert("multiplicityFactor", 9);
        QJsonObject vadc = entry("VADC-1");
        vadc.insert("VADCchannel", true);
        vadc.insert("inputSignal", 3);
        vadc.insert("outputSignal", 4);
        QJsonObject vadcUnknown = entry("VADC-2");
        vadcUnknown.insert("VADCchannel", true);
        vadcUnknown.insert("inputSignal", 1);
        vadcUnknown.insert("outputSignal", 42); // no signal has this code: none
        // "IN-1" resembles INA but matches no known kind, so it gets kind 5, and neither its
        // vendor id nor its input signal is read.
        QJsonObject other = entry("IN-1");
        other.insert("vendorId", "0x5");
        other.insert("inputSignal", 2);
        // Quantity 1 takes its unit from "customUnit". The output signal is not read because the
        // entry is not marked as a converter channel, and 9 is the value it has then.
        QJsonObject custom = entry("INA-4");
        custom.insert("quantity", 1);
        custom.insert("customUnit", "Hub");
        custom.insert("outputSignal", 4); // no converter: not read

        // Both readers have to build the same records, so every check runs for each of them with a
        // handler of its own.
        for (auto reader : {HandleOpenTemplate::Reader::Opened, HandleOpenTemplate::Reader::Default}) {
            HandleOpenTemplate opener;
            QVERIFY(opener.readTemplateObject(templateObject({can, ina, aux, calc, calcAdd, vadc, other, custom, vadcUnknown}, false), reader));
            const TemplateChannelList r = reader == HandleOpenTemplate::Reader::Opened ? opener.openedTemplateChannels()
                                                                                        : opener.templateChannels();
            QCOMPARE(r.size(), 9);
            QCOMPARE(r[0]->kind(), 0);
            QCOMPARE(r[0]->productCode(), QStringLiteral("0xAB"));
            QCOMPARE(r[0]->vendorId(), QStringLiteral("0x1"));
            QCOMPARE(r[0]->serialNumber(), QStringLiteral("S/N 12"));
            QCOMPARE(r[0]->inputSignal(), -1);
            // Compared with what UnitManager returns for quantity 2 and default unit 0, so the
            // expected text follows that class and is not repeated here.
            QCOMPARE(r[0]->unitString(), UnitManager::unitName(2, 0, QString()));
            QCOMPARE(r[1]->kind(), 1);
            QCOMPARE(r[1]->inputSignal(), 0);
            QCOMPARE(r[2]->kind(), 2);
            QCOMPARE(r[2]->inputSignal(), 2);
            QCOMPARE(r[2]->color(), QStringLiteral("#12ab34"));
            QVERIFY(r[2]->ioActive());
            QCOMPARE(r[3]->kind(), 3);
            QCOMPARE(r[3]->formula(), 5);
            QCOMPARE(r[3]->multiplicityFactor(), 2.5);
            QCOMPARE(r[3]->inputChannels(), QStringList({"INA-1"}));
            QCOMPARE(r[4]->formula(), 1);
            QCOMPARE(r[4]->multiplicityFactor(), 1.0);
            QCOMPARE(r[4]->inputChannels(), QStringList());
            QCOMPARE(r[5]->kind(), 4);
            QVERIFY(r[5]->isVadcChannel());
            QCOMPARE(r[5]->inputSignal(), 3);
            QCOMPARE(r[5]->vadcInputSignal(), 3);
            QCOMPARE(r[5]->vadcOutputSignal(), 4);
            QCOMPARE(r[6]->kind(), 5);
            QCOMPARE(r[6]->vendorId(), QString());
            QCOMPARE(r[6]->inputSignal(), -1);
            QCOMPARE(r[7]->unitString(), QStringLiteral("Hub"));
            QCOMPARE(r[7]->customUnit(), QStringLiteral("Hub"));
            QVERIFY(!r[7]->isVadcChannel());
            QCOMPARE(r[7]->vadcOutputSignal(), 9);
            QVERIFY(r[8]->isVadcChannel());
            QCOMPARE(r[8]->vadcOutputSignal(), int(VADCEnums::SIGNAL_CONFIGURED_None));
            // Matching compares product codes exactly.
            TemplateChannel connected;
            // A connected channel with everything the CAN record is matched by, except that the
            // product code is in lower case. It stands at index 1 on its bus while the record says
            // 3, which must not prevent a match.
            connected.setDescriptor("CAN-1");
            connected.setQuantity(2);
            connected.setMaxRange(100);
            connected.setSerialNumber("S/N 12");
            connected.setVendorId("0x1");
            connected.setProductCode("0xab");
            // -1 means no match; once the code has the same letter case as in the file, the result
            // is 0.
            QCOMPARE(r[0]->compareWithChannel(&connected), -1);
            connected.setProductCode("0xAB");
            QCOMPARE(r[0]->compareWithChannel(&connected), 0);
            // The match state of a record decides its colour, so the same record gives another
            // colour as soon as the state changes.
            r[0]->setMatchState(1);
            QCOMPARE(r[0]->colorString(), QStringLiteral("#2dc674"));
            r[0]->setMatchState(3);
            QCOMPARE(r[0]->colorString(), QStringLiteral("#d12b43"));
        }
    }

    // Records stay valid for every holder after the next read, also once QML has seen them,
    // and go when the last holder drops them.
    void recordsAreShared()
    {
        HandleOpenTemplate opener;
        QVERIFY(opener.readTemplateObject(templateObject({entry("INA-1")}, false), HandleOpenTemplate::Reader::Opened));
        // A copy of the list holds the records too. The weak pointer beside it holds nothing and
        // turns null when the record is destroyed, which makes the end of its life visible.
        TemplateChannelList held = opener.openedTemplateChannels();
        QPointer<TemplateChannel> first = held.at(0).data();

        QQmlEngine engine;
        // The handler is handed to QML under the name the expressions below use; the same is done
        // with a stored entry, so that its method type is seen from QML as well.
        engine.rootContext()->setContextProperty("handleOpenTemplate", &opener);
        Template listed(write("listed", QJsonObject{{"measurementMethod", 1}}));
        engine.rootContext()->setContextProperty("entry", &listed);
        // Set before the component is created, so the slope read in QML is 1 and cannot be
        // confused with the default of 0.
        opener.setTemplateTriggerSlope(MeasurementEnums::FALLING_EDGE);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nQtObject { property var row: handleOpenTemplate.getTemplateChannel(0)"
                          "\nproperty bool got: row !== null && row !== undefined"
                          "\nproperty int slope: handleOpenTemplate.templateTriggerSlope"
                          "\nproperty int method: entry.getTemplateMethodType()"
                          "\nproperty real level: handleOpenTemplate.templateTriggerLevel }",
                          QUrl());
        // create() returns null when the source has an error, for example a type QML does not
        // know; the check prints the engine's message in that case.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        managers::TemplateChannelPreviewDataModel rows;
        // The preview model gets the handler itself, not a list, and shows one row for the one
        // record read.
        rows.setList(&opener);
        QCOMPARE(rows.rowCount(), 1);
        QVERIFY(object->property("got").toBool());
        QCOMPARE(object->property("slope").toInt(), 1);
        QCOMPARE(object->property("method").toInt(), 1);
        object.reset();
        // A record that QML had come to own would be deleted here: the object using it is gone,
        // the collector runs, and the deletions it put off are carried out at once.
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(opener.readTemplateObject(templateObject({entry("INA-2")}, false), HandleOpenTemplate::Reader::Opened));
        // The next read replaced the handler's list, so now only "held" keeps the first record,
        // and its content is still that of INA-1.
        QVERIFY(first);
        QCOMPARE(held.at(0)->descriptor(), QStringLiteral("INA-1"));
        // With the last holder gone the record is destroyed, which the weak pointer shows; nothing
        // else, QML included, keeps it.
        held.clear();
        QVERIFY(!first);
    }

    // A data-logger template written by the template writer opens to the same method record
    // and the channels it was made from.
    void roundTripWithTheWriter()
    {
        SensorDevice canSensor;
        // The same codes as in the writer's own test, so the texts "0x1a2b", "0x0" and "S/N 4711"
        // are expected when they come back.
        canSensor.setProductCode(0x1A2B);
        canSensor.setVendorId(0);
        canSensor.setSerialNumber(4711);
        SensorDevice analog;
        auto *can = fixtures::makeChannel<ChannelVelmor>(&canSensor, "CAN-1", true, -1, 250);
        auto *ina = fixtures::makeChannel<ChannelAnalog>(&analog, "INA-1", false);
        auto *aux = fixtures::makeChannel<ChannelAnalogAux>(&analog, "AUX-1");
        auto *calc = fixtures::makeChannel<ChannelCalculation>(&analog, "CALC-1");
        auto *vadc = fixtures::makeChannel<ChannelAnalog>(&analog, "VADC-1");
        vadc->setVadcChannel(true);
        // Quotes in the description have to be escaped in the file and come back unchanged.
        can->setDescription(QStringLiteral("Pumpe \"links\""));
        aux->setColour(QStringLiteral("#a1b2c3"));
        VADCChannelDataItem converter;
        // The converter's signals reach the entry only through this id; without it the writer
        // would find no record for the channel.
        converter.channelId = vadc->uuid();
        converter.signalInput = 2;
        converter.signalConfigured = 3;
        const QVector<AbstractChannel *> channels = {can, ina, aux, calc, vadc};

        // The fields are filled so that a lost or exchanged member shows in the comparison; the
        // three times differ from each other for that reason.
        MeasurementMethodSettings written;
        written.method = 1;
        written.storageInterval = 5000;
        written.storageTime = 86400000000LL;
        written.useRingMemory = true;
        written.recordMinMax = true;
        written.triggerEnable = true;
        written.autoRepeat = true;
        written.pretriggerTime = 30000000;
        written.triggerChannelName = QStringLiteral("CAN-1");
        written.quantity = 2;
        written.defaultUnitType = 0;
        written.currentUnitType = 1;
        written.unitName = QStringLiteral("psi");
        // Given as a float, so the value that returns from the file can be compared without
        // rounding.
        written.triggerLevel = 0.1f;
        written.triggerSlope = 1;
        written.triggerChannelDescription = QStringLiteral("Pumpe");

        HandleSaveTemplate saver;
        HandleSaveTemplate::Sources sources;
        sources.ready = [] { return true; };
        // The lambdas refer to the local variables, which therefore have to live as long as the
        // saver uses them. The settings and channels are read at the time of the save.
        sources.channels = [&] { return channels; };
        sources.methodSettings = [&] { return written; };
        sources.auxInputSignal = [](int input) { return input == 0 ? 1 : 2; };
        sources.converterRecords = [&] { return QVector<VADCChannelDataItem>{converter}; };
        sources.calcSetup = [](const QString &) {
            HandleSaveTemplate::CalcSetup setup;
            setup.formulaType = 5;
            setup.factor = 2.5;
            setup.inputNames = {QStringLiteral("INA-1"), QStringLiteral("AUX-1")};
            return setup;
        };
        // Without a stick the template goes to internal storage, and the path is taken from the
        // saver afterwards instead of being put together here.
        sources.usbConnected = [] { return false; };
        saver.setSources(sources);
        saver.setSaveTemplateName(QStringLiteral("Runde"));
        saver.setTemplateComment(QStringLiteral("Pumpe links"));
        QVERIFY(saver.handleSaveTemplate());

        HandleOpenTemplate opener;
        QSignalSpy valid(&opener, &HandleOpenTemplate::templateIsValid);
        // From here on the test knows the template only through its file, as after a restart of
        // the device.
        Template entry(saver.savedFilePath());
        QCOMPARE(entry.getTemplateMethodTypeQString(), QStringLiteral("DataLogger"));
        opener.setSelectedTemplate(&entry);
        opener.openTemplate();
        // A single "templateIsValid" also says that no entry was taken as damaged, as that would
        // have brought the pop-up in its place.
        QCOMPARE(valid.count(), 1);
        QCOMPARE(opener.templateName(), QStringLiteral("Runde"));
        QCOMPARE(opener.templateComment(), QStringLiteral("Pumpe links"));
        QCOMPARE(opener.templateStorageRate(), QStringLiteral("5 ms"));
        QCOMPARE(opener.templateStorageTime(), QStringLiteral("24 h"));
        // The level is shown in the unit it was saved with.
        QCOMPARE(opener.templateTriggerUnitType(), QStringLiteral("psi"));

        MeasurementMethodSettings read;
        read.triggerChannelDescription = QStringLiteral("Pumpe"); // not a template's to set
        opener.fillMethodSettings(read);
        // The description was set in both records beforehand because a template does not fill it;
        // every other field of the list has to come from the file.
        QCOMPARE(fields(read), fields(written));

        const TemplateChannelList records = opener.openedTemplateChannels();
        QCOMPARE(records.size(), channels.size());
        // Records and channels are compared by index, so the order of the channels has to survive
        // as well. These are the members common to all kinds.
        for (int i = 0; i < channels.size(); ++i) {
            AbstractChannel *c = channels.at(i);
            TemplateChannel *t = records.at(i).data();
            QCOMPARE(t->descriptor(), c->name());
            QCOMPARE(t->description(), c->description());
            QCOMPARE(t->minRange(), c->rangeMin());
            QCOMPARE(t->maxRange(), c->rangeMax());
            QCOMPARE(t->quantity(), c->quantity());
            QCOMPARE(t->defaultUnitType(), c->defaultUnitType());
            QCOMPARE(t->customUnit(), c->unitName());
            QCOMPARE(t->ioActive(), c->isIoEnabled());
            QCOMPARE(t->color(), c->colour());
            QCOMPARE(t->formatType(), int(c->formatType()));
            // True for exactly the one channel that was marked as a converter channel, false for
            // the other four.
            QCOMPARE(t->isVadcChannel(), c == vadc);
        }
        QCOMPARE(records[0]->serialNumber(), QStringLiteral("S/N 4711"));
        QCOMPARE(records[0]->productCode(), QStringLiteral("0x1a2b"));
        QCOMPARE(records[0]->vendorId(), QStringLiteral("0x0"));
        // The INA entry holds an empty string, which reads as 0. The AUX channel gets 1 from the
        // auxInputSignal source, which gives that value for input 0.
        QCOMPARE(records[1]->inputSignal(), 0);
        QCOMPARE(records[2]->inputSignal(), 1);
        QCOMPARE(records[3]->formula(), 5);
        QCOMPARE(records[3]->multiplicityFactor(), 2.5);
        // Both inputs come back in the order the writer was given them, first "channel1" and then
        // "channel2".
        QCOMPARE(records[3]->inputChannels(), QStringList({"INA-1", "AUX-1"}));
        QCOMPARE(records[4]->vadcInputSignal(), 2);
        QCOMPARE(records[4]->vadcOutputSignal(), 3);

        // Read back as the default template as well.
        m_root->writeFile(kDefault, m_root->readFile(kFolder + "Runde.dwct"));
        // The user's file serves unchanged as the default template: both have the same format, and
        // the stricter gate of this reader finds the method the writer stored.
        opener.handleOpenDefaultTemplate();
        QCOMPARE(opener.templateChannels().size(), channels.size());
        MeasurementMethodSettings again;
        again.triggerChannelDescription = QStringLiteral("Pumpe");
        opener.fillMethodSettings(again);
        // The settings have to be the same after this second read too, so either reader can be
        // followed by fillMethodSettings().
        QCOMPARE(fields(again), fields(written));
    }
};

// The .moc include below is needed because SignalLog and the test class are declared with Q_OBJECT
// in this source file.
QTEST_MAIN(TestOpenTemplate)
#include "tst_opentemplate.moc"
