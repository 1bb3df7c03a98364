/*
 * Table-driven checks of util::StringUtils: parsing and formatting of numbers, text predicates and
 * transforms, hex conversion, errno names, a console message and UUIDs. A _data function fills the
 * rows, and Qt Test runs the function of the same base name once per row, which converts the Qt
 * values, calls the code and compares the result. Failing conversions are checked by their
 * complete exception message, which ends in a source path and a line number, so those tables carry
 * the numbers. No application object exists while the tests run.
 */
#include "GermanLocale.h"
#include "Util/Common/Exceptions.h"
#include "Util/Common/StringUtils.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <thread>
#include <unistd.h>

using namespace util;

namespace {
// Path as it stands in the exception texts. With a row's number it forms an ending such as ":200)"
// after the path, so a change to the path or number reported by the tested code breaks the failure
// rows.
const QString STRING_UNIT = QStringLiteral("../QOVII_Qt_Application/Util/Common/StringUtils");

enum Parser { Int, Int32, Long, Float, Double };

// The parsed value as text, so one table covers every result type.
QString parse(Parser parser, const std::string &text)
{
    switch (parser) {
    case Int: return QString::number(StringUtils::toInt(text));
    case Int32: return QString::number(StringUtils::toInt32(text));
    case Long: return QString::number(StringUtils::toLong(text));
    // Nine significant digits tell any two float values apart, and 17 do so for double below. The
    // 'g' format drops trailing zeros, so 1.5 still prints as "1.5".
    case Float: return QString::number(double(StringUtils::toFloat(text)), 'g', 9);
    case Double: return QString::number(StringUtils::toDouble(text), 'g', 17);
    }
    // Reached only with a value outside the enumerators. Exceptions from the parsers pass through
    // to the caller.
    return QString();
}

// Builds the array byte by byte, so a zero such as the one in {0x00, 0xff} is kept instead of
// ending the data, and callers can write 0xff without a cast.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
} // namespace

// Lets the enum be a column type for addColumn() and QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Parser)

class TestStringUtils : public QObject
{
    Q_OBJECT
private slots:
    void parseNumbers_data();
    void parseNumbers();
    void parseIgnoresProcessLocale_data();
    void parseIgnoresProcessLocale();
    void predicates_data();
    void predicates();
    void transforms_data();
    void transforms();
    void replaceAll_data();
    void replaceAll();
    void splitAndJoin_data();
    void splitAndJoin();
    void wide();
    void numbersToText_data();
    void numbersToText();
    void hexToBytes_data();
    void hexToBytes();
    void hexDump_data();
    void hexDump();
    void hexDumpLimits();
    void errnoName_data();
    void errnoName();
    void checkRoot();
    void randomUuid();
};

void TestStringUtils::parseNumbers_data()
{
    QTest::addColumn<Parser>("parser");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // the value, or empty when it must fail
    QTest::addColumn<int>("line");

    QTest::newRow("int plain") << Int << "42" << "42" << 0;
    QTest::newRow("int plus") << Int << "+42" << "42" << 0;
    QTest::newRow("int trailing") << Int << "42abc" << "42" << 0;
    QTest::newRow("int blanks") << Int << "   42" << "42" << 0;
    QTest::newRow("int blanks plus") << Int << "  +7" << "7" << 0;
    // Integers are read in base ten: the 0 counts as the number and the x ends it.
    QTest::newRow("int hex prefix") << Int << "0x1A" << "0" << 0;
    QTest::newRow("int min") << Int << "-2147483648" << "-2147483648" << 0;
    QTest::newRow("int max") << Int << "2147483647" << "2147483647" << 0;
    QTest::newRow("int empty") << Int << "" << "" << 200;
    QTest::newRow("int spaces") << Int << "   " << "" << 200;
    QTest::newRow("int letters") << Int << "abc" << "" << 200;
    QTest::newRow("int sign only") << Int << "-" << "" << 200;
    // One past the int limits on either side, although both values fit a 64-bit long. The narrower
    // range has to be checked apart from the conversion itself.
    QTest::newRow("int above") << Int << "2147483648" << "" << 200;
    QTest::newRow("int below") << Int << "-2147483649" << "" << 200;
    QTest::newRow("int range error") << Int << "99999999999999999999" << "" << 200;
    QTest::newRow("int32 plain") << Int32 << "-17x" << "-17" << 0;
    QTest::newRow("int32 above") << Int32 << "2147483648" << "" << 209;
    QTest::newRow("int32 empty") << Int32 << "" << "" << 209;
    QTest::newRow("long max") << Long << "9223372036854775807" << "9223372036854775807" << 0;
    QTest::newRow("long min") << Long << "-9223372036854775808" << "-9223372036854775808" << 0;
    QTest::newRow("long beyond int") << Long << "4294967296" << "4294967296" << 0;
    QTest::newRow("long above") << Long << "9223372036854775808" << "" << 218;
    QTest::newRow("long letters") << Long << "x1" << "" << 218;
    QTest::newRow("float plain") << Float << "1.5" << "1.5" << 0;
    // Hexadecimal floating point is accepted, unlike the integer case: 1 * 2^3 = 8, and further
    // down 0x1.8p1 = 1.5 * 2 = 3.
    QTest::newRow("float hex") << Float << "0x1p3" << "8" << 0;
    QTest::newRow("float inf") << Float << "inf" << "inf" << 0;
    // The largest float is about 3.4e38, so this fails here although a double could hold it. A
    // literal "inf" is no overflow and passes.
    QTest::newRow("float overflow") << Float << "1e39" << "" << 227;
    QTest::newRow("float empty") << Float << "" << "" << 227;
    QTest::newRow("double exponent") << Double << "1.5e3x" << "1500" << 0;
    QTest::newRow("double negative") << Double << " -0.25" << "-0.25" << 0;
    QTest::newRow("double hex") << Double << "0x1.8p1" << "3" << 0;
    QTest::newRow("double nan") << Double << "nan" << "nan" << 0;
    QTest::newRow("double comma") << Double << "1,5" << "1" << 0;
    QTest::newRow("double overflow") << Double << "1e400" << "" << 236;
    QTest::newRow("double point only") << Double << "." << "" << 236;
}

void TestStringUtils::parseNumbers()
{
    QFETCH(Parser, parser);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, line);
    if (line == 0) {
        QCOMPARE(parse(parser, text.toStdString()), expected);
        return;
    }
    try {
        parse(parser, text.toStdString());
        // Reached only if nothing was thrown. It records the failure and leaves the function, so
        // the catch below does not hide it.
        QFAIL("no exception");
    } catch (const NumberFormatException &e) {
        QCOMPARE(QString(e.what()),
                 "Invalid number: " + text + " (" + STRING_UNIT + ":" + QString::number(line) + ")");
    }
}

// A German locale uses the comma as decimal separator. A parser that followed it would read "1.5"
// as 1 and "1,5" as 1.5, the reverse of what these rows expect.
void TestStringUtils::parseIgnoresProcessLocale_data()
{
    QTest::addColumn<Parser>("parser");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double point") << Double << "1.5" << "1.5";
    QTest::newRow("double exponent") << Double << "2.5e-1" << "0.25";
    QTest::newRow("double comma stops") << Double << "1,5" << "1";
    QTest::newRow("float point") << Float << "1.5" << "1.5";
    // The point, a thousands separator in German, ends the integer: 1, not 1234.
    QTest::newRow("int") << Int << "1.234" << "1";
}

void TestStringUtils::parseIgnoresProcessLocale()
{
    QFETCH(Parser, parser);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    GermanLocale german;
    // Without the locale the rows would pass without proving anything, so they are reported as
    // skipped.
    if (!german.isActive())
        QSKIP("no German locale available on this machine");
    // Parsed while german is in scope, since the point is to parse under that locale.
    const QString value = parse(parser, text.toStdString());
    QCOMPARE(value, expected);
}

enum Predicate { StartsWith, EndsWith, IsTrue };
Q_DECLARE_METATYPE(Predicate)

void TestStringUtils::predicates_data()
{
    // The argument column stays empty for IsTrue rows, which do not use it. An empty prefix or
    // suffix matches, one longer than the text does not, and isTrue() accepts the exact lower-case
    // word without trimming it.
    QTest::addColumn<Predicate>("predicate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("expected");
    QTest::newRow("starts") << StartsWith << "/media/sd1" << "/media" << true;
    QTest::newRow("starts empty prefix") << StartsWith << "abc" << "" << true;
    QTest::newRow("starts longer prefix") << StartsWith << "ab" << "abc" << false;
    QTest::newRow("starts differs") << StartsWith << "abc" << "abd" << false;
    QTest::newRow("ends slash") << EndsWith << "/mnt/dir/" << "/" << true;
    QTest::newRow("ends no slash") << EndsWith << "/mnt/dir" << "/" << false;
    QTest::newRow("ends both empty") << EndsWith << "" << "" << true;
    QTest::newRow("ends longer suffix") << EndsWith << "a" << "ba" << false;
    QTest::newRow("true") << IsTrue << "true" << "" << true;
    QTest::newRow("True") << IsTrue << "True" << "" << false;
    QTest::newRow("true leading blank") << IsTrue << " true" << "" << false;
    QTest::newRow("true trailing blank") << IsTrue << "true " << "" << false;
    QTest::newRow("1") << IsTrue << "1" << "" << false;
}

void TestStringUtils::predicates()
{
    QFETCH(Predicate, predicate);
    QFETCH(QString, text);
    QFETCH(QString, argument);
    QFETCH(bool, expected);
    const std::string t = text.toStdString(), a = argument.toStdString();
    switch (predicate) {
    case StartsWith: QCOMPARE(StringUtils::startsWith(t, a), expected); break;
    case EndsWith: QCOMPARE(StringUtils::endsWith(t, a), expected); break;
    case IsTrue: QCOMPARE(StringUtils::isTrue(t), expected); break;
    }
}

enum Transform { Trim, TrimQuotes, Lower, Upper };
Q_DECLARE_METATYPE(Transform)

void TestStringUtils::transforms_data()
{
    QTest::addColumn<Transform>("transform");
    // Byte arrays rather than QString, because bytes such as 0xa0 or 0xc4 standing alone are not
    // valid UTF-8 and would be changed by a conversion.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("trim") << Trim << QByteArray(" \t\n\v\f\rab c \r\n") << QByteArray("ab c");
    QTest::newRow("trim only blanks") << Trim << QByteArray(" \t \n") << QByteArray();
    QTest::newRow("trim empty") << Trim << QByteArray() << QByteArray();
    // 0xa0 is the no-break space in Latin-1. It does not count as a blank, so a multi-byte
    // character that contains this byte is not cut apart.
    QTest::newRow("trim keeps high bytes") << Trim << QByteArray("\xa0x\xa0") << QByteArray("\xa0x\xa0");
    // Whole runs of quotes go from both ends, not one pair, while the quote between a and b stays.
    QTest::newRow("quotes inner stays") << TrimQuotes << QByteArray("\"\"a\"b\"\"")
                                        << QByteArray("a\"b");
    QTest::newRow("quotes only") << TrimQuotes << QByteArray("\"\"\"") << QByteArray();
    QTest::newRow("quotes none") << TrimQuotes << QByteArray("ab") << QByteArray("ab");
    // Only ASCII letters change case: 0xc4 and 0xe4, a capital and a small letter in Latin-1, come
    // back as they were.
    QTest::newRow("lower") << Lower << QByteArray("AbC-1\xc4") << QByteArray("abc-1\xc4");
    QTest::newRow("upper") << Upper << QByteArray("aBc-1\xe4") << QByteArray("ABC-1\xe4");
}

void TestStringUtils::transforms()
{
    QFETCH(Transform, transform);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const std::string t = text.toStdString();
    std::string result;
    switch (transform) {
    case Trim: result = StringUtils::trim(t); break;
    case TrimQuotes: result = StringUtils::trimQuotes(t); break;
    case Lower: result = StringUtils::toLower(t); break;
    case Upper: result = StringUtils::toUpper(t); break;
    }
    QCOMPARE(QByteArray::fromStdString(result), expected);
}

void TestStringUtils::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");
    // The search has to go on behind the inserted text. Looking at "aa" again would find "a" in it
    // and not come to an end. Three letters become six.
    QTest::newRow("grows and ends") << "aaa" << "a" << "aa" << "aaaaaa";
    // An empty search text would match at every position, so the call must leave the text alone.
    QTest::newRow("empty from") << "abc" << "" << "x" << "abc";
    // Matches are taken from the left without overlap: characters 0-1 and 2-3, giving two
    // replacements rather than three.
    QTest::newRow("no overlap") << "aaaa" << "aa" << "b" << "bb";
    QTest::newRow("delete") << "a.b.c" << "." << "" << "abc";
    QTest::newRow("none") << "abc" << "x" << "y" << "abc";
}

void TestStringUtils::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    std::string t = text.toStdString();
    StringUtils::replaceAll(t, from.toStdString(), to.toStdString());
    QCOMPARE(QString::fromStdString(t), expected);
}

// A delimiter at the very end adds no empty piece, while a leading or doubled one does. So "a,b,"
// gives two pieces, "," gives one empty piece and "" gives none.
void TestStringUtils::splitAndJoin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("trailing") << "a,b," << QStringList{"a", "b"};
    QTest::newRow("leading") << ",a" << QStringList{"", "a"};
    QTest::newRow("adjacent") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("none") << "abc" << QStringList{"abc"};
    QTest::newRow("only delimiter") << "," << QStringList{""};
}

void TestStringUtils::splitAndJoin()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QStringList got;
    for (const auto &p : StringUtils::split(text.toStdString(), ','))
        got << QString::fromStdString(p);
    QCOMPARE(got, pieces);

    std::vector<std::string> items;
    for (const auto &p : pieces)
        items.push_back(p.toStdString());
    // Joining starts from the expected pieces, not from the split result, so the two functions are
    // checked independently. It does not restore the input: "a,b," ends up as "a, b".
    QCOMPARE(QString::fromStdString(StringUtils::join(items, ", ")), pieces.join(", "));
}

void TestStringUtils::wide()
{
    // Holds all 256 byte values, including zero. Each must become the wide character of the same
    // number, so 0x80 to 0xff may neither turn negative nor be decoded as UTF-8.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    const std::wstring w = StringUtils::toWide(all);
    QCOMPARE(w.size(), size_t(256));
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(w[i]), i);
    QCOMPARE(StringUtils::fromWide(w), all);
    // Characters above 0xff keep their low eight bits: 0x141 becomes 0x41 and 0x20AC becomes 0xAC.
    QCOMPARE(StringUtils::fromWide(std::wstring{wchar_t(0x141), wchar_t(0x20AC)}),
             std::string("\x41\xac"));
}

// Selects the overload by argument type, since the width decides how many hex digits a negative
// number gets.
enum Width { WInt, WLong, WLongLong };
Q_DECLARE_METATYPE(Width)

void TestStringUtils::numbersToText_data()
{
    QTest::addColumn<Width>("width");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("hex");
    QTest::newRow("int zero") << WInt << qint64(0) << "0" << "0x0";
    QTest::newRow("int 255") << WInt << qint64(255) << "255" << "0xff";
    // Hex shows the two's complement bits of the type: eight digits for an int of -1, sixteen for
    // the long below. That row therefore needs a platform with a 64-bit long.
    QTest::newRow("int -1") << WInt << qint64(-1) << "-1" << "0xffffffff";
    QTest::newRow("int min") << WInt << qint64(INT_MIN) << "-2147483648" << "0x80000000";
    QTest::newRow("long -1") << WLong << qint64(-1) << "-1" << "0xffffffffffffffff";
    // Needs more than 32 bits, so a conversion that narrowed to int on the way would show.
    QTest::newRow("long big") << WLong << qint64(0x123456789aLL) << "78187493530" << "0x123456789a";
    QTest::newRow("long long -2") << WLongLong << qint64(-2) << "-2" << "0xfffffffffffffffe";
    QTest::newRow("long long max") << WLongLong << qint64(LLONG_MAX) << "9223372036854775807"
                                   << "0x7fffffffffffffff";
}

void TestStringUtils::numbersToText()
{
    QFETCH(Width, width);
    QFETCH(qint64, value);
    QFETCH(QString, decimal);
    QFETCH(QString, hex);
    std::string d, h;
    switch (width) {
    case WInt:
        d = StringUtils::toString(int(value));
        h = StringUtils::toHex(int(value));
        break;
    case WLong:
        d = StringUtils::toString(long(value));
        h = StringUtils::toHex(long(value));
        break;
    case WLongLong:
        d = StringUtils::toString(static_cast<long long>(value));
        h = StringUtils::toHex(static_cast<long long>(value));
        break;
    }
    QCOMPARE(QString::fromStdString(d), decimal);
    QCOMPARE(QString::fromStdString(h), hex);
}

// Two digits make one byte, and an odd last character is ignored. The failure number tells which
// digit of a pair was bad: 256 for the first, 268 for the second.
void TestStringUtils::hexToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("line"); // 0: succeeds
    QTest::newRow("mixed case") << "0aFf" << bytes({0x0a, 0xff}) << 0;
    QTest::newRow("odd length") << "abc" << bytes({0xab}) << 0;
    QTest::newRow("empty") << "" << QByteArray() << 0;
    QTest::newRow("one char") << "a" << QByteArray() << 0;
    // The z has no partner, so it is dropped before it could be rejected: the result is 0x12
    // alone.
    QTest::newRow("odd last not examined") << "12z" << bytes({0x12}) << 0;
    QTest::newRow("bad second") << "0g" << QByteArray() << 268;
    QTest::newRow("bad first") << "g0" << QByteArray() << 256;
    // Two pairs are converted before the third one fails, and the caller must still not receive a
    // partial result.
    QTest::newRow("bad later pair") << "00112x" << QByteArray() << 268;
    QTest::newRow("blank") << " 1" << QByteArray() << 256;
}

void TestStringUtils::hexToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(int, line);
    // A non-null start value that is not read through. Had it been null, the check after a failure
    // would pass even if the function left the pointer untouched.
    uint8_t *out = reinterpret_cast<uint8_t *>(this); // must be overwritten
    if (line == 0) {
        const size_t n = StringUtils::hexToBytes(text.toStdString(), out);
        // Holds for the rows with no bytes too: success gives a pointer even when the count is 0.
        QVERIFY(out != nullptr);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), int(n)), expected);
        // On success the caller owns the array and has to release it with delete[].
        delete[] out;
        return;
    }
    try {
        StringUtils::hexToBytes(text.toStdString(), out);
        QFAIL("no exception");
    } catch (const DataFormatException &e) {
        // The message quotes the complete input, not just the pair that failed.
        QCOMPARE(QString(e.what()), "Invalid data: Can't parse hex value: " + text + " ("
                                            + STRING_UNIT + ":" + QString::number(line) + ")");
    }
    QVERIFY(out == nullptr);
}

// Spacing puts a blank after each byte, the last one included, and the text part starts with "| ".
// Bytes 0x41 0x0a thus give "41 0a " + "| " + "A.", and without text the closing blank remains, as
// in "00 ff ".
void TestStringUtils::hexDump_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << bytes({0x41, 0x0a}) << true << true << "41 0a | A.";
    QTest::newRow("neither") << bytes({0x41, 0x0a}) << false << false << "410a";
    // Next come the edges of the printable range: 0x20 and 0x7e appear as themselves, 0x1f and
    // 0x7f as points. Of the two blanks after the bar there, the second is the byte 0x20.
    QTest::newRow("spaced only") << bytes({0x00, 0xff}) << true << false << "00 ff ";
    QTest::newRow("text only") << bytes({0x20, 0x7e, 0x7f, 0x1f}) << false << true
                               << "207e7f1f|  ~..";
    QTest::newRow("empty both") << QByteArray() << true << true << "| ";
    QTest::newRow("empty neither") << QByteArray() << false << false << "";
}

void TestStringUtils::hexDump()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, spaced);
    QFETCH(bool, withText);
    QFETCH(QString, expected);
    // The empty rows depend on constData() giving a non-null pointer for an empty array, because a
    // null pointer has a text of its own.
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    QCOMPARE(QString::fromStdString(StringUtils::hexDump(p, uint32_t(data.size()), spaced, withText)),
             expected);
    // Both flags default to true, so leaving them out must give the same dump.
    if (spaced && withText)
        QCOMPARE(StringUtils::hexDump(p, uint32_t(data.size())),
                 StringUtils::hexDump(p, uint32_t(data.size()), true, true));
}

void TestStringUtils::hexDumpLimits()
{
    QCOMPARE(StringUtils::hexDump(nullptr, 4), std::string("<null pointer>"));
    // The pointer is looked at before the length and the flags, so zero bytes at null still give
    // the message.
    QCOMPARE(StringUtils::hexDump(nullptr, 0, false, false), std::string("<null pointer>"));
    // One byte more than the largest accepted length, so the same buffer serves the last accepted
    // size and the first refused one.
    std::vector<uint8_t> big(1048511, 0x41);
    const std::string largest = StringUtils::hexDump(big.data(), 1048510);
    // Three characters per byte for the hex part, two for the "| " and one per byte for the text:
    // 4 * 1048510 + 2 = 4194042.
    QCOMPARE(largest.size(), size_t(1048510) * 3 + 2 + 1048510);
    QCOMPARE(StringUtils::hexDump(big.data(), 1048511), std::string("<data length overflow 1MB>"));
}

void TestStringUtils::errnoName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "EPERM";
    QTest::newRow("2") << 2 << "ENOENT";
    // The sign is ignored, which allows for calls that return a negated errno.
    QTest::newRow("-2") << -2 << "ENOENT";
    // On Linux some numbers have two names: 11 is also EWOULDBLOCK, 35 also EDEADLK and 95 also
    // EOPNOTSUPP. These rows fix which of them is reported.
    QTest::newRow("11") << 11 << "EAGAIN";
    QTest::newRow("23") << 23 << "ENFILE";
    QTest::newRow("24") << 24 << "[unknown errno]";
    QTest::newRow("25") << 25 << "ENOTTY";
    QTest::newRow("35") << 35 << "EDEADLOCK";
    QTest::newRow("40") << 40 << "ELOOP";
    QTest::newRow("42") << 42 << "ENOMSG";
    QTest::newRow("74") << 74 << "EBADMSG";
    QTest::newRow("95") << 95 << "ENOTSUP";
    QTest::newRow("96") << 96 << "EPFNOSUPPORT";
    QTest::newRow("98") << 98 << "EADDRINUSE";
    QTest::newRow("110") << 110 << "ETIMEDOUT";
    QTest::newRow("120") << 120 << "EISNAM";
    QTest::newRow("129") << 129 << "EKEYREJECTED";
    QTest::newRow("0") << 0 << "[unknown errno]";
    QTest::newRow("130") << 130 << "[unknown errno]";
    // The positive counterpart of INT_MIN does not fit an int, so dropping the sign must not lead
    // to a lookup outside the table.
    QTest::newRow("int min") << INT_MIN << "[unknown errno]";
    for (int gap : {41, 48, 50, 55, 58, 59, 68, 69, 73, 97, 109, 118, 119})
        QTest::addRow("gap %d", gap) << gap << "[unknown errno]";
}

void TestStringUtils::errnoName()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString(StringUtils::errnoName(code)), name);
}

void TestStringUtils::checkRoot()
{
    // Capture what goes to standard output.
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Sends text that is already buffered to the real output, so it does not end up in the capture
    // file.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    QVERIFY(saved >= 0);
    // From here until the output is restored nothing is verified: a failure would write its
    // message into the file and return with the output still redirected.
    dup2(capture.handle(), STDOUT_FILENO);
    StringUtils::checkRoot();
    // Has to come before the descriptor is restored, or text still in the buffer would go to the
    // real output and the file would lack it.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The writes through the duplicated descriptor moved the shared file offset to the end, so
    // reading has to start over.
    capture.seek(0);
    // The expected text depends on the user running the tests, so both kinds of account can pass.
    const QByteArray expected = getuid() == 0 ? "You are root.\n" : "You must be root to mount!\n";
    QCOMPARE(capture.readAll(), expected);
}

void TestStringUtils::randomUuid()
{
    auto wellFormed = [](const std::string &id) {
        if (id.size() != 36)
            return false;
        for (size_t i = 0; i < id.size(); ++i) {
            // Dash positions of the 8-4-4-4-12 grouping, which leaves 32 hex digits out of 36
            // characters.
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Rejects both a missing dash at one of the four places and an extra one elsewhere.
            if (dash != (id[i] == '-'))
                return false;
            // The cast matters because isxdigit() is undefined for negative values, which a plain
            // char can have.
            if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i])))
                return false;
            if (std::isupper(static_cast<unsigned char>(id[i])))
                return false;
        }
        return true;
    };
    // First use from several threads at once.
    std::vector<std::string> ids(4);
    // The ids vector already has its full size, so each thread fills its own element. The checks
    // wait until the threads are joined, which makes the results visible here.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = StringUtils::randomUuid(); });
    for (auto &t : threads)
        t.join();
    for (const auto &id : ids)
        QVERIFY2(wellFormed(id), id.c_str());
    const std::string a = StringUtils::randomUuid();
    const std::string b = StringUtils::randomUuid();
    QVERIFY(wellFormed(a));
    QVERIFY(a != b);
}

QTEST_APPLESS_MAIN(TestStringUtils)
#include "tst_stringutils.moc"
