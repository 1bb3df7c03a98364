#include <QtTest>

#include "channels/CalculationChannelManager.h"
#include "Util/Common/ValueUtils.h"
#include "channels/ChannelCalculation.h"
#include "channels/SensorDevice.h"
#include "CalcTestChannel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::vector<float>)

namespace {

CalcChannelMetaData makeRecord(const QString &formula, int formulaType, int period,
                               const QVector<QUuid> &inputIds = {})
{
    CalcChannelMetaData item;
    item.id = QUuid::createUuid();
    item.formula = formula;
    item.formulaType = formulaType;
    item.minSamplingPeriod = period;
    for (const QUuid &id : inputIds) {
        CalcInputChannel input;
        input.id = id;
        input.name = QStringLiteral("INA-%1").arg(item.inputs.size() + 1);
        // Counts -20000..20000 map to -100..100: the value is count / 200.
        input.rangeMin = -100.0;
        input.rangeMax = 100.0;
        item.inputs.append(input);
        item.inputAssigned.append(true);
    }
    return item;
}

// One decoded output frame of the engine.
struct Frame
{
    uint16_t sensorId = 0;
    uint16_t channelIndex = 0;
    uint64_t timestamp = 0;
    uint32_t period = 0;
    uint16_t dataType = 0;
    uint16_t byteCount = 0;
    int size = 0;
    std::vector<float> values;
};

template <typename T>
T readLE(const uint8_t *at)
{
    uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return static_cast<T>(v);
}

// Engine with fake input channels found by id and output frames collected.
struct Fixture
{
    CalculationChannelManager engine;
    QMap<QUuid, std::shared_ptr<CalcTestChannel>> channels;
    std::vector<Frame> frames;

    Fixture()
    {
        engine.setChannelLookup([this](const QUuid &id) -> AbstractChannel * {
            auto it = channels.find(id);
            return it == channels.end() ? nullptr : it.value()->channel();
        });
        engine.setSampleEntry([this](int size, const uint8_t *p) {
            Frame f;
            f.size = size;
            f.sensorId = readLE<uint16_t>(p);
            f.channelIndex = readLE<uint16_t>(p + 2);
            f.timestamp = readLE<uint64_t>(p + 4);
            f.period = readLE<uint32_t>(p + 12);
            f.dataType = readLE<uint16_t>(p + 16);
            f.byteCount = readLE<uint16_t>(p + 18);
            for (int i = 0; i < f.byteCount / 4; ++i) {
                float v;
                std::memcpy(&v, p + 20 + 4 * i, 4);
                f.values.push_back(v);
            }
            frames.push_back(f);
        });
    }

    QUuid addInput()
    {
        auto ch = std::make_shared<CalcTestChannel>();
        channels.insert(ch->id(), ch);
        return ch->id();
    }

    bool feed(const QUuid &id, uint64_t ts, uint32_t period, const std::vector<int16_t> &counts,
              uint8_t dataType = 0)
    {
        return engine.onInputSamples(ts, id, dataType, period, counts.data(), counts.size(),
                                     channels.value(id)->channel());
    }

    std::vector<float> allValues() const
    {
        std::vector<float> out;
        for (const Frame &f : frames)
            out.insert(out.end(), f.values.begin(), f.values.end());
        return out;
    }
};

double evaluate(CalculationChannelManager &engine, int c, double ch1, double ch2, double ch3)
{
    const double in[3] = {ch1, ch2, ch3};
    double out = 0;
    engine.evaluateFormula(c, in, 1, &out);
    return out;
}

// The same bits, or both NaN: a NaN's sign and payload are not part of a result (the compiler
// may swap the operands of + and *, which picks the other NaN of two).
template <typename T>
bool sameResult(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0 || (std::isnan(a) && std::isnan(b));
}

// Counts for three inputs: a spread over the range with what the formulas must survive mixed
// in: zeros together (0/0, x/0), no-value counts (NaN), counts past the range (an invalid
// point), the range's ends and values that overflow a float once multiplied.
std::vector<std::vector<int16_t>> edgeCounts(int points)
{
    static const int16_t special[][3] = {
        {0, 0, 0},           {4000, 0, 0},         {0, 4000, 200},     {32767, 200, 400},
        {200, -32768, 400},  {22000, 200, 400},    {200, 200, -22000}, {20000, -20000, 20000},
        {-20000, 20000, 0},  {21999, -21999, 1},   {1, 1, 1},          {-1, 3, -7},
    };
    std::vector<std::vector<int16_t>> counts(3);
    uint32_t seed = 12345;
    for (int p = 0; p < points; ++p) {
        const int16_t *row = special[p % 12];
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const bool useSpecial = p % 5 == 0;
            counts[size_t(k)].push_back(useSpecial ? row[k] : int16_t(int(seed >> 16) % 40001 - 20000));
        }
    }
    return counts;
}

// Feeds the three inputs in blocks of the given sizes and compares every output point with the
// per-point evaluation of the same values (an invalid point is NaN). Empty when
// all agree, else the first difference.
QString compareWithPointByPoint(Fixture &f, const QVector<QUuid> &ids, const std::vector<int> &blocks)
{
    int total = 0;
    for (int n : blocks)
        total += n;
    const std::vector<std::vector<int16_t>> counts = edgeCounts(total);
    uint64_t ts = f.engine.timeBase(0);
    int at = 0;
    for (int n : blocks) {
        for (int k = 0; k < 3; ++k) {
            const auto first = counts[size_t(k)].begin() + at;
            if (!f.feed(ids[k], ts, 1000, std::vector<int16_t>(first, first + n)))
                return QStringLiteral("block refused");
        }
        at += n;
        ts += uint64_t(n) * 1000;
    }
    const std::vector<float> values = f.allValues();
    if (values.size() != size_t(total))
        return QStringLiteral("%1 points, expected %2").arg(values.size()).arg(total);
    for (int p = 0; p < total; ++p) {
        double in[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            in[k] = util::rawCountToValue(counts[size_t(k)][size_t(p)], -100.0, 100.0);
            // Infinite or past the largest double makes the point invalid; NaN flows through.
            valid = valid && !(std::fabs(in[k]) >= std::numeric_limits<double>::max());
        }
        double point = 0;
        f.engine.evaluateFormula(0, in, 1, &point);
        const float expected = valid ? float(point) : std::numeric_limits<float>::quiet_NaN();
        if (!sameResult(expected, values[size_t(p)]))
            return QStringLiteral("point %1 (%2, %3, %4): %5, point by point %6")
                .arg(p).arg(in[0]).arg(in[1]).arg(in[2]).arg(double(values[size_t(p)]))
                .arg(double(expected));
    }
    return QString();
}

} // namespace

class tst_CalculationChannelManager : public QObject
{
    Q_OBJECT

private slots:
    void rewriting_data();
    void rewriting();
    void slotBinding_data();
    void slotBinding();
    void errorList();
    void errorListEscaped();
    void failedFormulaIsNotStale();
    void craftedFormulasRefused_data();
    void craftedFormulasRefused();
    void accessorsByName();
    void indexOutOfRange();

    void resampleDifferentPeriods();
    void fasterInputGivesEachPointItsValue_data();
    void fasterInputGivesEachPointItsValue();
    void overRangeMakesOnePointNaN();
    void pointsAcrossTheRingsEnd();
    void invalidPointAfterCleanRuns();
    void blockAndPointPathsAgree_data();
    void blockAndPointPathsAgree();
    void everyBlockChainAgrees();
    void volumeIntegrates60PerMinute();
    void alignment();
    void inputsArePairedByTheirTime_data();
    void inputsArePairedByTheirTime();
    void missingBlockLeavesInvalidPoints();
    void clockStartedAnewLaysTheGridAnew();
    void zeroPeriodRefused();
    void hugeRepeatStaysWithinRing();
    void removeAndErrorStopOutput();
    void restartKeepsCompiledFormula();
    void tripletBlocksUseAverages();
    void framesReachCalculatedChannel();
};

void tst_CalculationChannelManager::rewriting_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<bool>("compiles");
    QTest::newRow("root form") << "2 root(CH1)" << "root(CH1,2)" << true;
    QTest::newRow("nested root argument") << "3 root((CH1+CH2))" << "root((CH1+CH2),3)" << true;
    QTest::newRow("multiply") << "CH1 * 2.500000" << "CH1*2.500000" << true;
    QTest::newRow("power") << "(CH1*CH2)/600" << "(CH1*CH2)/600" << true;
    QTest::newRow("power two") << "((CH1-CH2)*CH3)/600" << "((CH1-CH2)*CH3)/600" << true;
    QTest::newRow("volume") << "int(CH1)" << "x" << true;
    QTest::newRow("word operator glued") << "CH1 and CH2" << "CH1andCH2" << false;
    QTest::newRow("int without bracket") << "int CH1" << "" << false;
    QTest::newRow("inner formula fails") << "int(CH1+)" << "x" << false;
    // The repeated CH1 moves the count on, so CH3 would fall past the third slot.
    QTest::newRow("name past the third slot") << "int(CH1)+CH1+CH2+CH3" << "x+CH1+CH2+CH3" << false;
    QTest::newRow("comparison") << "CH1 > 2" << "CH1>2" << true;
    QTest::newRow("functions") << "max(CH1, abs(CH2))" << "max(CH1,abs(CH2))" << true;
}

void tst_CalculationChannelManager::rewriting()
{
    QFETCH(QString, formula);
    QFETCH(QString, rewritten);
    QFETCH(bool, compiles);
    CalculationChannelManager engine;
    engine.addExpression(0, makeRecord(formula, 1, 1000));
    QCOMPARE(QString::fromStdString(engine.rewrittenFormula(0)), rewritten);
    QCOMPARE(engine.errorJson(0).empty(), compiles);
    QCOMPARE(engine.isChannelInErr(0), !compiles);
}

void tst_CalculationChannelManager::slotBinding_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected"); // CH1..CH3 slots hold 3, 5, 7
    QTest::newRow("root") << "2 root(CH1)" << std::sqrt(3.0);
    QTest::newRow("three inputs") << "((CH1-CH2)*CH3)/600" << (3.0 - 5.0) * 7.0 / 600.0;
    QTest::newRow("CH2 alone reads slot 0") << "CH2" << 3.0;
    QTest::newRow("int then CH2 reads slot 2") << "int(CH1)+CH1+CH2" << 0.0 + 3.0 + 7.0;
    QTest::newRow("x stays 0") << "CH1 * x" << 0.0;
    QTest::newRow("implicit multiplication") << "2CH1" << 6.0;
    QTest::newRow("conditional") << "if(CH1 > 4, 1, 2)" << 2.0;
}

void tst_CalculationChannelManager::slotBinding()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);
    CalculationChannelManager engine;
    engine.addExpression(1, makeRecord(formula, 1, 1000));
    QVERIFY2(engine.errorJson(1).empty(), engine.errorJson(1).c_str());
    QCOMPARE(evaluate(engine, 1, 3.0, 5.0, 7.0), expected);
}

void tst_CalculationChannelManager::errorList()
{
    CalculationChannelManager engine;
    engine.addExpression(0, makeRecord("CH1 and CH2", 0, 1000));
    const QByteArray json = QByteArray::fromStdString(engine.errorJson(0));
    QVERIFY(json.startsWith("[{\"position\":"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    QVERIFY(!doc.array().isEmpty());
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        QCOMPARE(o.keys(), (QStringList{"message", "position", "type"}));
        QVERIFY(o.value("position").isDouble());
        QVERIFY(!o.value("message").toString().isEmpty());
    }
    const QJsonObject first = doc.array().at(0).toObject();
    QCOMPARE(first.value("type").toString(), QString("Syntax Error"));
    QVERIFY(first.value("message").toString().contains("CH1andCH2"));
    QCOMPARE(first.value("position").toInt(), 0);
    // Keys in the order position, type, message, no spaces between the parts.
    QVERIFY(json.indexOf("\"position\"") < json.indexOf("\"type\""));
    QVERIFY(json.indexOf("\"type\"") < json.indexOf("\"message\""));
    QVERIFY(json.contains("\",\"message\":\""));

    // Emptied by the next addExpression.
    engine.addExpression(0, makeRecord("CH1+CH2", 1, 1000));
    QVERIFY(engine.errorJson(0).empty());
    // An empty formula is not compiled: no error list, NaN values, not refused.
    engine.addExpression(0, makeRecord(QString(), 6, 1000));
    QVERIFY(engine.errorJson(0).empty());
    QVERIFY(std::isnan(evaluate(engine, 0, 1, 2, 3)));
    QVERIFY(!engine.isChannelInErr(0));
}

void tst_CalculationChannelManager::errorListEscaped()
{
    CalculationChannelManager engine;
    // A lexer error whose diagnostic quotes the offending text.
    engine.addExpression(0, makeRecord("CH1 + \"\\\n", 1, 1000));
    const QByteArray json = QByteArray::fromStdString(engine.errorJson(0));
    QVERIFY(json.contains("\\\"")); // the diagnostic quotes the '"' it refused
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, json.constData());
    QVERIFY(doc.isArray());
}

void tst_CalculationChannelManager::failedFormulaIsNotStale()
{
    Fixture f;
    const QUuid in = f.addInput();
    CalculationChannelManager &engine = f.engine;
    QSignalSpy refused(&engine, &CalculationChannelManager::calculationChannelRefused);
    engine.addExpression(0, makeRecord("CH1*2", 1, 1000, {in}));
    QCOMPARE(evaluate(engine, 0, 3, 0, 0), 6.0);
    QCOMPARE(refused.count(), 0);

    // Inner part compiles, outer does not: neither the inner body nor the old body remains.
    CalcChannelMetaData bad = makeRecord("int(CH1) +* 2", 4, 1000, {in});
    engine.removeChannel(0);
    engine.addExpression(0, bad);
    QVERIFY(!engine.errorJson(0).empty());
    QVERIFY(std::isnan(evaluate(engine, 0, 3, 0, 0)));
    QVERIFY(engine.isChannelInErr(0));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).value<QUuid>(), bad.id);

    // Refusal survives a restart of the time grid; a good formula clears it.
    engine.resetTime();
    QVERIFY(engine.isChannelInErr(0));
    QVERIFY(f.feed(in, engine.timeBase(0), 1000, {200}));
    QVERIFY(f.frames.empty());
    engine.removeChannel(0);
    engine.addExpression(0, makeRecord("CH1+1", 1, 1000, {in}));
    QVERIFY(!engine.isChannelInErr(0));
    QCOMPARE(evaluate(engine, 0, 3, 0, 0), 4.0);
}

void tst_CalculationChannelManager::craftedFormulasRefused_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("for loop") << "for (var i := 0; i < 1000000000; i += 1) { CH1 }";
    QTest::newRow("while") << "while (true) { CH1 }";
    QTest::newRow("while glued from tokens") << "wh ile(1 > 0){CH1}";
    QTest::newRow("repeat") << "repeat CH1 until (false)";
    QTest::newRow("assignment") << "CH1 := 3";
    QTest::newRow("add assignment") << "CH1 += 3";
    QTest::newRow("var") << "var y := 2; y";
    QTest::newRow("vector") << "var v[100000000]; v[0]";
    QTest::newRow("const") << "const var y := 2; y";
    QTest::newRow("swap function") << "swap(CH1, CH2)";
    QTest::newRow("swap operator") << "CH1 <=> CH2";
    QTest::newRow("return") << "return [CH1]";
    QTest::newRow("string") << "'abc' + CH1";
    QTest::newRow("int without argument") << "int()*2";
    QTest::newRow("deep int nesting") << "int(int(int(int(int(int(CH1))))))";
    QTest::newRow("too long") << QString("CH1+").repeated(400) + "CH1";
}

void tst_CalculationChannelManager::craftedFormulasRefused()
{
    QFETCH(QString, formula);
    CalculationChannelManager engine;
    engine.addExpression(0, makeRecord(formula, 1, 1000));
    QVERIFY(!engine.errorJson(0).empty());
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(engine.errorJson(0))).isArray());
    QVERIFY(engine.isChannelInErr(0));
    QVERIFY(std::isnan(evaluate(engine, 0, 1, 2, 3)));
}

void tst_CalculationChannelManager::accessorsByName()
{
    CalculationChannelManager engine;
    CalcChannelMetaData item = makeRecord("CH1 * 2.500000", 5, 1000,
                                          {QUuid::createUuid(), QUuid::createUuid()});
    item.inputAssigned[1] = false;
    item.multiplicityFactor = 2.5;
    engine.addExpression(0, item);
    QCOMPARE(engine.formulaTypeByName("CALC-1"), 5);
    QCOMPARE(engine.factorByName("CALC-1"), 2.5);
    QVector<QString> names;
    engine.inputItemsByName("CALC-1", names);
    QCOMPARE(names, (QVector<QString>{"INA-1", "INA-2"}));
    // CALC-2 never configured: factor unset gives 1.0.
    CalcChannelMetaData second = makeRecord("CH1", 1, 1000);
    second.multiplicityFactor = std::numeric_limits<double>::quiet_NaN();
    engine.addExpression(1, second);
    QCOMPARE(engine.factorByName("CALC-2"), 1.0);
    QCOMPARE(engine.channelUuidText(0), QUuid().toString());
}

void tst_CalculationChannelManager::indexOutOfRange()
{
    CalculationChannelManager engine;
    engine.addExpression(2, makeRecord("CH1", 1, 1000));
    engine.addExpression(-1, makeRecord("CH1", 1, 1000));
    engine.removeChannel(5);
    engine.restartChannel(-3, makeRecord("CH1", 1, 1000));
    QVERIFY(engine.rewrittenFormula(0).empty());
    QVERIFY(engine.rewrittenFormula(1).empty());
}

// Inputs at 1 ms and 10 ms, output every 1 ms: the slow input is held for ten grid points and
// the output reaches only as far as both rings are filled.
void tst_CalculationChannelManager::resampleDifferentPeriods()
{
    Fixture f;
    const QUuid fast = f.addInput();
    const QUuid slow = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1+CH2", 1, 1000, {fast, slow}));
    const uint64_t t0 = f.engine.timeBase(0);

    // Fast: 20 values 1..20 (count 200 = 1.0); aligned exactly at the time base.
    std::vector<int16_t> fastCounts;
    for (int i = 1; i <= 20; ++i)
        fastCounts.push_back(static_cast<int16_t>(200 * i));
    QVERIFY(f.feed(fast, t0, 1000, fastCounts));
    QVERIFY(f.frames.empty()); // slow ring still empty

    // Slow: one value 100 (count 20000), worth ten grid points.
    QVERIFY(f.feed(slow, t0, 10000, {20000}));
    QCOMPARE(f.frames.size(), std::size_t(1));
    const Frame &frame = f.frames[0];
    QCOMPARE(frame.sensorId, uint16_t(512));
    QCOMPARE(frame.channelIndex, uint16_t(0));
    QCOMPARE(frame.dataType, uint16_t(6));
    QCOMPARE(frame.period, uint32_t(1000));
    QCOMPARE(frame.timestamp, t0);
    QCOMPARE(frame.values.size(), std::size_t(10));
    QCOMPARE(int(frame.byteCount), 40);
    QCOMPARE(frame.size, 20 + 40);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(frame.values[i], float(100.0 + (i + 1)));

    // The next slow value completes the next ten points, stamped 10 ms later.
    QVERIFY(f.feed(slow, t0 + 10000, 10000, {-20000}));
    QCOMPARE(f.frames.size(), std::size_t(2));
    QCOMPARE(f.frames[1].timestamp, t0 + 10000);
    QCOMPARE(f.frames[1].values.size(), std::size_t(10));
    QCOMPARE(f.frames[1].values[0], float(-100.0 + 11));
    QCOMPARE(f.engine.timeBase(0), t0 + 20000);
}

// An input faster than the output gives each grid point the value measured at its time.
void tst_CalculationChannelManager::fasterInputGivesEachPointItsValue_data()
{
    QTest::addColumn<uint>("inputPeriod");
    QTest::addColumn<std::vector<float>>("expected");
    QTest::newRow("100 us") << 100u << std::vector<float>{0.0f, 10.0f, 20.0f, 30.0f};
    QTest::newRow("250 us") << 250u
                            << std::vector<float>{0.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f,
                                                  28.0f, 32.0f, 36.0f};
}

void tst_CalculationChannelManager::fasterInputGivesEachPointItsValue()
{
    QFETCH(uint, inputPeriod);
    QFETCH(std::vector<float>, expected);
    Fixture f;
    const QUuid in = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1", 1, 1000, {in}));
    std::vector<int16_t> counts;
    for (int i = 0; i < 40; ++i)
        counts.push_back(static_cast<int16_t>(200 * i));
    const uint64_t t0 = f.engine.timeBase(0);
    // Fed in two blocks whose split does not fall on a grid point.
    const int split = 13;
    QVERIFY(f.feed(in, t0, inputPeriod, std::vector<int16_t>(counts.begin(), counts.begin() + split)));
    QVERIFY(f.feed(in, t0 + split * inputPeriod, inputPeriod,
                   std::vector<int16_t>(counts.begin() + split, counts.end())));
    QCOMPARE(f.allValues(), expected);
    QCOMPARE(f.frames.at(0).timestamp, t0);
}

void tst_CalculationChannelManager::overRangeMakesOnePointNaN()
{
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(1, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    const uint64_t t0 = f.engine.timeBase(1);
    QVERIFY(f.feed(a, t0, 1000, {2000, 22000, 4000, -22000, 32767}));
    QVERIFY(f.feed(b, t0, 1000, {200, 200, 200, 200, 200}));
    const std::vector<float> v = f.allValues();
    QCOMPARE(v.size(), std::size_t(5));
    QCOMPARE(f.frames[0].sensorId, uint16_t(513));
    QCOMPARE(v[0], 9.0f);
    QVERIFY(std::isnan(v[1]));
    QCOMPARE(v[2], 19.0f);
    QVERIFY(std::isnan(v[3]));
    QVERIFY(std::isnan(v[4])); // no value: NaN flows through the formula
}

// Blocks whose points run over the end of the rings: each point reads its own inputs.
void tst_CalculationChannelManager::pointsAcrossTheRingsEnd()
{
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    uint64_t ts = f.engine.timeBase(0);
    constexpr int kBlock = 3000; // the fourth block crosses the end of the rings
    std::vector<float> expected;
    for (int block = 0; block < 4; ++block, ts += uint64_t(kBlock) * 1000) {
        std::vector<int16_t> ca, cb;
        for (int k = 0; k < kBlock; ++k) {
            const int n = block * kBlock + k;
            ca.push_back(int16_t(n % 4000 * 5 - 10000));
            cb.push_back(int16_t(n % 333 * 7));
            expected.push_back(float(util::rawCountToValue(ca.back(), -100, 100)
                                     - util::rawCountToValue(cb.back(), -100, 100)));
        }
        QVERIFY(f.feed(a, ts, 1000, ca));
        QVERIFY(f.feed(b, ts, 1000, cb));
    }
    QVERIFY(4 * kBlock > CalculationChannelManager::RingCapacity);
    QCOMPARE(f.allValues(), expected);
}

// The block path tests an input for invalid values only where it may hold one: after runs of
// clean blocks that filled the rings, an over-range count still makes exactly its point NaN.
void tst_CalculationChannelManager::invalidPointAfterCleanRuns()
{
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    QVERIFY(f.engine.evaluatesInBlocks(0));
    uint64_t ts = f.engine.timeBase(0);
    const std::vector<int16_t> clean(4000, 400);
    for (int block = 0; block < 4; ++block, ts += 4000 * 1000) {
        QVERIFY(f.feed(a, ts, 1000, clean));
        QVERIFY(f.feed(b, ts, 1000, clean));
    }
    std::vector<int16_t> ca(20, 600), cb(20, 200);
    ca[7] = 22000;
    cb[9] = -22000;
    cb[15] = 32767; // no value: NaN flows through
    f.frames.clear();
    QVERIFY(f.feed(a, ts, 1000, ca));
    QVERIFY(f.feed(b, ts, 1000, cb));
    std::vector<float> v = f.allValues();
    QCOMPARE(v.size(), std::size_t(20));
    for (int p = 0; p < 20; ++p)
        QVERIFY2((p == 7 || p == 9 || p == 15) == std::isnan(v[size_t(p)]),
                 qPrintable(QString::number(p)));
    QCOMPARE(v[0], 2.0f);
}

// Formulas of plain arithmetic are evaluated a stretch of points at a time, all others point by
// point; both give the same floats, bit for bit, over blocks of one point, blocks across the
// rings' end, zeros, NaN and out-of-range inputs.
void tst_CalculationChannelManager::blockAndPointPathsAgree_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("formulaType");
    QTest::addColumn<bool>("inBlocks");
    QTest::newRow("subtraction") << "CH1-CH2" << 0 << true;
    QTest::newRow("addition") << "CH1+CH2" << 1 << true;
    QTest::newRow("power") << "(CH1*CH2)/600" << 2 << true;
    QTest::newRow("power two") << "((CH1-CH2)*CH3)/600" << 3 << true;
    QTest::newRow("multiply") << "CH1 * 2.500000" << 5 << true;
    QTest::newRow("division by zero") << "CH1/CH2" << 1 << true;
    QTest::newRow("chain without brackets") << "CH1*CH2-CH3/600" << 1 << false;
    QTest::newRow("left chain without brackets") << "CH1*CH2-CH3" << 1 << true;
    QTest::newRow("number inside the chain") << "(CH1*CH2)/600+CH3" << 1 << true;
    QTest::newRow("two numbers") << "(CH1*2.5)*600" << 1 << false;
    QTest::newRow("inputs in another order") << "(CH3-CH1)*CH2" << 1 << true;
    QTest::newRow("negative factor") << "CH1 * -2.5" << 5 << false;
    QTest::newRow("factor one") << "CH1 * 1.000000" << 5 << false;
    QTest::newRow("factor zero") << "CH1 * 0.000000" << 5 << false;
    QTest::newRow("division after division") << "(CH1/CH2)/600" << 1 << false;
    QTest::newRow("subtraction after subtraction") << "(CH1-CH2)-CH3" << 0 << false;
    QTest::newRow("not a left chain") << "CH1+CH2*CH3" << 1 << false;
    QTest::newRow("number first") << "600/CH1" << 1 << false;
    QTest::newRow("volume type") << "CH1-CH2" << 4 << false;
    QTest::newRow("multiply with x") << "CH1 * x" << 5 << false;
    QTest::newRow("root") << "2 root(CH1)" << 1 << false;
    QTest::newRow("functions") << "max(CH1, abs(CH2))" << 1 << false;
    QTest::newRow("conditional") << "if(CH1 > 4, CH2, CH3)" << 1 << false;
    QTest::newRow("comparison") << "CH1 > CH2" << 1 << false;
    QTest::newRow("power operator") << "CH1^2" << 1 << false;
    QTest::newRow("constant") << "CH1*pi" << 1 << false;
    QTest::newRow("one input") << "CH2" << 1 << false;
}

void tst_CalculationChannelManager::blockAndPointPathsAgree()
{
    QFETCH(QString, formula);
    QFETCH(int, formulaType);
    QFETCH(bool, inBlocks);
    Fixture f;
    const QVector<QUuid> ids{f.addInput(), f.addInput(), f.addInput()};
    f.engine.addExpression(0, makeRecord(formula, formulaType, 1000, ids));
    QVERIFY2(f.engine.errorJson(0).empty(), f.engine.errorJson(0).c_str());
    QCOMPARE(f.engine.evaluatesInBlocks(0), inBlocks);
    // 1 + 4000 + 5000 + 1500: the fourth block runs across the rings' end; then single points.
    const QString difference = compareWithPointByPoint(f, ids, {1, 4000, 5000, 1500, 1, 1});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // A formula reading an input that is not assigned reads its bound value point by point.
    CalcChannelMetaData partial = makeRecord(formula, formulaType, 1000, ids);
    partial.inputAssigned[2] = false;
    f.engine.removeChannel(0);
    f.engine.addExpression(0, partial);
    QCOMPARE(f.engine.evaluatesInBlocks(0), inBlocks && !formula.contains("CH3"));
}

// Every left chain of + - * / over up to four operands, with repeated inputs and a number in
// any place but the first: where the engine has a block form for it, the block form gives the per-point doubles
// bit for bit over every combination of awkward values (ExprTk rewrites some of these patterns
// when it compiles them for single points, and such a difference rarely survives the float).
void tst_CalculationChannelManager::everyBlockChainAgrees()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0,   -0.0,    1.0,     -1.0,   0.005,  100.0,  -100.0,
                              1e-300, 1e300,  -1e300,  1.7976931348623157e308, inf, -inf,
                              std::nan(""), 3.3e-5, 123456.789, 1.0 / 3.0};
    std::vector<double> inputs;
    for (double a : special)
        for (double b : special)
            for (double c : special)
                inputs.insert(inputs.end(), {a, b, c});
    uint32_t seed = 7;
    for (int i = 0; i < 3 * 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double mantissa = double(seed >> 8) / double(1u << 24) - 0.5;
        inputs.push_back(std::ldexp(mantissa, int(seed % 41) - 20));
    }
    const int points = int(inputs.size() / 3);
    std::vector<double> perPoint(inputs.size() / 3), inBlocks(inputs.size() / 3);

    const QStringList operations{"+", "-", "*", "/"};
    // Operands after the first CH1: the second and third of longer chains, and the last one;
    // at most one number per formula.
    const QStringList second{"CH2", "CH1", "600", "0.5", "1e300"};
    const QStringList third{"CH3", "600", "0.5", "1e300"};
    const QStringList last{"CH2", "CH3", "CH1", "600", "2.5", "2", "0.5", "0.001", "1e300", "1e-300"};
    std::vector<QStringList> chains, prefixes{{}};
    for (const QStringList *middle : {&second, &third, static_cast<const QStringList *>(nullptr)}) {
        for (const QStringList &prefix : prefixes) {
            for (const QString &operand : last)
                chains.push_back(prefix + QStringList{operand});
        }
        if (!middle)
            break;
        std::vector<QStringList> longer;
        for (const QStringList &prefix : prefixes) {
            for (const QString &operand : *middle)
                longer.push_back(prefix + QStringList{operand});
        }
        prefixes = longer;
    }
    QStringList differing;
    int blockForms = 0;
    for (const QStringList &chain : chains) {
        if (chain.filter(QRegularExpression("^[0-9]")).size() > 1)
            continue;
        int combinations = 1;
        for (int i = 0; i < chain.size(); ++i)
            combinations *= operations.size();
        for (int ops = 0; ops < combinations; ++ops) {
            QString formula = "CH1";
            int code = ops;
            for (int i = 0; i < chain.size(); ++i, code /= operations.size())
                formula = (i > 0 ? "(" + formula + ")" : formula)
                          + operations[code % operations.size()] + chain[i];
            CalculationChannelManager engine;
            engine.addExpression(0, makeRecord(formula, 1, 1000));
            QVERIFY2(engine.errorJson(0).empty(), qPrintable(formula));
            if (!engine.evaluateFormulaInBlocks(0, inputs.data(), points, inBlocks.data()))
                continue;
            ++blockForms;
            engine.evaluateFormula(0, inputs.data(), points, perPoint.data());
            for (int p = 0; p < points; ++p) {
                if (!sameResult(perPoint[size_t(p)], inBlocks[size_t(p)])) {
                    differing << QStringLiteral("%1 at (%2, %3, %4)")
                                     .arg(formula).arg(inputs[size_t(3 * p)])
                                     .arg(inputs[size_t(3 * p + 1)])
                                     .arg(inputs[size_t(3 * p + 2)]);
                    break;
                }
            }
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
    QVERIFY(blockForms > 0);
}

void tst_CalculationChannelManager::volumeIntegrates60PerMinute()
{
    Fixture f;
    const QUuid flow = f.addInput();
    f.engine.addExpression(0, makeRecord("int(CH1)", 4, 1000, {flow}));
    QVERIFY(!f.engine.evaluatesInBlocks(0)); // the integral runs point by point
    const uint64_t t0 = f.engine.timeBase(0);
    // Constant 60 (count 12000) for one minute: 60 blocks of 1000 values at 1 ms.
    const std::vector<int16_t> block(1000, 12000);
    for (int b = 0; b < 60; ++b)
        QVERIFY(f.feed(flow, t0 + uint64_t(b) * 1000000, 1000, block));
    const std::vector<float> v = f.allValues();
    QCOMPARE(v.size(), std::size_t(60000));
    QVERIFY(std::abs(v[0] - 0.001f) < 1e-6f);
    QVERIFY(std::abs(v[29999] - 30.0f) < 1e-3f);
    QVERIFY(std::abs(v.back() - 60.0f) < 1e-3f);

    // resetTime restarts the integral.
    f.frames.clear();
    f.engine.resetTime();
    QVERIFY(f.feed(flow, f.engine.timeBase(0), 1000, {12000}));
    QVERIFY(std::abs(f.allValues().at(0) - 0.001f) < 1e-6f);
}

void tst_CalculationChannelManager::alignment()
{
    Fixture f;
    const QUuid in = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1", 1, 1000, {in}));
    const uint64_t t0 = f.engine.timeBase(0);

    // Entirely before the time base: nothing, the call ends early.
    QVERIFY(!f.feed(in, t0 - 5000, 1000, {200, 400, 600}));
    QVERIFY(f.frames.empty());

    // Starts 2.5 periods before the time base: used from the first value at or after it, the
    // grid laid on that value's time.
    QVERIFY(f.feed(in, t0 - 2500, 1000, {200, 400, 600, 800, 1000}));
    QCOMPARE(f.allValues(), (std::vector<float>{4.0f, 5.0f}));
    QCOMPARE(f.frames[0].timestamp, t0 + 500);

    // After resetTime a block starting after the time base moves it to the block's first value.
    f.frames.clear();
    f.engine.resetTime();
    const uint64_t t1 = f.engine.timeBase(0);
    QVERIFY(f.feed(in, t1 + 123456789, 1000, {200}));
    QCOMPARE(f.frames.size(), std::size_t(1));
    QCOMPARE(f.frames[0].timestamp, t1 + 123456789);
}

// Two inputs whose samples carry their own time (the count is the sample's time in ms since a
// base) through CALC-1 = CH1 - CH2 and CALC-2 = CH1 + CH2: every calculated point must be made
// of the values measured at its stamped time, whichever input starts first or is fed first,
// whatever the blocks' lengths, and from the later input's first value to the end of the
// shorter one without a hole.
void tst_CalculationChannelManager::inputsArePairedByTheirTime_data()
{
    QTest::addColumn<int>("startA"); // first sample's time, us after the time base
    QTest::addColumn<int>("startB");
    QTest::addColumn<int>("blockA"); // values per block
    QTest::addColumn<int>("blockB");
    QTest::addColumn<int>("periodB");
    QTest::addColumn<int>("lagB"); // B's blocks reach the engine this much later, us
    QTest::newRow("same start, same blocks") << 0 << 0 << 10 << 10 << 1000 << 0;
    QTest::newRow("second input starts 7 ms later") << 0 << 7000 << 10 << 10 << 1000 << 0;
    QTest::newRow("first fed input starts 7 ms later") << 7000 << 0 << 10 << 10 << 1000 << 30000;
    QTest::newRow("blocks of 7 and 13, 3 ms apart") << 0 << 3000 << 7 << 13 << 1000 << 0;
    QTest::newRow("blocks of 13 and 7, fed 50 ms late") << 3000 << 0 << 13 << 7 << 1000 << 50000;
    QTest::newRow("both before the time base") << -4500 << -2500 << 10 << 10 << 1000 << 0;
    QTest::newRow("one before, one after the base") << 3500 << -2500 << 10 << 10 << 1000 << 20000;
    QTest::newRow("sampled 0.3 ms apart") << 0 << 2300 << 10 << 10 << 1000 << 0;
    QTest::newRow("sampled 0.3 ms apart, later fed first") << 2300 << 0 << 10 << 10 << 1000 << 40000;
    QTest::newRow("second at 10 ms, 5 ms later") << 0 << 5000 << 10 << 2 << 10000 << 0;
    QTest::newRow("second at 10 ms, fed first") << 1000 << 0 << 10 << 1 << 10000 << -15000;
}

void tst_CalculationChannelManager::inputsArePairedByTheirTime()
{
    QFETCH(int, startA);
    QFETCH(int, startB);
    QFETCH(int, blockA);
    QFETCH(int, blockB);
    QFETCH(int, periodB);
    QFETCH(int, lagB);
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    f.engine.addExpression(1, makeRecord("CH1+CH2", 0, 1000, {a, b}));
    const int64_t bases[2] = {int64_t(f.engine.timeBase(0)), int64_t(f.engine.timeBase(1))};
    const int64_t t0 = std::max(bases[0], bases[1]);
    const int64_t base = t0 - 10000;

    struct Stream
    {
        QUuid id;
        int64_t first; // time of the first sample
        int64_t period;
        int block;
        int64_t lag;
        int64_t samples() const { return (400000 + period - 1) / period; }
        int64_t timeOf(int64_t n) const { return first + n * period; }
    };
    const Stream streams[2] = {{a, t0 + startA, 1000, blockA, 0},
                               {b, t0 + startB, periodB, blockB, lagB}};
    const auto count = [&](int64_t measured) { return int16_t((measured - base) / 1000); };

    // The blocks of both, in the order they reach the engine.
    struct Delivery
    {
        int64_t at;
        int stream;
        int64_t n0;
        int64_t n;
    };
    std::vector<Delivery> deliveries;
    for (int s = 0; s < 2; ++s) {
        const Stream &st = streams[s];
        for (int64_t n0 = 0; n0 < st.samples(); n0 += st.block) {
            const int64_t n = std::min<int64_t>(st.block, st.samples() - n0);
            deliveries.push_back({st.timeOf(n0 + n) + st.lag, s, n0, n});
        }
    }
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery &x, const Delivery &y) { return x.at < y.at; });
    for (const Delivery &dl : deliveries) {
        const Stream &st = streams[dl.stream];
        std::vector<int16_t> counts;
        for (int64_t i = 0; i < dl.n; ++i)
            counts.push_back(count(st.timeOf(dl.n0 + i)));
        f.feed(st.id, uint64_t(st.timeOf(dl.n0)), uint32_t(st.period), counts);
    }

    // The sample of a stream taken for a point at time t: the one measured nearest to t, of a
    // slower stream the latest measured at or before t.
    const auto used = [&](const Stream &st, int64_t t, int64_t &measured) {
        const int64_t from = t - st.first;
        const int64_t n = st.period == 1000 ? (from + (from >= 0 ? 500 : -500)) / st.period
                                            : (from >= 0 ? from / st.period : -1);
        measured = st.timeOf(n);
        return n >= 0 && n < st.samples();
    };
    const int64_t firstBoth = std::max(streams[0].first, streams[1].first);
    const int64_t lastBoth = std::min(streams[0].timeOf(streams[0].samples() - 1),
                                      streams[1].timeOf(streams[1].samples() - 1));
    for (int c = 0; c < 2; ++c) {
        int64_t next = -1;
        int points = 0;
        for (const Frame &frame : f.frames) {
            if (frame.sensorId != 512 + c)
                continue;
            QVERIFY2(next < 0 || int64_t(frame.timestamp) == next,
                     qPrintable(QStringLiteral("CALC-%1: a frame at %2 after the points up to %3")
                                    .arg(c + 1).arg(int64_t(frame.timestamp) - t0).arg(next - t0)));
            for (size_t i = 0; i < frame.values.size(); ++i) {
                const int64_t t = int64_t(frame.timestamp) + int64_t(i) * 1000;
                int64_t ta = 0, tb = 0;
                QVERIFY2(used(streams[0], t, ta) && used(streams[1], t, tb),
                         qPrintable(QStringLiteral("CALC-%1: a point at %2 us, where an input has no value")
                                        .arg(c + 1).arg(t - t0)));
                const double va = util::rawCountToValue(count(ta), -100.0, 100.0);
                const double vb = util::rawCountToValue(count(tb), -100.0, 100.0);
                const float expected = float(c == 0 ? va - vb : va + vb);
                QVERIFY2(frame.values[i] == expected,
                         qPrintable(QStringLiteral("CALC-%1 at %2 us: %3, the inputs measured then give %4")
                                        .arg(c + 1).arg(t - t0).arg(double(frame.values[i]))
                                        .arg(double(expected))));
                ++points;
            }
            next = int64_t(frame.timestamp) + int64_t(frame.values.size()) * 1000;
        }
        QVERIFY2(points > 0, "no calculated point");
        // From the later input's first value (at or after the time base) up to the end of the
        // shorter one.
        const int64_t firstPoint = next - int64_t(points) * 1000;
        const int64_t from = std::max(firstBoth, bases[c]);
        QVERIFY2(firstPoint - from < 1000 && firstPoint - from > -500,
                 qPrintable(QStringLiteral("CALC-%1 starts %2 us after the later input")
                                .arg(c + 1).arg(firstPoint - from)));
        QVERIFY2(next - 1000 >= lastBoth - 1000,
                 qPrintable(QStringLiteral("CALC-%1 ends %2 us before the shorter input")
                                .arg(c + 1).arg(lastBoth - (next - 1000))));
    }
}

// A block an input did not deliver: its points are invalid (NaN), the ones after it are paired
// as before.
void tst_CalculationChannelManager::missingBlockLeavesInvalidPoints()
{
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    const uint64_t t0 = f.engine.timeBase(0);
    // Both inputs carry the sample's number: the difference is 0 where they are paired.
    const auto block = [](int from) {
        std::vector<int16_t> counts;
        for (int i = 0; i < 10; ++i)
            counts.push_back(int16_t(200 * (from + i)));
        return counts;
    };
    for (int n = 0; n < 50; n += 10) {
        QVERIFY(f.feed(a, t0 + uint64_t(n) * 1000, 1000, block(n)));
        if (n != 20)
            QVERIFY(f.feed(b, t0 + uint64_t(n) * 1000, 1000, block(n)));
    }
    const std::vector<float> v = f.allValues();
    QCOMPARE(v.size(), std::size_t(50));
    for (int p = 0; p < 50; ++p) {
        if (p >= 20 && p < 30)
            QVERIFY2(std::isnan(v[size_t(p)]), qPrintable(QString::number(p)));
        else
            QVERIFY2(v[size_t(p)] == 0.0f, qPrintable(QStringLiteral("%1: %2").arg(p).arg(double(v[size_t(p)]))));
    }
    QCOMPARE(f.frames.front().timestamp, t0);
}

void tst_CalculationChannelManager::zeroPeriodRefused()
{
    for (int period : {0, -1000}) {
        Fixture f;
        const QUuid in = f.addInput();
        QSignalSpy refused(&f.engine, &CalculationChannelManager::calculationChannelRefused);
        const CalcChannelMetaData item = makeRecord("CH1", 1, period, {in});
        f.engine.addExpression(0, item);
        QVERIFY(f.engine.isChannelInErr(0));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).value<QUuid>(), item.id);
        const uint64_t t0 = f.engine.timeBase(0);
        // Blocks after the time base would otherwise step the grid forward by the period.
        QVERIFY(f.feed(in, t0 + 1000000, 1000, {200, 400}));
        f.engine.resetTime();
        QVERIFY(f.engine.isChannelInErr(0));
        QVERIFY(f.feed(in, f.engine.timeBase(0) + 1000000, 1000, {200, 400}));
        QVERIFY(f.frames.empty());

        // A restart with a valid period lifts it.
        CalcChannelMetaData fixed = item;
        fixed.minSamplingPeriod = 1000;
        f.engine.restartChannel(0, fixed);
        QVERIFY(!f.engine.isChannelInErr(0));
        QVERIFY(f.feed(in, f.engine.timeBase(0), 1000, {200, 400}));
        QCOMPARE(f.allValues(), (std::vector<float>{1.0f, 2.0f}));
    }
}

// The co-processor's clock started anew (its blocks a minute earlier than the last ones)
// without a reset of the time base: the grid is laid anew on the new blocks, and the points go
// on, paired and stamped with the new times, instead of waiting a minute for the old grid.
void tst_CalculationChannelManager::clockStartedAnewLaysTheGridAnew()
{
    Fixture f;
    const QUuid a = f.addInput();
    const QUuid b = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1-CH2", 0, 1000, {a, b}));
    const uint64_t t0 = f.engine.timeBase(0);
    const std::vector<int16_t> counts{200, 400, 600, 800, 1000};
    QVERIFY(f.feed(a, t0, 1000, counts));
    QVERIFY(f.feed(b, t0, 1000, counts));
    QCOMPARE(f.allValues().size(), std::size_t(5));
    f.frames.clear();
    const uint64_t t1 = t0 - 60000000 + 300;
    QVERIFY(f.feed(b, t1, 1000, counts));
    QVERIFY(f.feed(a, t1 + 2000, 1000, counts));
    QCOMPARE(f.frames.size(), std::size_t(1));
    QCOMPARE(f.frames[0].timestamp, t1 + 2000);
    // a's first three values beside b's last three.
    QCOMPARE(f.allValues(), (std::vector<float>{-2.0f, -2.0f, -2.0f}));
}

// An input far slower than the output (about 71 minutes against 1 us) stands for some 4.3e9
// points per value: the ring keeps the newest it can hold of them, and the output goes on where
// the faster input meets them. Written out one point at a time, this block of 1000 values would
// keep the GUI thread busy for hours.
void tst_CalculationChannelManager::hugeRepeatStaysWithinRing()
{
    Fixture f;
    const QUuid slow = f.addInput();
    const QUuid fast = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1+CH2", 1, 1, {slow, fast}));
    const uint64_t t0 = f.engine.timeBase(0);
    const uint32_t longest = 4294960000u;
    std::vector<int16_t> slowCounts(1000, 2000);
    slowCounts.back() = 4000;
    QVERIFY(f.feed(slow, t0, longest, slowCounts));
    // Long before the slow input's newest points: nothing to pair.
    QVERIFY(!f.feed(fast, t0, 1, {200, 200, 200}));
    QVERIFY(f.frames.empty());
    // The last three microseconds the slow value stands for.
    const uint64_t last = t0 + 1000ull * longest - 3;
    QVERIFY(f.feed(fast, last, 1, {200, 400, 600}));
    QCOMPARE(f.allValues(), (std::vector<float>{21.0f, 22.0f, 23.0f}));
    QCOMPARE(f.frames.at(0).timestamp, last);
}

void tst_CalculationChannelManager::removeAndErrorStopOutput()
{
    Fixture f;
    const QUuid shared = f.addInput();
    const QUuid own = f.addInput();
    CalcChannelMetaData first = makeRecord("CH1", 1, 1000, {shared});
    CalcChannelMetaData second = makeRecord("CH1+CH2", 1, 1000, {shared, own});
    f.engine.addExpression(0, first);
    f.engine.addExpression(1, second);
    QVERIFY(f.channels[shared]->sinkSet());
    QVERIFY(f.channels[shared]->feedEnabled());
    QVERIFY(f.channels[own]->feedEnabled());

    // The id of an input channel does nothing; the calculated channel's own id stops it.
    f.engine.setChannelInErr(shared);
    QVERIFY(!f.engine.isChannelInErr(0));
    f.engine.setChannelInErr(second.id);
    QVERIFY(f.engine.isChannelInErr(1));
    QVERIFY(f.feed(shared, f.engine.timeBase(0), 1000, {200}));
    QVERIFY(f.feed(own, f.engine.timeBase(1), 1000, {200}));
    QCOMPARE(f.frames.size(), std::size_t(1));
    QCOMPARE(f.frames[0].sensorId, uint16_t(512));

    // Removing CALC-2 releases its own input; the shared one stays attached to CALC-1.
    f.engine.removeChannel(1);
    QVERIFY(!f.channels[own]->sinkSet());
    QVERIFY(!f.channels[own]->feedEnabled());
    QVERIFY(f.channels[shared]->sinkSet());
    f.engine.removeChannel(0);
    QVERIFY(!f.channels[shared]->sinkSet());
    QVERIFY(!f.channels[shared]->feedEnabled());

    // A block from a channel whose sink is cleared does nothing.
    f.frames.clear();
    QVERIFY(!f.feed(shared, f.engine.timeBase(0), 1000, {200}));
    QVERIFY(f.frames.empty());
}

void tst_CalculationChannelManager::restartKeepsCompiledFormula()
{
    Fixture f;
    const QUuid in = f.addInput();
    CalcChannelMetaData item = makeRecord("int(CH1)", 4, 1000, {in});
    f.engine.addExpression(0, item);
    QVERIFY(f.feed(in, f.engine.timeBase(0), 1000, std::vector<int16_t>(10, 12000)));
    QVERIFY(std::abs(f.allValues().back() - 0.01f) < 1e-6f);

    // A changed text takes effect only through addExpression; the integral restarts at 0.
    item.formula = "CH1*1000";
    f.frames.clear();
    f.engine.restartChannel(0, item);
    QVERIFY(f.feed(in, f.engine.timeBase(0), 1000, {12000}));
    QVERIFY(std::abs(f.allValues().at(0) - 0.001f) < 1e-6f);
}

// Triplet blocks (average, minimum, maximum) use only the averages.
void tst_CalculationChannelManager::tripletBlocksUseAverages()
{
    Fixture f;
    const QUuid aux = f.addInput();
    f.engine.addExpression(0, makeRecord("CH1", 1, 1000, {aux}));
    QVERIFY(f.feed(aux, f.engine.timeBase(0), 1000,
                   {200, -20000, 20000, 400, -20000, 20000, 600, -20000, 20000}, 1));
    QCOMPARE(f.allValues(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// The output frames carry what a calculated channel's block processing expects: routed as the
// sample entry routes them, the channel shows the formula's values.
void tst_CalculationChannelManager::framesReachCalculatedChannel()
{
    SensorDevice device;
    device.setChannelConfig(0, QJsonObject{{"minValue", -1000.0}, {"maxValue", 1000.0},
                                           {"fullScale", 1000.0}, {"quantity", "pressure"},
                                           {"minSamplingPeriod", 1000}, {"IOENable", true}});
    ChannelCalculation *calc = device.createChannelCalculation(0);

    CalculationChannelManager engine;
    CalcTestChannel input;
    engine.setChannelLookup([&](const QUuid &id) -> AbstractChannel * {
        return id == input.uuid() ? &input : nullptr;
    });
    int delivered = 0;
    engine.setSampleEntry([&](int size, const uint8_t *p) {
        const uint16_t byteCount = readLE<uint16_t>(p + 18);
        if (size != 20 + byteCount || readLE<uint16_t>(p) != 512 || readLE<uint16_t>(p + 2) != 0)
            return;
        std::vector<uint8_t> samples(p + 20, p + size);
        calc->processSampleBlock(readLE<uint64_t>(p + 4), readLE<uint32_t>(p + 12),
                                 readLE<uint16_t>(p + 16), byteCount, samples.data());
        ++delivered;
    });
    CalcChannelMetaData item = makeRecord("(CH1*CH1)/600", 2, 1000, {input.uuid()});
    item.id = calc->uuid();
    engine.addExpression(0, item);
    QVERIFY(input.sinkSet());

    // 60 everywhere: 3600 / 600 = 6.
    const std::vector<int16_t> counts(100, 12000);
    QVERIFY(engine.onInputSamples(engine.timeBase(0), input.uuid(), 0, 1000, counts.data(),
                                  counts.size(), &input));
    QCOMPARE(delivered, 1);
    QCOMPARE(calc->currentValue(), 6.0);
    QCOMPARE(calc->maximum(), 6.0);
}

QTEST_GUILESS_MAIN(tst_CalculationChannelManager)
#include "tst_CalculationChannelManager.moc"
