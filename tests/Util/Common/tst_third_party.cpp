// The two bundled libraries build and link: one round trip each.
#include <cbor.h>
#include <exprtk.hpp>

#include <QtTest>

class TestThirdParty : public QObject
{
    Q_OBJECT
private slots:
    void tinycbor()
    {
        uint8_t buf[16];
        CborEncoder enc;
        cbor_encoder_init(&enc, buf, sizeof buf, 0);
        QCOMPARE(cbor_encode_int(&enc, 500), CborNoError);
        // 500 does not fit one byte, so the encoding is one head byte and two value bytes, 3 in
        // total.
        QCOMPARE(cbor_encoder_get_buffer_size(&enc, buf), size_t(3));
        CborParser parser;
        CborValue it;
        // Gets just the three bytes written, not the whole buffer.
        QCOMPARE(cbor_parser_init(buf, 3, 0, &parser, &it), CborNoError);
        int64_t v = 0;
        cbor_value_get_int64(&it, &v);
        QCOMPARE(v, int64_t(500));
    }
    void exprtk()
    {
        exprtk::expression<double> e;
        exprtk::parser<double> p;
        // Multiplication binds tighter: 1 + 6 = 7, whereas strict left-to-right evaluation would
        // give 9.
        QVERIFY(p.compile("1+2*3", e));
        QCOMPARE(e.value(), 7.0);
    }
};

QTEST_APPLESS_MAIN(TestThirdParty)
#include "tst_third_party.moc"
