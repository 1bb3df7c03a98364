/*
 * Checks the text each exception type makes from its source file, line and message, and pins the
 * measurement file extensions and two version strings. A type cannot stand in a table, so each row
 * carries a Kind; messages turns it into a throw, catches the result as std::exception and
 * compares what().
 */
#include "Util/Common/Exceptions.h"
#include "Util/Common/FileNames.h"
#include "Util/Common/FirmwareVersion.h"

#include <QtTest>

class TestExceptions : public QObject
{
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
    void fileNames();
};

// Chooses the exception a row throws. Only C passes the code column on; the other rows leave it at
// 0.
enum Kind { IO, Data, Number, Reset, Requested, C };
Q_DECLARE_METATYPE(Kind)

void TestExceptions::messages_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    const QString list = "../QOVII_Qt_Application/Util/Cbor/List";
    // The text comes first, then file and line in parentheses. Data and Number put a prefix before
    // the text, and C puts its code before the file.
    QTest::newRow("io") << IO << "Can't add child due circular dependency!" << 52 << 0
                        << "Can't add child due circular dependency! (" + list + ":52)";
    // An empty text leaves the space before the parenthesis in place.
    QTest::newRow("io-empty") << IO << "" << 1 << 0 << " (" + list + ":1)";
    QTest::newRow("data") << Data << "zz" << 7 << 0 << "Invalid data: zz (" + list + ":7)";
    QTest::newRow("number") << Number << "x" << 200 << 0 << "Invalid number: x (" + list + ":200)";
    QTest::newRow("reset") << Reset << "r" << -3 << 0 << "r (" + list + ":-3)";
    QTest::newRow("requested") << Requested << "q" << 0 << 0 << "q (" + list + ":0)";
    QTest::newRow("c") << C << "t" << 9 << -12 << "t (Code: -12, " + list + ":9)";
}

void TestExceptions::messages()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, code);
    QFETCH(QString, expected);
    const std::string file = "../QOVII_Qt_Application/Util/Cbor/List";
    const std::string t = text.toStdString();
    auto check = [&](const std::exception &e) {
        QCOMPARE(QString::fromStdString(e.what()), expected);
        QCOMPARE(QString::fromStdString(e.what()), expected); // stable across calls
    };
    try {
        switch (kind) {
        case IO: throw util::IOException(file, line, t);
        case Data: throw util::DataFormatException(file, line, t);
        case Number: throw util::NumberFormatException(file, line, t);
        case Reset: throw util::ModuleResetDetectedException(file, line, t);
        case Requested: throw util::ModuleResetRequestedException(file, line, t);
        case C: throw util::CException(file, line, t, code);
        }
    } catch (const std::exception &e) {
        // A failed QCOMPARE returns from the lambda only, but the failure is recorded; the return
        // after it keeps QFAIL for the case that nothing was thrown.
        check(e);
        return;
    }
    QFAIL("nothing thrown");
}

void TestExceptions::fileNames()
{
    const std::string n = "M1";
    QStringList names;
    // The extensions carry no leading dot, and their order is compared as well as their content.
    for (const auto &ext : MEASUREMENT_EXTENSIONS)
        names << QString::fromStdString(n + "." + ext);
    QCOMPARE(names, QStringList({"M1.dwco", "M1.dwco.index", "M1.dwco.preview",
                                 "M1.dwco.preview.index"}));
    // Written out on purpose: a changed version has to be changed here too.
    QCOMPARE(QString::fromStdString(FILE_FORMAT_VERSION), QStringLiteral("0.1.0"));
    QCOMPARE(QString(FIRMWARE_VERSION), QStringLiteral("25.21.00"));
}

QTEST_APPLESS_MAIN(TestExceptions)
#include "tst_exceptions.moc"
