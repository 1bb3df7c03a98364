/*
 * Checks a template channel record by itself, without a GUI: its starting values, the kind read
 * from its descriptor, the colour of its match state and its comparison with another record. Apart
 * from the starting values, the checks run from data tables, and each row builds fresh records, so
 * nothing carries over between rows. For the comparison, two equal records are made and then
 * altered as the row says, which shows what counts for each kind.
 */
#include "templates/TemplateChannel.h"

#include <QtTest>

#include <cmath>
#include <memory>

using managers::TemplateChannel;

class TestTemplateChannel : public QObject
{
    Q_OBJECT
private slots:
    void initialValues();
    void kinds_data();
    void kinds();
    void matchStateColours_data();
    void matchStateColours();
    void compare_data();
    void compare();
};

// Kind 5 is also what an empty descriptor gives. Match state 0 has no colour at all, unlike the
// unlisted state 7 further down, which is grey.
void TestTemplateChannel::initialValues()
{
    TemplateChannel t;
    QCOMPARE(t.kind(), 5);
    QCOMPARE(t.inputSignal(), -1);
    QCOMPARE(t.quantity(), -1);
    QCOMPARE(t.defaultUnitType(), -1);
    QCOMPARE(t.formatType(), 8);
    QCOMPARE(t.formula(), 6);
    QCOMPARE(t.multiplicityFactor(), 1.0);
    QCOMPARE(t.vadcInputSignal(), 5);
    QCOMPARE(t.vadcOutputSignal(), 9);
    QCOMPARE(t.matchState(), 0);
    QVERIFY(t.colorString().isEmpty());
    QVERIFY(t.uuid().isNull());
    QVERIFY(!t.isVadcChannel());
}

// Case does not matter, as "ina-2" and "vadc-1" show. "CALC-CAN" gives 0, so CAN wins over CALC
// even when it stands later in the text, and "IN-1" matches no kind and falls to 5.
void TestTemplateChannel::kinds_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<int>("kind");
    QTest::newRow("CAN-3T") << "CAN-3T" << 0;
    QTest::newRow("ina-2") << "ina-2" << 1;
    QTest::newRow("AUX-2") << "AUX-2" << 2;
    QTest::newRow("CALC-1") << "CALC-1" << 3;
    QTest::newRow("VADC") << "vadc-1" << 4;
    QTest::newRow("CAN and CALC") << "CALC-CAN" << 0;
    QTest::newRow("IN-1") << "IN-1" << 5;
    QTest::newRow("empty") << "" << 5;
}

// The static function and the setter must agree on the kind, while the descriptor itself is kept
// as written, lower case included.
void TestTemplateChannel::kinds()
{
    QFETCH(QString, descriptor);
    QFETCH(int, kind);
    QCOMPARE(TemplateChannel::kindFromDescriptor(descriptor), kind);
    TemplateChannel t;
    t.setDescriptor(descriptor);
    QCOMPARE(t.kind(), kind);
    QCOMPARE(t.descriptor(), descriptor);
}

void TestTemplateChannel::matchStateColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("colour");
    QTest::newRow("1") << 1 << "#2dc674";
    QTest::newRow("2") << 2 << "#ffb81c";
    QTest::newRow("3") << 3 << "#d12b43";
    QTest::newRow("4") << 4 << "#cfd4d9";
    QTest::newRow("7") << 7 << "#cfd4d9";
}

void TestTemplateChannel::matchStateColours()
{
    QFETCH(int, state);
    QFETCH(QString, colour);
    TemplateChannel t;
    t.setMatchState(state);
    QCOMPARE(t.matchState(), state);
    QCOMPARE(t.colorString(), colour);
}

// Serial number, product code and vendor are filled in as well, so that two records agree in
// everything until a row changes something.
static std::unique_ptr<TemplateChannel> record(const QString &descriptor, double lo, double hi,
                                               int quantity)
{
    auto r = std::make_unique<TemplateChannel>();
    r->setDescriptor(descriptor);
    r->setMinRange(lo);
    r->setMaxRange(hi);
    r->setQuantity(quantity);
    r->setSerialNumber("S/N 42");
    r->setProductCode("0xab");
    r->setVendorId("0x1");
    return r;
}

// The "CAN equal" row does change the descriptor, from CAN-1 to CAN-2, and still expects 0: CAN
// records are told apart by their device data, whereas the same change makes INA records differ.
void TestTemplateChannel::compare_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<int>("result");
    QTest::newRow("INA equal") << "" << "INA-1" << 0;
    QTest::newRow("INA other descriptor") << "descriptor" << "INA-1" << -1;
    QTest::newRow("INA range differs slightly") << "range" << "INA-1" << -1;
    QTest::newRow("NaN range never matches") << "nan" << "INA-1" << -1;
    QTest::newRow("quantity differs") << "quantity" << "AUX-1" << -1;
    QTest::newRow("kind 5 never matches") << "" << "IN-1" << -1;
    QTest::newRow("CAN equal") << "descriptor" << "CAN-1" << 0;
    QTest::newRow("CAN product code case") << "product" << "CAN-1" << -1;
    QTest::newRow("CAN serial") << "serial" << "CAN-1" << -1;
    QTest::newRow("converter ignores range") << "vadc-range" << "VADC-1" << 0;
    QTest::newRow("converter needs other flag") << "vadc-noflag" << "VADC-1" << -1;
    QTest::newRow("converter input signal") << "vadc-signal" << "VADC-1" << -1;
}

void TestTemplateChannel::compare()
{
    QFETCH(QString, change);
    QFETCH(QString, descriptor);
    QFETCH(int, result);
    auto t = record(descriptor, 0.0, 100.0, 2);
    auto o = record(descriptor, 0.0, 100.0, 2);
    if (change == "descriptor")
        o->setDescriptor(descriptor.left(4) + "2");
    else if (change == "range")
        o->setMaxRange(100.000001);
    else if (change == "nan") {
        // NaN is unequal even to itself, so two records with the same NaN range still give -1.
        t->setMaxRange(std::nan(""));
        o->setMaxRange(std::nan(""));
    } else if (change == "quantity")
        o->setQuantity(3);
    else if (change == "product")
        o->setProductCode("0xAB");
    else if (change == "serial")
        o->setSerialNumber("S/N 43");
    else if (change.startsWith("vadc")) {
        t->setChannelType(true);
        o->setChannelType(change != "vadc-noflag");
        // Range and quantity differ in every converter row; the 0 expected for "vadc-range" shows
        // that neither counts once both records carry the flag.
        o->setMinRange(-5);
        o->setQuantity(9);
        o->setDescriptor(descriptor);
        // The other record keeps its initial input signal of -1, so 3 against -1 must give -1.
        if (change == "vadc-signal")
            o->setInputSignal(3);
    }
    QCOMPARE(t->compareWithChannel(o.get()), result);
    QCOMPARE(t->compareWithChannel(nullptr), -1);
}

QTEST_GUILESS_MAIN(TestTemplateChannel)
#include "tst_templatechannel.moc"
