/*
 * Checks the writer that puts a map straight into a block against the encoder that works from a
 * tree. Entries go through CborMapEntries, close ends the map, and finish tells whether the block
 * holds a valid result. Keys out of order or a wrong entry count must leave the block empty.
 */
#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/CborDirect.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"

#include <QtTest>

// Maps written without a tree must come out as the tree's (keys in byte order) or not at all.
class TestCborDirect : public QObject
{
    Q_OBJECT

private slots:
    void mapInKeyOrderIsTheTreesMap()
    {
        wrapper::CborBlock block;
        // The number of entries is announced before the first one is written.
        wrapper::CborMapEntries map(block.begin(), 4);
        map.integer("Z", -70000); // upper case sorts first
        map.text("a", QStringLiteral("ä"));
        map.real("ab", 0.5);
        map.boolean("b", true);
        QVERIFY(block.finish(map.close()));

        // The tree gets its entries in another order; Map sorts them, so equal bytes show that the
        // direct writer's order is right.
        auto tree = std::make_shared<wrapper::Map>();
        tree->add("b", std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>>(true));
        tree->add("ab", std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>>(0.5));
        // The two bytes are the UTF-8 form of the letter passed as a QString above.
        tree->add("a", std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>>("\xc3\xa4"));
        tree->add("Z", std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(-70000));
        uint8_t *buffer = nullptr;
        const uint32_t n = wrapper::encodeCbor(tree, &buffer);
        const QByteArray expected(reinterpret_cast<const char *>(buffer), int(n));
        delete[] buffer;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(block.data()), int(block.size())), expected);
    }

    void mapOutOfOrderOrMiscountedFails_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("announced");
        QTest::newRow("descending") << QStringList{"b", "a"} << 2;
        // Equal keys fail too, so the order must be strictly ascending.
        QTest::newRow("key twice") << QStringList{"a", "a"} << 2;
        QTest::newRow("lower before upper") << QStringList{"a", "Z"} << 2;
        QTest::newRow("fewer than announced") << QStringList{"a"} << 2;
        QTest::newRow("more than announced") << QStringList{"a", "b", "c"} << 2;
    }
    void mapOutOfOrderOrMiscountedFails()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, announced);
        // Holds the key bytes until the test ends, so that the pointers passed to integer stay
        // valid through close.
        std::vector<QByteArray> held;
        for (const QString &k : keys)
            held.push_back(k.toLatin1());
        wrapper::CborBlock block;
        wrapper::CborMapEntries map(block.begin(), size_t(announced));
        for (const QByteArray &k : held)
            map.integer(k.constData(), 1);
        QVERIFY(!block.finish(map.close()));
        QVERIFY(block.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCborDirect)
#include "tst_cbordirect.moc"
