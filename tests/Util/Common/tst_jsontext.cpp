#include "Util/Common/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TestJsonText : public QObject
{
    Q_OBJECT
private slots:
    void readsAsQtReads_data();
    void readsAsQtReads();
    void nestingEndsWhereQtsParserEnds_data();
    void nestingEndsWhereQtsParserEnds();
};

namespace {
QByteArray nested(int arrays, const QByteArray &inside)
{
    return QByteArray(arrays, '[') + inside + QByteArray(arrays, ']');
}
} // namespace

// Each text reads as Qt reads it (for a repeated name the last member counts); "kept" is the
// text Qt has to be handed for that document, empty where Qt reads no document.
void TestJsonText::readsAsQtReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("kept");
    const auto same = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text << text; };
    same("distinct names", R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})");
    same("escaped quote in a name", R"({"a\"b":1,"a\"c":2})");
    same("value text that looks like a name", R"({"a":"a","b":"{\"a\":1,\"a\":2}"})");
    same("values equal to a name", R"({"a":["a","a"],"b":"a"})");
    same("names differ only in case", R"({"a":1,"A":2})");

    QTest::newRow("top level") << QByteArray(R"({"a":[1],"b":2,"a":[3]})") << QByteArray(R"({"b":2,"a":[3]})");
    QTest::newRow("three times") << QByteArray(R"({"a":1,"a":{"x":[1]},"a":3})") << QByteArray(R"({"a":3})");
    QTest::newRow("in an object of an array")
        << QByteArray(R"([{"x":1},{"y":{},"y":{"z":2}}])") << QByteArray(R"([{"x":1},{"y":{"z":2}}])");
    QTest::newRow("inside a dropped member") << QByteArray(R"({"a":{"b":1,"b":2},"a":0})") << QByteArray(R"({"a":0})");
    QTest::newRow("inside the kept member")
        << QByteArray(R"({"a":0,"a":{"b":[1],"b":{"c":1,"c":2}}})") << QByteArray(R"({"a":{"b":{"c":2}}})");
    QTest::newRow("after a nested object closed")
        << QByteArray(R"({"a":{"b":1,"c":[1,{"d":2}]},"a":0})") << QByteArray(R"({"a":0})");
    QTest::newRow("white space around") << QByteArray("{ \"a\" : 1 ,\n\t\"b\":2, \r\n \"a\" : [ 2 ] }")
                                        << QByteArray(R"({"b":2,"a":[2]})");
    QTest::newRow("written with an escape") << QByteArray(R"({"ab":1,"\u0061\u0062":2})") << QByteArray(R"({"ab":2})");
    QTest::newRow("non-ASCII, raw and escaped") << QByteArray("{\"\xc3\xa4\":1,\"\\u00e4\":2}") << QByteArray(R"({"ä":2})");
    QTest::newRow("a preset naming its name twice")
        << QByteArray(R"({"auxChannelList":[{"name":"A","maxRange":5,"name":"B"},{"name":"C"}]})")
        << QByteArray(R"({"auxChannelList":[{"maxRange":5,"name":"B"},{"name":"C"}]})");

    // Dropping members never makes JSON of a text that is none.
    const auto none = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text << QByteArray(); };
    none("dropped member without a value", R"({"a","a":1})");
    none("dropped value no JSON", R"({"a":tru,"a":1})");
    none("dropped value with a stray bracket", R"({"a":[1},"a":2})");
    none("something between comma and name", R"({"a":1, x "a":2})");
    none("two commas", R"({"a":1,,"a":2})");
    none("broken UTF-8 in a dropped name", "{\"\xff\":1,\"\xfe\":2}");
    none("garbage behind the document", R"({"a":[1],"a":[2]} x)");
    none("cut short after a repeat", R"({"x":{"a":[1],"a":[2]},"y":)");
    none("cut short in an escape after a repeat", R"({"a":1,"a":2,"\u00)");
    none("cut short in an escape", R"({"a":1,"\u00)");
    none("not an object or array", R"("a")");
}

void TestJsonText::readsAsQtReads()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, kept);
    QJsonParseError error;
    const QJsonDocument doc = util::JsonText::read(text, &error);
    QCOMPARE(doc, QJsonDocument::fromJson(text));
    if (kept.isEmpty()) {
        QVERIFY(doc.isNull());
        QVERIFY(error.error != QJsonParseError::NoError);
    } else {
        QVERIFY(!doc.isNull());
        QCOMPARE(doc, QJsonDocument::fromJson(kept));
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
}

// The scan for repeated names goes no deeper than Qt's parser: a text nested beyond its bound
// is refused where Qt's parser refuses it, however long the rest. A scan that went on would
// hand Qt the text without the earlier "a", and Qt would report its place 6 bytes earlier.
void TestJsonText::nestingEndsWhereQtsParserEnds_data()
{
    QTest::addColumn<int>("arrays");
    QTest::addColumn<bool>("readable");
    // The object counts one level, the object at the bottom another.
    QTest::newRow("at the bound") << util::JsonText::kMaxDepth - 2 << true;
    QTest::newRow("one beyond") << util::JsonText::kMaxDepth - 1 << false;
    QTest::newRow("419,000 deep, 4 MiB") << 419000 << false;
}

void TestJsonText::nestingEndsWhereQtsParserEnds()
{
    QFETCH(int, arrays);
    QFETCH(bool, readable);
    QByteArray text = R"({"a":0,"a":1,"b":)" + nested(arrays, R"({"c":1,"c":2})") + "}";
    if (arrays > 100000)
        text.append(QByteArray(4 * 1024 * 1024 - text.size(), ' '));
    QJsonParseError error;
    const QJsonDocument doc = util::JsonText::read(text, &error);
    QJsonParseError qtError;
    const QJsonDocument qt = QJsonDocument::fromJson(text, &qtError);
    QCOMPARE(doc, qt);
    QCOMPARE(!doc.isNull(), readable);
    QCOMPARE(error.error, qtError.error);
    if (readable) {
        QJsonValue bottom = doc.object().value("b");
        while (bottom.isArray())
            bottom = bottom.toArray().at(0);
        QCOMPARE(bottom.toObject(), (QJsonObject{{"c", 2}}));
        QCOMPARE(doc.object().value("a").toInt(), 1);
    } else {
        QCOMPARE(error.error, QJsonParseError::DeepNesting);
        QCOMPARE(error.offset, qtError.offset);
    }
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
