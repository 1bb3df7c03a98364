/*
 * Builds small trees of CBOR nodes, adds, moves and removes children, and checks what is left. Two
 * things are compared each time they matter: the toString text, which shows content and order, and
 * the weak parent link of a node, which the text cannot show. The rules under test are that a
 * container holds its children strongly, that a child names its container weakly, and that adding
 * a node elsewhere takes it out of its former container first. Refused calls must leave the tree
 * as it was. The tests share no state, so they can run in any order.
 */
#include "CborTestNodes.h"

#include "Util/Common/Exceptions.h"

#include <QtTest>

using namespace cbortest;
using wrapper::List;
using wrapper::Map;
using wrapper::Obj;

// Qt Test finds the private slots by name: a slot ending in _data runs first and fills the table,
// then the slot of the same name without _data runs once per row.
class TestCborTree : public QObject
{
    Q_OBJECT
private slots:
    void circularAddThrows_data();
    void circularAddThrows();
    void grandchildMovesToGrandparent();
    void sameNodeTwiceInOneList();
    void nodeUnderTwoMapKeysMovesToList();
    void mapAddReplacesInPlace();
    void emptyChildren();
    void removeChildOfStranger();
    void removeChildByOwnElement();
    void notSharedThrowsBadWeakPtr();
    void destructionClearsLinks();
    void toStringForms_data();
    void toStringForms();
};

// One value per way to close a loop; circularAddThrows turns each into its own setup and its own
// refused call.
enum Cycle { ListIntoItself, MapIntoItself, MapIntoListInsideIt, ListIntoGrandchild, MapIntoMapChild };
// Lets addColumn and QFETCH carry the enum inside a QVariant. It has to stand outside any class or
// function and before its first use in a table.
Q_DECLARE_METATYPE(Cycle)

void TestCborTree::circularAddThrows_data()
{
    QTest::addColumn<Cycle>("cycle");
    QTest::addColumn<QString>("location");
    // The message ends in the place that throws, so both strings must follow when that number
    // changes in the list or the map. The container that receives the child decides which applies:
    // a map added to a list reports List.
    const QString list = "../QOVII_Qt_Application/Util/Cbor/List:52";
    const QString map = "../QOVII_Qt_Application/Util/Cbor/Map:69";
    QTest::newRow("list into itself") << ListIntoItself << list;
    QTest::newRow("map into itself") << MapIntoItself << map;
    QTest::newRow("map into a list inside it") << MapIntoListInsideIt << list;
    QTest::newRow("list into its grandchild") << ListIntoGrandchild << list;
    QTest::newRow("map into a map below it") << MapIntoMapChild << map;
}

void TestCborTree::circularAddThrows()
{
    QFETCH(Cycle, cycle);
    QFETCH(QString, location);
    // All five containers exist in each row, so the texts before and after can be built the same
    // way. Those a row does not use print as [] or {}.
    auto outerList = std::make_shared<List>();
    auto outerMap = std::make_shared<Map>();
    auto inner = std::make_shared<List>();
    auto innerMap = std::make_shared<Map>();
    auto leaf = std::make_shared<List>();
    // The setup that must succeed runs in the switch; only the closing add is put off, so an
    // exception from the setup cannot pass for the expected one.
    std::function<void()> attempt;
    switch (cycle) {
    case ListIntoItself: attempt = [&] { outerList->add(outerList); }; break;
    case MapIntoItself: attempt = [&] { outerMap->add("self", outerMap); }; break;
    case MapIntoListInsideIt:
        outerMap->add("l", inner);
        attempt = [&] { inner->add(outerMap); };
        break;
    // outerList holds inner, inner holds leaf: starting from leaf, the loop is found only two
    // levels up.
    case ListIntoGrandchild:
        outerList->add(inner);
        inner->add(leaf);
        attempt = [&] { leaf->add(outerList); };
        break;
    case MapIntoMapChild:
        outerMap->add("m", innerMap);
        attempt = [&] { innerMap->add("up", outerMap); };
        break;
    }
    // A refused add must neither insert the child nor take anything out of its old place, so all
    // five texts are kept for comparison.
    const std::string before = toString(outerList) + toString(outerMap) + toString(inner)
        + toString(innerMap) + toString(leaf);
    try {
        attempt();
        QFAIL("no exception");
    } catch (const util::IOException &e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 "Can't add child due circular dependency! (" + location + ")");
    }
    QCOMPARE(toString(outerList) + toString(outerMap) + toString(inner) + toString(innerMap)
                 + toString(leaf),
             before);
    // The outer containers are the ones being added. A parent set before the refusal would not
    // show in the texts, only here.
    QVERIFY(outerList->parent.expired());
    QVERIFY(outerMap->parent.expired());
}

void TestCborTree::grandchildMovesToGrandparent()
{
    auto top = std::make_shared<List>();
    auto middle = std::make_shared<List>();
    Node grandchild = integer(7);
    top->add(integer(1));
    top->add(middle);
    middle->add(grandchild);
    middle->add(integer(8));

    // The tree reads [1, [7, 8]] here. Moving a node upwards closes no loop, so 7 leaves middle
    // and is appended at the end of top.
    top->add(grandchild);

    QCOMPARE(toString(top), std::string("[1, [8], 7]"));
    QVERIFY(grandchild->parent.lock() == Node(top));
}

void TestCborTree::sameNodeTwiceInOneList()
{
    auto l = std::make_shared<List>();
    Node a = text("a");
    Node b = text("b");
    l->add(a);
    l->add(b);
    // A node that is already in this very list is not taken out first, unlike one under another
    // parent, so the list becomes a, b, a.
    l->add(a);
    QCOMPARE(l->children.size(), size_t(3));
    QVERIFY(l->children[0] == a);
    QVERIFY(l->children[2] == a);

    // One call removes one occurrence, the first, but clears the parent link although a is still
    // held once. An expired link therefore does not prove that no container holds the node.
    QVERIFY(l->removeChild(a));
    QCOMPARE(toString(l), std::string("[\"b\", \"a\"]"));
    QVERIFY(l->children[1] == a); // the later occurrence stays
    QVERIFY(a->parent.expired());
}

void TestCborTree::nodeUnderTwoMapKeysMovesToList()
{
    auto m = std::make_shared<Map>();
    Node shared = integer(5);
    m->add("x", shared);
    m->add("y", shared);
    m->add("z", integer(6));
    auto l = std::make_shared<List>();

    // The map reads {x:5, y:5, z:6} here. The move must take out both entries that hold the node;
    // if one stayed, the value would sit in two containers while its link names the list.
    l->add(shared);

    QCOMPARE(toString(m), std::string("{z:6}"));
    QCOMPARE(toString(l), std::string("[5]"));
    QVERIFY(shared->parent.lock() == Node(l));
}

void TestCborTree::mapAddReplacesInPlace()
{
    auto m = std::make_shared<Map>();
    Node old = integer(1);
    m->add("b", old);
    m->add("a", integer(2));
    m->add("ab", integer(3));
    // The key exists, so its value is exchanged and the count stays 3. The text goes by key order,
    // a, ab, b, and not by the order of the adds.
    m->add("b", text("new"));
    QCOMPARE(m->entries.size(), size_t(3));
    QCOMPARE(toString(m), std::string("{a:2, ab:3, b:\"new\"}"));
    // The replaced value keeps its link; moving it elsewhere later is harmless.
    QVERIFY(old->parent.lock() == Node(m));
    auto l = std::make_shared<List>();
    // The link of old still names m, though m now holds another value under b. Detaching old must
    // not take that new value away.
    l->add(old);
    QCOMPARE(toString(m), std::string("{a:2, ab:3, b:\"new\"}"));
    QVERIFY(old->parent.lock() == Node(l));
}

void TestCborTree::emptyChildren()
{
    auto l = std::make_shared<List>();
    auto m = std::make_shared<Map>();
    // Null is a legal child in both containers: it takes a slot or a key and prints as NULL.
    l->add(nullptr);
    m->add("k", nullptr);
    QCOMPARE(toString(l), std::string("[NULL]"));
    QCOMPARE(toString(m), std::string("{k:NULL}"));
    // True, because a null entry is there to match. On a node that has no children the same call
    // gives false, as removeChildOfStranger shows.
    QVERIFY(m->removeChild(nullptr));
    QVERIFY(l->removeChild(nullptr));
    QCOMPARE(toString(l) + toString(m), std::string("[]{}"));
}

void TestCborTree::removeChildOfStranger()
{
    auto l = std::make_shared<List>();
    auto m = std::make_shared<Map>();
    l->add(integer(1));
    m->add("a", integer(1));
    // Equal in value to both children but another object: children are matched by pointer, not by
    // content.
    Node stranger = integer(1);
    QVERIFY(!l->removeChild(stranger));
    QVERIFY(!m->removeChild(stranger));
    QVERIFY(!stranger->removeChild(l));
    QVERIFY(!bytes("00")->removeChild(nullptr));
    QCOMPARE(toString(l) + toString(m), std::string("[1]{a:1}"));
}

void TestCborTree::removeChildByOwnElement()
{
    // The reference handed in may be the very slot that is erased.
    auto l = std::make_shared<List>();
    l->add(integer(1));
    l->add(integer(2));
    // Holds the node beyond the erase, so that its link can still be read.
    Node first = l->children[0];
    // After the erase slot 0 holds node 2, so a link cleared through the slot would be the wrong
    // one.
    QVERIFY(l->removeChild(l->children[0]));
    QCOMPARE(toString(l), std::string("[2]"));
    QVERIFY(first->parent.expired());

    auto m = std::make_shared<Map>();
    m->add("a", integer(1));
    Node value = m->entries["a"];
    QVERIFY(m->removeChild(m->entries["a"]));
    QCOMPARE(toString(m), std::string("{}"));
    QVERIFY(value->parent.expired());

    // Appending an own element while the vector grows.
    auto g = std::make_shared<List>();
    // Where the vector doubles its capacity, four elements fill it exactly. The fifth add then
    // reallocates while its argument names a slot of the old storage.
    for (int i = 0; i < 4; ++i)
        g->add(integer(i));
    g->add(g->children[0]);
    QCOMPARE(toString(g), std::string("[0, 1, 2, 3, 0]"));
}

void TestCborTree::notSharedThrowsBadWeakPtr()
{
    // A weak pointer to an object can only be made when a shared_ptr owns it. The exception must
    // come before the child is stored, hence the checks for emptiness.
    List onStack;
    QVERIFY_EXCEPTION_THROWN(onStack.add(integer(1)), std::bad_weak_ptr);
    QVERIFY(onStack.children.empty());
    Map mapOnStack;
    QVERIFY_EXCEPTION_THROWN(mapOnStack.add("a", integer(1)), std::bad_weak_ptr);
    QVERIFY(mapOnStack.entries.empty());

    // The same holds for a scalar: setParent gives back the node as a shared pointer, which this
    // one cannot supply, and the link must stay unset.
    wrapper::TemplObj<wrapper::CBOR_NODE_INT, long> scalar(3);
    auto l = std::make_shared<List>();
    QVERIFY_EXCEPTION_THROWN(scalar.setParent(l), std::bad_weak_ptr);
    QVERIFY(scalar.parent.expired());

    Node owned = integer(4);
    QVERIFY(owned->setParent(l) == owned);
    QVERIFY(owned->parent.lock() == Node(l));
}

void TestCborTree::destructionClearsLinks()
{
    Node child = integer(1);
    {
        auto l = std::make_shared<List>();
        l->add(child);
    }
    QVERIFY(child->parent.expired());

    // A container built from another's children clears their links to the other one when it
    // dies, but leaves the children themselves alone.
    auto owner = std::make_shared<List>();
    owner->add(child);
    {
        auto copy = std::make_shared<List>(owner->children);
        QVERIFY(child->parent.lock() == Node(owner));
    }
    // The link is gone although owner lives and still holds the child: the end of a container
    // clears the links of its children whichever container they name.
    QVERIFY(child->parent.expired());
    QCOMPARE(owner->children.size(), size_t(1));

    std::weak_ptr<Obj> watch;
    {
        auto m = std::make_shared<Map>();
        Node v = integer(2);
        // A parent link that owned its target would form a cycle of references and keep both nodes
        // alive; watch would show it.
        watch = v;
        m->add("v", v);
    }
    QVERIFY(watch.expired());
}

void TestCborTree::toStringForms_data()
{
    QTest::addColumn<Node>("node");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty pointer") << Node() << "NULL";
    QTest::newRow("true") << boolean(true) << "1";
    QTest::newRow("false") << boolean(false) << "0";
    QTest::newRow("negative") << integer(-42) << "-42";
    // Needs a long of 64 bits, as on 64-bit Linux.
    QTest::newRow("int64 min") << integer(std::numeric_limits<long>::min()) << "-9223372036854775808";
    // Doubles print with six significant digits: 1234567 becomes 1.23457e+06, 5.0 loses its point,
    // and the exponent form begins below 0.0001.
    QTest::newRow("double") << real(3.14) << "3.14";
    QTest::newRow("double whole") << real(5.0) << "5";
    QTest::newRow("double six digits") << real(1234567.0) << "1.23457e+06";
    QTest::newRow("double small") << real(0.00001) << "1e-05";
    QTest::newRow("double 1e-4") << real(0.0001) << "0.0001";
    // Quotes inside a text are not escaped, so the output is for reading and cannot be parsed back
    // reliably.
    QTest::newRow("text unescaped") << text("a\"b") << "\"a\"b\"";
    QTest::newRow("bytes") << bytes("0aff") << "h'0aff'";
    QTest::newRow("no bytes") << bytes("") << "h''";
    QTest::newRow("list") << list({integer(1), text("ab"), Node()}) << "[1, \"ab\", NULL]";
    QTest::newRow("empty list") << list({}) << "[]";
    QTest::newRow("empty map") << map({}) << "{}";
    QTest::newRow("map") << map({{"b", Node()}, {"a", list({real(0.5)})}}) << "{a:[0.5], b:NULL}";
    QTest::newRow("base node") << std::make_shared<Obj>() << "UNKNOWN_TYPE(0)";
}

void TestCborTree::toStringForms()
{
    QFETCH(Node, node);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(toString(node)), expected);
}

QTEST_APPLESS_MAIN(TestCborTree)
#include "tst_cbortree.moc"
