#include "Util/Common/JsonText.h"

#include <QJsonObject>
#include <QtTest>

class TestJsonText : public QObject
{
    Q_OBJECT
private slots:
    void repeatedNames_data();
    void repeatedNames();
};

void TestJsonText::repeatedNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("repeats");
    QTest::newRow("distinct names") << QByteArray(R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})") << false;
    QTest::newRow("top level") << QByteArray(R"({"a":[1],"b":2,"a":[3]})") << true;
    QTest::newRow("in an object of an array") << QByteArray(R"([{"x":1},{"y":{},"y":{}}])") << true;
    QTest::newRow("after a nested object closed") << QByteArray(R"({"a":{"b":1,"c":[1,{"d":2}]},"a":0})") << true;
    QTest::newRow("written with an escape") << QByteArray(R"({"ab":1,"\u0061\u0062":2})") << true;
    QTest::newRow("escaped quote in a name") << QByteArray(R"({"a\"b":1,"a\"c":2})") << false;
    QTest::newRow("value text that looks like a name") << QByteArray(R"({"a":"a","b":"{\"a\":1,\"a\":2}"})") << false;
    QTest::newRow("values equal to a name") << QByteArray(R"({"a":["a","a"],"b":"a"})") << false;
    QTest::newRow("names differ only in case") << QByteArray(R"({"a":1,"A":2})") << false;
    QTest::newRow("non-ASCII, raw and escaped") << QByteArray("{\"\xc3\xa4\":1,\"\\u00e4\":2}") << true;
    QTest::newRow("cut short after a repeat") << QByteArray(R"({"x":{"a":[1],"a":[2]},"y":)") << true;
    QTest::newRow("cut short in an escape") << QByteArray(R"({"a":1,"\u00)") << false;
}

void TestJsonText::repeatedNames()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, repeats);
    QCOMPARE(util::JsonText::repeatsAName(text), repeats);
    // A text that repeats a name is not read at all; the others as Qt reads them.
    const QJsonDocument doc = util::JsonText::read(text);
    if (repeats)
        QVERIFY(doc.isNull());
    else
        QCOMPARE(doc, QJsonDocument::fromJson(text));
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
