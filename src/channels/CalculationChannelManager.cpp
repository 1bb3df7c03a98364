#include "channels/CalculationChannelManager.h"

#include "channels/AbstractChannel.h"
#include "Util/Common/StringUtils.h"
#include "Util/Common/TimeUtils.h"
#include "Util/Common/ValueUtils.h"
#include "channels/FormulaEngine.h"

#include <QMap>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>

namespace {

using formulaengine::Expression;
using formulaengine::Token;

constexpr int kFormulaTypeVolume = 4;
constexpr int kFormulaTypeNone = 6;
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kMicrosPerMinute = 60000000.0;

// Symbols and operators refused before ExprTk sees the text (some, such as swap or const, are
// not covered by the parser settings).
bool isRefusedToken(const Token &token)
{
    switch (token.kind) {
    case Token::Assign:
    case Token::AddAssign:
    case Token::SubAssign:
    case Token::MulAssign:
    case Token::DivAssign:
    case Token::ModAssign:
    case Token::Swap:
    case Token::String:
    case Token::ErrorString:
        return true;
    case Token::Symbol: {
        static const char *const refused[] = {"for",   "while", "repeat",   "until", "return",
                                              "var",   "const", "swap",     "break", "continue",
                                              "assert"};
        for (const char *word : refused) {
            if (formulaengine::sameSymbol(token.value, std::string(word)))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Whether a rewritten formula may be evaluated a stretch of points at a time through ExprTk's
// vector operations with exactly the per-point results. ExprTk's vector operations apply the
// same IEEE operation element by element, but its per-point compilation rewrites some patterns
// ((a/b)/c becomes a/(b*c), (a-b)-c becomes a-(b+c), a constant 0 or 1 folds away, powers
// become products), and functions, comparisons and conditionals have other meanings on vectors.
// So only a left-deep chain of + - * / is taken, ((A o B) o C) o D: A a channel variable, then
// channel variables or one number (never 0 or 1), at most four operands,
// and no division directly after a division nor subtraction after a subtraction. Everything
// else is evaluated point by point. A NaN result may differ in its sign or payload bits (the
// compiler may swap the operands of + and *); it is NaN either way.
bool isBlockFormula(const std::string &text)
{
    std::vector<Token> lexed;
    if (!formulaengine::tokenize(text, lexed))
        return false;
    std::vector<const Token *> tokens;
    for (const Token &token : lexed)
        tokens.push_back(&token);

    // A small recursive descent with ExprTk's precedence; each operand is a leaf or a chain.
    struct Operand
    {
        bool valid = false;
        bool chain = false;  // a binary chain rather than a leaf
        bool number = false; // a numeric leaf
        int numbers = 0;     // numeric operands in the chain
        int operands = 0;
        char lastOperation = 0;
    };
    std::size_t pos = 0;
    const auto isVariable = [](const Token &t) {
        return t.kind == Token::Symbol
               && (t.value == "CH1" || t.value == "CH2" || t.value == "CH3");
    };
    std::function<Operand()> sum;
    const auto leaf = [&]() -> Operand {
        Operand out;
        if (pos >= tokens.size())
            return out;
        const Token &t = *tokens[pos];
        if (t.kind == Token::LeftBracket) {
            ++pos;
            out = sum();
            if (!out.valid || pos >= tokens.size() || tokens[pos]->kind != Token::RightBracket)
                return Operand();
            ++pos;
            return out;
        }
        if (isVariable(t) || t.kind == Token::Number) {
            ++pos;
            out.valid = true;
            out.number = t.kind == Token::Number;
            out.numbers = out.number ? 1 : 0;
            out.operands = 1;
            if (out.number) {
                // Below the smallest normal double counts as 0, whatever ExprTk makes of such
                // a text (it refuses the ones tried).
                const double value = std::strtod(t.value.c_str(), nullptr);
                if (std::fabs(value) < std::numeric_limits<double>::min() || value == 1.0
                    || !std::isfinite(value))
                    return Operand();
            }
        }
        return out;
    };
    // left o right, taken only when it extends a left-deep chain by one operand.
    const auto join = [](const Operand &left, char operation, const Operand &right) {
        Operand out;
        if (!left.valid || !right.valid || right.chain || left.number
            || left.numbers + right.numbers > 1)
            return out;
        if (left.chain && left.lastOperation == operation && (operation == '/' || operation == '-'))
            return out;
        out.valid = true;
        out.chain = true;
        out.operands = left.operands + 1;
        out.lastOperation = operation;
        out.numbers = left.numbers + right.numbers;
        return out;
    };
    const auto product = [&]() -> Operand {
        Operand out = leaf();
        while (out.valid && pos < tokens.size()
               && (tokens[pos]->kind == Token::Mul || tokens[pos]->kind == Token::Div)) {
            const char operation = static_cast<char>(tokens[pos++]->kind);
            out = join(out, operation, leaf());
        }
        return out;
    };
    sum = [&]() -> Operand {
        Operand out = product();
        while (out.valid && pos < tokens.size()
               && (tokens[pos]->kind == Token::Add || tokens[pos]->kind == Token::Sub)) {
            const char operation = static_cast<char>(tokens[pos++]->kind);
            out = join(out, operation, product());
        }
        return out;
    };
    const Operand whole = sum();
    return whole.valid && whole.chain && pos == tokens.size() && whole.operands <= 4;
}

std::string jsonEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (ch < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
                out += buffer;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    return out;
}

const char *errorTypeText(int mode)
{
    switch (mode) {
    case 1: return "Syntax Error";
    case 2: return "Token Error";
    case 4: return "Numeric Error";
    case 5: return "Symbol Error";
    case 6: return "Lexer Error";
    case 7: return "Helper Error";
    default: return "Unknown Error";
    }
}

void writeErrorObject(std::ostream &out, std::size_t position, int mode, const std::string &message)
{
    out << "{\"position\":" << position << ",\"type\":\"" << errorTypeText(mode)
        << "\",\"message\":\"" << jsonEscape(message) << "\"}";
}

void writeSingleError(std::ostream &out, std::size_t position, int mode, const std::string &message)
{
    out << "[";
    writeErrorObject(out, position, mode, message);
    out << "]";
}

template <typename T>
void putLE(uint8_t *at, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

struct InputState
{
    QVector<double> ring;
    double *ringData = nullptr; // ring's own (detached) storage, cached for the block path
    int capacity = 0;
    int writePosition = 0;
    // The last cleanWrites values written (up to writePosition) are all below the largest
    // double: the block path skips the invalid-point test of this input while the points it
    // reads lie among them. Counted low where unsure.
    int cleanWrites = 0;
    bool waitingForAlignment = true;
    // Time of the grid point at writePosition, once aligned.
    int64_t nextTime = 0;
    int inputSlot = 0;
};

// A formula compiled over vector views of the input rings (see isBlockFormula): one evaluation
// computes a stretch of contiguous points into the expression's results.
struct BlockForm
{
    formulaengine::VectorExpression expression{CalculationChannelManager::RingCapacity};
    // Per variable CH1..CH3: whether the formula reads it, the chValues slot the per-point
    // formula binds it to, and the ring that fills that slot (null while none does).
    bool uses[CalculationChannelManager::InputSlotCount] = {};
    int slotOf[CalculationChannelManager::InputSlotCount] = {-1, -1, -1};
    const double *rings[CalculationChannelManager::InputSlotCount] = {};

    // Evaluates n points (at most RingCapacity) whose values of CH1..CH3 start at sources;
    // the results start at results().
    void evaluate(const double *const *sources, int n)
    {
        const double *used[CalculationChannelManager::InputSlotCount];
        int count = 0;
        for (int v = 0; v < CalculationChannelManager::InputSlotCount; ++v) {
            if (uses[v])
                used[count++] = sources[v];
        }
        expression.evaluate(used, static_cast<std::size_t>(n));
    }
    const double *results() const { return expression.results(); }
};

struct ChannelState
{
    CalcChannelMetaData channelConfig;
    double chValues[CalculationChannelManager::InputSlotCount] = {0.0, 0.0, 0.0};
    double xValue = 0.0;
    Expression mainExpression;
    Expression innerExpression;
    std::string errorJson;
    std::string rewritten;
    AbstractChannel *outputChannelSlot = nullptr;
    // The chValues slot each of CH1..CH3 was bound to by the last compilation (-1: unbound).
    int boundSlot[CalculationChannelManager::InputSlotCount] = {-1, -1, -1};
    // The block form of the formula, null when it is evaluated point by point; usable only while
    // blockReady (every variable it reads has a ring).
    std::unique_ptr<BlockForm> block;
    bool blockReady = false;

    // Evaluation state
    QMap<QUuid, InputState> inputs;
    // Flat views of inputs for the block path, rebuilt whenever inputs or the configuration
    // change: every input, and the ring read for each assigned slot in slot order.
    std::vector<InputState *> inputList;
    struct SlotRing
    {
        int slot;
        const double *ring;
        const InputState *input;
    };
    SlotRing slotRings[CalculationChannelManager::InputSlotCount] = {};
    int slotCount = 0;
    int readPosition = 0;
    uint64_t timeBase = 0;
    int evalFormulaType = kFormulaTypeNone;
    // The grid has been laid on the samples of the first input placed since the last restart.
    bool anchored = false;
    bool inErr = false;
    // The configuration itself is refused: a formula that does not compile, or a period that
    // is not positive. Keeps the channel in error across resetTime.
    bool formulaRefused = false;
    bool periodRefused = false;
    bool inErrByRefusal = false;
};


// Grid points of the input not yet evaluated.
int unreadOf(const ChannelState &ch, const InputState &input)
{
    const int r = ch.readPosition;
    const int w = input.writePosition;
    return w >= r ? w - r : input.capacity - r + w;
}

// Puts every input of the channel back to waiting: the next block lays the grid anew, on its
// first value at or after `from`. What the rings hold unevaluated is dropped.
void restartGrid(ChannelState &ch, uint64_t from)
{
    ch.timeBase = from;
    ch.anchored = false;
    for (InputState &input : ch.inputs) {
        input.writePosition = ch.readPosition;
        input.cleanWrites = 0; // the positions before the write position are old
        input.waitingForAlignment = true;
    }
}

// Moves the channel's time base to the first grid point at or after `time`: the points before
// it are dropped unevaluated, and an input that has not reached the new base goes on from it
// (its values older than the base are passed over by their time).
void dropPointsBefore(ChannelState &ch, int64_t time, int64_t period)
{
    const int64_t base = static_cast<int64_t>(ch.timeBase);
    if (time <= base)
        return;
    const int64_t points = (time - base + period - 1) / period;
    ch.timeBase = static_cast<uint64_t>(base + points * period);
    ch.readPosition = static_cast<int>(
        (ch.readPosition + points) % CalculationChannelManager::RingCapacity);
    for (InputState *input : ch.inputList) {
        if (input->waitingForAlignment
            || input->nextTime < static_cast<int64_t>(ch.timeBase)) {
            input->writePosition = ch.readPosition;
            input->nextTime = static_cast<int64_t>(ch.timeBase);
            input->cleanWrites = 0;
        }
    }
}

} // namespace

struct CalculationChannelManager::Private
{
    // Where a block of an input goes: one entry per (input, calculated channel), in the order
    // of inputToChannel, so the block path compares ids in a flat table instead of walking maps.
    struct Route
    {
        QUuid id;
        int c;
        InputState *input;
    };
    // An input channel's sink and feed, decided under engineMutex and set after releasing it:
    // a channel's lock is never taken inside engineMutex.
    struct SinkChange
    {
        AbstractChannel *channel;
        bool attach;
    };

    QMutex engineMutex;
    ChannelState channels[ChannelCount];
    QMultiMap<QUuid, int> inputToChannel;
    std::vector<Route> routes;
    std::vector<SinkChange> sinkChanges;
    ChannelLookup channelLookup;
    SampleEntry sampleEntry;
    std::vector<uint8_t> frame;
    int nesting = 0;
    // Set when a check or an inner formula failed: the whole formula is then refused, even
    // where an enclosing part compiled.
    bool refused = false;

    bool compileFormula(int c, const std::string &text, std::ostringstream &errors,
                        formulaengine::Compiler &compiler, int &variableCount, bool inner);
    static std::unique_ptr<BlockForm> makeBlockForm(const ChannelState &ch);
    void prepareChannel(int c);
    void releaseChannel(int c);
    void rebuildRoutes();
    // Takes the pending sink changes under engineMutex; apply them once it is released.
    std::vector<SinkChange> takeSinkChanges();
    static void applySinkChanges(CalculationChannelManager *self,
                                 const std::vector<SinkChange> &changes);
    static int assignedSlots(const CalcChannelMetaData &config);
};

int CalculationChannelManager::Private::assignedSlots(const CalcChannelMetaData &config)
{
    return std::min({config.inputs.size(), config.inputAssigned.size(), InputSlotCount});
}

bool CalculationChannelManager::Private::compileFormula(int c, const std::string &text,
                                                        std::ostringstream &errors,
                                                        formulaengine::Compiler &compiler,
                                                        int &variableCount, bool inner)
{
    if (text.empty())
        return false;
    ChannelState &ch = channels[c];
    auto fail = [&](std::size_t position, const std::string &message) {
        writeSingleError(errors, position, 2, message);
        ch.errorJson = errors.str();
        refused = true;
        return false;
    };
    if (text.size() > static_cast<std::size_t>(MaxFormulaLength))
        return fail(0, "ERR: Formula longer than " + std::to_string(MaxFormulaLength)
                           + " characters");
    if (nesting >= MaxInnerNesting)
        return fail(0, "ERR: int/diff nested too deep");

    std::vector<Token> lexer;
    formulaengine::tokenize(text, lexer);
    const std::size_t count = lexer.size();
    static const Token emptyToken;
    auto tokenAt = [&](std::size_t i) -> const Token & {
        return i < count ? lexer[i] : emptyToken;
    };

    std::string rewritten;
    for (std::size_t i = 0; i < count; ++i) {
        const Token &token = lexer[i];
        if (token.kind == Token::Symbol && token.value == "root") {
            // "N root(X)" is the display form of root(X,N).
            const Token &degree = i > 0 ? lexer[i - 1] : emptyToken;
            rewritten += "root";
            int depth = 0;
            std::size_t j = i + 1;
            for (; j < count; ++j) {
                const Token &t = lexer[j];
                if (t.kind == Token::LeftBracket) {
                    ++depth;
                } else if (t.kind == Token::RightBracket) {
                    if (--depth == 0)
                        break;
                }
                rewritten += t.value;
            }
            rewritten += ",";
            rewritten += degree.value;
            rewritten += ")";
            i = j;
            continue;
        }
        if (token.kind == Token::Symbol && (token.value == "int" || token.value == "diff")) {
            if (tokenAt(i + 1).kind != Token::LeftBracket) {
                ++i; // the keyword and the token after it are dropped
                continue;
            }
            int depth = 1;
            std::size_t j = i + 2;
            std::string innerText;
            for (; j < count; ++j) {
                const Token &t = lexer[j];
                if (t.kind == Token::LeftBracket) {
                    ++depth;
                } else if (t.kind == Token::RightBracket) {
                    if (--depth == 0)
                        break;
                }
                innerText += t.value;
            }
            if (innerText.empty())
                return fail(token.position, "ERR: '" + token.value + "' without an argument");
            std::ostringstream innerErrors;
            ++nesting;
            const bool innerOk = compileFormula(c, innerText, innerErrors, compiler,
                                                variableCount, true);
            --nesting;
            // Without its inner body the construct has nothing to compute.
            if (!innerOk)
                refused = true;
            rewritten += "x";
            i = j;
            continue;
        }
        if (tokenAt(i + 1).value == "root")
            continue; // the degree of a root form, written by the root
        rewritten += token.value;
    }
    if (!inner)
        ch.rewritten = rewritten;

    // Concatenated tokens may form new words, so the check runs on the text ExprTk compiles.
    {
        std::vector<Token> check;
        formulaengine::tokenize(rewritten, check);
        for (std::size_t i = 0; i < check.size(); ++i) {
            if (isRefusedToken(check[i]))
                return fail(check[i].position,
                            "ERR: '" + check[i].value
                                + "' is not allowed in formulas (no loops, assignments, "
                                  "definitions or strings)");
        }
    }

    for (int n = 1; n <= InputSlotCount; ++n) {
        const std::string name = "CH" + util::StringUtils::toString(n);
        if (rewritten.find(name) == std::string::npos)
            continue;
        const int slot = variableCount - 1;
        // A name counted past the third slot has no value to read: leave it undefined so the
        // compilation reports it.
        if (!compiler.hasSymbol(name) && slot >= 0 && slot < InputSlotCount) {
            compiler.addVariable(name, ch.chValues[slot]);
            ch.boundSlot[n - 1] = slot;
        }
        ++variableCount;
    }
    if (rewritten.find('x') != std::string::npos) {
        if (!compiler.hasSymbol("x"))
            compiler.addVariable("x", ch.xValue);
        ++variableCount;
    }

    if (compiler.compile(rewritten)) {
        if (inner)
            ch.innerExpression = compiler.expression();
        return true;
    }
    errors << "[";
    bool first = true;
    for (const formulaengine::CompileError &error : compiler.errors()) {
        if (!first)
            errors << ",";
        first = false;
        writeErrorObject(errors, error.position, error.mode, error.message);
    }
    errors << "]";
    ch.errorJson = errors.str();
    return false;
}

std::unique_ptr<BlockForm> CalculationChannelManager::Private::makeBlockForm(const ChannelState &ch)
{
    if (ch.evalFormulaType == kFormulaTypeVolume || !isBlockFormula(ch.rewritten))
        return nullptr;
    auto block = std::make_unique<BlockForm>();
    for (int v = 0; v < InputSlotCount; ++v) {
        const std::string name = "CH" + util::StringUtils::toString(v + 1);
        if (ch.rewritten.find(name) == std::string::npos)
            continue;
        if (ch.boundSlot[v] < 0)
            return nullptr;
        block->uses[v] = true;
        block->slotOf[v] = ch.boundSlot[v];
        block->expression.addVector(name);
    }
    if (!block->expression.compile(ch.rewritten))
        return nullptr;
    return block;
}

void CalculationChannelManager::Private::rebuildRoutes()
{
    routes.clear();
    for (ChannelState &ch : channels) {
        ch.inputList.clear();
        for (InputState &input : ch.inputs) {
            input.ringData = input.ring.data(); // detaches from the shared zeros once, here
            ch.inputList.push_back(&input);
        }
        ch.slotCount = 0;
        const int assigned = assignedSlots(ch.channelConfig);
        for (int s = 0; s < assigned; ++s) {
            if (!ch.channelConfig.inputAssigned.at(s))
                continue;
            auto found = ch.inputs.find(ch.channelConfig.inputs.at(s).id);
            if (found == ch.inputs.end())
                continue;
            ch.slotRings[ch.slotCount++] = {s, found->ringData, &found.value()};
        }
        ch.blockReady = ch.block != nullptr;
        for (int v = 0; ch.block && v < InputSlotCount; ++v) {
            if (!ch.block->uses[v])
                continue;
            const ChannelState::SlotRing *first = ch.slotRings;
            const ChannelState::SlotRing *end = first + ch.slotCount;
            const ChannelState::SlotRing *found = std::find_if(
                first, end, [&](const ChannelState::SlotRing &sr) { return sr.slot == ch.block->slotOf[v]; });
            ch.block->rings[v] = found == end ? nullptr : found->ring;
            ch.blockReady = ch.blockReady && found != end;
        }
    }
    for (auto it = inputToChannel.cbegin(); it != inputToChannel.cend(); ++it) {
        auto found = channels[it.value()].inputs.find(it.key());
        if (found != channels[it.value()].inputs.end())
            routes.push_back({it.key(), it.value(), &found.value()});
    }
}

std::vector<CalculationChannelManager::Private::SinkChange>
CalculationChannelManager::Private::takeSinkChanges()
{
    std::vector<SinkChange> out;
    out.swap(sinkChanges);
    return out;
}

void CalculationChannelManager::Private::applySinkChanges(CalculationChannelManager *self,
                                                          const std::vector<SinkChange> &changes)
{
    for (const SinkChange &change : changes) {
        change.channel->setCalcSink(change.attach ? self : nullptr);
        change.channel->setCalcFeedEnabled(change.attach);
    }
}

void CalculationChannelManager::Private::prepareChannel(int c)
{
    ChannelState &ch = channels[c];
    const QVector<double> zeros(RingCapacity, 0.0);
    const int assigned = assignedSlots(ch.channelConfig);
    for (int k = 0; k < assigned; ++k) {
        if (!ch.channelConfig.inputAssigned.at(k))
            continue;
        const QUuid id = ch.channelConfig.inputs.at(k).id;
        AbstractChannel *input = channelLookup ? channelLookup(id) : nullptr;
        if (input && !inputToChannel.contains(id))
            sinkChanges.push_back({input, true});
        if (inputToChannel.contains(id, c))
            continue;
        inputToChannel.insert(id, c);
        InputState state;
        state.ring = zeros;
        state.capacity = RingCapacity;
        state.writePosition = 0;
        state.cleanWrites = RingCapacity; // zeros
        state.waitingForAlignment = true;
        state.inputSlot = k;
        ch.inputs.insert(id, state);
        ch.inErr = false;
    }
    // Every input, also one kept from the previous record, is placed on the new grid anew.
    restartGrid(ch, static_cast<uint64_t>(util::TimeUtils::monotonicRawMicros()));
    ch.readPosition = 0;
    for (InputState &input : ch.inputs)
        input.writePosition = 0;
    ch.xValue = 0.0;
    // A period of 0 or below has no grid: the channel produces nothing.
    ch.periodRefused = ch.channelConfig.minSamplingPeriod <= 0;
    const bool refusedNow = ch.periodRefused || ch.formulaRefused;
    if (refusedNow)
        ch.inErr = true;
    else if (ch.inErrByRefusal)
        ch.inErr = false; // the refused configuration is gone
    ch.inErrByRefusal = refusedNow;
    rebuildRoutes();
}

void CalculationChannelManager::Private::releaseChannel(int c)
{
    ChannelState &ch = channels[c];
    const int assigned = assignedSlots(ch.channelConfig);
    for (int k = 0; k < assigned; ++k) {
        if (!ch.channelConfig.inputAssigned.at(k))
            continue;
        const QUuid id = ch.channelConfig.inputs.at(k).id;
        inputToChannel.remove(id, c);
        if (!inputToChannel.contains(id)) {
            AbstractChannel *input = channelLookup ? channelLookup(id) : nullptr;
            if (input)
                sinkChanges.push_back({input, false});
        }
    }
    ch.channelConfig.id = QUuid();
    ch.inputs.clear();
    rebuildRoutes();
}

CalculationChannelManager::CalculationChannelManager(QObject *parent)
    : QObject(parent), d(new Private)
{
}

CalculationChannelManager::~CalculationChannelManager()
{
    for (ChannelState &ch : d->channels)
        ch.outputChannelSlot = nullptr;
}

void CalculationChannelManager::setChannelLookup(ChannelLookup lookup)
{
    QMutexLocker lock(&d->engineMutex);
    d->channelLookup = std::move(lookup);
}

void CalculationChannelManager::setSampleEntry(SampleEntry entry)
{
    QMutexLocker lock(&d->engineMutex);
    d->sampleEntry = std::move(entry);
}

void CalculationChannelManager::addExpression(int channelIndex, CalcChannelMetaData item)
{
    QUuid refusedId;
    bool refused = false;
    std::vector<Private::SinkChange> sinks;
    {
        QMutexLocker lock(&d->engineMutex);
        const std::string formula = item.formula.toUtf8().toStdString();
        if (static_cast<unsigned>(channelIndex) > 1u)
            return;
        const int c = channelIndex;
        ChannelState &ch = d->channels[c];
        ch.errorJson.clear();
        ch.rewritten.clear();
        std::fill(std::begin(ch.boundSlot), std::end(ch.boundSlot), -1);
        formulaengine::Compiler compiler;
        ch.evalFormulaType = item.formulaType;
        // A new formula starts without an inner body: an old one must not be integrated.
        ch.innerExpression = Expression();
        std::ostringstream errors;
        int variableCount = 1;
        d->refused = false;
        d->nesting = 0;
        const bool ok = d->compileFormula(c, formula, errors, compiler, variableCount, false)
                        && !d->refused;
        // A failed compilation puts the empty expression (NaN) in place, never a stale body.
        ch.mainExpression = ok ? compiler.expression() : Expression();
        if (!ok)
            ch.innerExpression = Expression();
        ch.formulaRefused = !ok && !formula.empty();
        ch.block = ok ? Private::makeBlockForm(ch) : nullptr;
        ch.channelConfig = item;
        d->prepareChannel(c);
        refused = ch.formulaRefused || ch.periodRefused;
        refusedId = ch.channelConfig.id;
        sinks = d->takeSinkChanges();
    }
    Private::applySinkChanges(this, sinks);
    if (refused)
        emit calculationChannelRefused(refusedId);
}

void CalculationChannelManager::removeChannel(int channelIndex)
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return;
    std::vector<Private::SinkChange> sinks;
    {
        QMutexLocker lock(&d->engineMutex);
        d->releaseChannel(channelIndex);
        sinks = d->takeSinkChanges();
    }
    Private::applySinkChanges(this, sinks);
}

void CalculationChannelManager::restartChannel(int channelIndex, CalcChannelMetaData item)
{
    QUuid refusedId;
    bool refused = false;
    std::vector<Private::SinkChange> sinks;
    {
        QMutexLocker lock(&d->engineMutex);
        if (static_cast<unsigned>(channelIndex) > 1u)
            return;
        ChannelState &ch = d->channels[channelIndex];
        d->releaseChannel(channelIndex);
        ch.channelConfig = item;
        d->prepareChannel(channelIndex);
        refused = ch.formulaRefused || ch.periodRefused;
        refusedId = ch.channelConfig.id;
        sinks = d->takeSinkChanges();
    }
    Private::applySinkChanges(this, sinks);
    if (refused)
        emit calculationChannelRefused(refusedId);
}

void CalculationChannelManager::setChannelInErr(QUuid id)
{
    for (ChannelState &ch : d->channels) {
        if (ch.channelConfig.id == id)
            ch.inErr = true;
    }
}

void CalculationChannelManager::resetTime()
{
    QMutexLocker lock(&d->engineMutex);
    const uint64_t now = static_cast<uint64_t>(util::TimeUtils::monotonicRawMicros());
    for (ChannelState &ch : d->channels) {
        if (ch.channelConfig.id.isNull())
            continue;
        ch.xValue = 0.0;
        ch.readPosition = 0;
        restartGrid(ch, now);
        ch.inErr = ch.formulaRefused || ch.periodRefused;
    }
}

bool CalculationChannelManager::onInputSamples(uint64_t timestamp, const QUuid &inputId,
                                               uint8_t dataType, uint32_t period,
                                               const int16_t *samples, uint64_t count,
                                               AbstractChannel *channel)
{
    QMutexLocker lock(&d->engineMutex);
    if (!channel || !channel->calcSink())
        return false;
    const uint64_t step = dataType == 1 ? 3 : 1;
    // A block that ended before the time base of a channel waiting for it.
    bool endedEarly = false;

    for (const Private::Route &route : d->routes) {
        if (route.id != inputId)
            continue;
        const int c = route.c;
        ChannelState &ch = d->channels[c];
        if (ch.inErr)
            continue;
        const int64_t period64 = ch.channelConfig.minSamplingPeriod;
        if (period64 <= 0)
            continue; // refused at preparation; never step a grid without a period
        const uint64_t T = static_cast<uint64_t>(period64);
        InputState &input = *route.input;

        // Value v of the block was measured at ts + v * P. It stands for the grid points in
        // [ts + v * P - h, ts + (v + 1) * P - h), h half the shorter of T and P: the point at
        // its own time (a jitter of the block times below h changes nothing) and, for a slower
        // input, the points until the next value. Placed by these times, ring index i of every
        // input is the same grid point whatever the inputs' block lengths and first times.
        const uint64_t values = (count + step - 1) / step;
        if (period == 0 || values == 0) {
            endedEarly = true;
            continue;
        }
        const int64_t P = static_cast<int64_t>(period);
        const int64_t Ts = static_cast<int64_t>(T);
        const int64_t half = std::min(Ts, P) / 2;
        const int64_t first = static_cast<int64_t>(timestamp) - half;
        const int64_t end = first + static_cast<int64_t>(values) * P;
        const int capacity = input.capacity;

        // A block more than a ring behind where the input stands: its clock started anew.
        if (!input.waitingForAlignment && end + int64_t(capacity) * Ts <= input.nextTime)
            restartGrid(ch, timestamp);
        if (input.waitingForAlignment) {
            if (!ch.anchored) {
                // The first input lays the grid on its first value at or after the time base.
                uint64_t v0 = 0;
                if (timestamp < ch.timeBase)
                    v0 = (ch.timeBase - timestamp + period - 1) / period;
                if (v0 >= values) {
                    endedEarly = true;
                    continue;
                }
                ch.timeBase = timestamp + v0 * period;
                ch.anchored = true;
            } else {
                if (end <= static_cast<int64_t>(ch.timeBase)) {
                    endedEarly = true; // nothing at or after the time base yet
                    continue;
                }
                // The grid points before this input's first value have no value of it: they
                // go for every input, the placed ones move on with the base.
                dropPointsBefore(ch, first, Ts);
            }
            input.waitingForAlignment = false;
            input.writePosition = ch.readPosition;
            input.nextTime = static_cast<int64_t>(ch.timeBase);
            input.cleanWrites = 0;
        }
        if (input.nextTime >= end)
            continue; // every value of the block is older than the input's next grid point

        const int k = input.inputSlot;
        const CalcInputChannel &slot = ch.channelConfig.inputs.at(k);
        const double minRange = slot.rangeMin;
        const double maxRange = slot.rangeMax;
        double *ring = input.ringData;
        // Whether a value past the largest double was written; tested where the conversion
        // waits for its division anyway.
        bool invalid = false;
        int written = 0;
        const auto isInvalid = [](double x) { return std::fabs(x) >= kLargest; };
        // Room for n more points of this input: the ring keeps at most capacity - 1 unread.
        // Where the other inputs lag a whole ring behind, the oldest points go unevaluated.
        // Returns how many of the n points, the newest, are still to be written.
        const auto makeRoom = [&](int64_t n) -> int64_t {
            if (n <= int64_t(capacity - 1 - unreadOf(ch, input)))
                return n;
            const int64_t until = input.nextTime + n * Ts;
            dropPointsBefore(ch, until - int64_t(capacity - 1) * Ts, Ts);
            return (until - input.nextTime) / Ts;
        };
        // n grid points of one value.
        const auto put = [&](double x, int64_t n) {
            n = makeRoom(n);
            invalid |= isInvalid(x);
            int w = input.writePosition;
            for (int64_t i = 0; i < n; ++i) {
                ring[w] = x;
                if (++w == capacity)
                    w = 0;
            }
            input.writePosition = w;
            input.nextTime += n * Ts;
            written += int(n);
        };

        // The ring keeps at most capacity - 1 unread points of an input: of a block that
        // reaches further, the older points would be overwritten, so they go at once (a very
        // slow input is not written out point by point).
        if (end - input.nextTime > int64_t(capacity - 1) * Ts)
            dropPointsBefore(ch, end - int64_t(capacity - 1) * Ts, Ts);

        // Grid points before the block's first value: the input has no value there (a block
        // it did not deliver). They are invalid points.
        if (input.nextTime < first)
            put(kLargest, (first - input.nextTime + Ts - 1) / Ts);

        if (T == period) {
            // Each value is one grid point: contiguous runs up to the ring's end.
            const int64_t n = makeRoom((end - input.nextTime + Ts - 1) / Ts);
            uint64_t v = static_cast<uint64_t>((input.nextTime - first) / P);
            int w = input.writePosition;
            for (int64_t left = n; left > 0;) {
                const int64_t run = std::min<int64_t>(left, capacity - w);
                double *to = ring + w;
                if (step == 1) {
                    const int16_t *from = samples + v;
                    for (int64_t i = 0; i < run; ++i) {
                        const double x = util::rawCountToValue(from[i], minRange, maxRange);
                        to[i] = x;
                        invalid |= isInvalid(x);
                    }
                } else {
                    const int16_t *from = samples + v * step;
                    for (int64_t i = 0; i < run; ++i) {
                        const double x =
                            util::rawCountToValue(from[i * int64_t(step)], minRange, maxRange);
                        to[i] = x;
                        invalid |= isInvalid(x);
                    }
                }
                v += uint64_t(run);
                left -= run;
                w += int(run);
                if (w == capacity)
                    w = 0;
            }
            input.writePosition = w;
            input.nextTime += n * Ts;
            written += int(n);
        } else {
            // A slower input repeats each value, a faster one leaves out those between.
            for (uint64_t v = static_cast<uint64_t>((input.nextTime - first) / P); v < values;
                 ++v) {
                const int64_t until = first + int64_t(v + 1) * P;
                if (input.nextTime >= until)
                    continue;
                put(util::rawCountToValue(samples[v * step], minRange, maxRange),
                    (until - input.nextTime + Ts - 1) / Ts);
            }
        }
        // Writes of a whole lap or more count as fewer: low is safe.
        input.cleanWrites = invalid ? 0 : std::min(capacity, input.cleanWrites + written);

        int r = ch.readPosition;
        int available = std::numeric_limits<int>::max();
        for (const InputState *other : ch.inputList) {
            const int wo = other->writePosition;
            const int n = wo > r ? wo - r : (wo == r ? 0 : other->capacity - r + wo);
            available = std::min(available, n);
        }
        if (available <= 0 || available == std::numeric_limits<int>::max())
            continue;

        const ChannelState::SlotRing *slotRings = ch.slotRings;
        const int slotCount = ch.slotCount;

        std::vector<uint8_t> &frame = d->frame;
        frame.resize(20 + 4 * static_cast<std::size_t>(available));
        uint8_t *out = frame.data() + 20;
        const bool volume = ch.evalFormulaType == kFormulaTypeVolume;
        const double minutesPerPoint = static_cast<double>(T) / kMicrosPerMinute;
        // Where each assigned slot is read from and what the formula reads it as, resolved once
        // per block; the point loop is unrolled over the number of slots.
        const double *from[InputSlotCount] = {};
        double *to[InputSlotCount] = {};
        for (int s = 0; s < slotCount; ++s) {
            from[s] = slotRings[s].ring;
            to[s] = &ch.chValues[slotRings[s].slot];
        }
        BlockForm *block = ch.blockReady ? ch.block.get() : nullptr;
        // The inputs whose unread values may hold an invalid one (see cleanWrites).
        const double *checked[InputSlotCount] = {};
        int checks = 0;
        for (int s = 0; block && s < slotCount; ++s) {
            const InputState &in = *slotRings[s].input;
            const int unread = in.writePosition >= r ? in.writePosition - r
                                                     : in.capacity - r + in.writePosition;
            if (in.cleanWrites < unread)
                checked[checks++] = slotRings[s].ring;
        }
        const auto evaluate = [&](auto unrolled) {
            constexpr int N = decltype(unrolled)::value;
            for (int p = 0; p < available;) {
                // Runs up to the rings' end: the points of a run need no wrap test.
                const int end = p + std::min(available - p, RingCapacity - r);
                if (block) {
                    const double *sources[InputSlotCount];
                    for (int v = 0; v < InputSlotCount; ++v)
                        sources[v] = block->rings[v] ? block->rings[v] + r : nullptr;
                    const int n = end - p;
                    block->evaluate(sources, n);
                    const double *results = block->results();
                    uint8_t *to32 = out + 4 * p;
                    for (int i = 0; i < n; ++i) {
                        const float result = static_cast<float>(results[i]);
                        std::memcpy(to32 + 4 * i, &result, 4);
                    }
                    // Then the invalid points, rare, one input after the other.
                    for (int s = 0; s < checks; ++s) {
                        const double *values = checked[s] + r;
                        for (int i = 0; i < n; ++i) {
                            if (std::fabs(values[i]) >= kLargest) { // NaN stays valid
                                const float nan = std::numeric_limits<float>::quiet_NaN();
                                std::memcpy(to32 + 4 * i, &nan, 4);
                            }
                        }
                    }
                    p = end;
                    r += n;
                    // The bound values hold the last point, as after the per-point path.
                    for (int s = 0; s < N; ++s)
                        *to[s] = from[s][r - 1];
                }
                for (; p < end; ++p, ++r) {
                    bool valid = true;
                    for (int s = 0; s < N; ++s) {
                        const double value = from[s][r];
                        *to[s] = value;
                        valid &= !(std::fabs(value) >= kLargest); // NaN stays valid
                    }
                    float result = std::numeric_limits<float>::quiet_NaN();
                    if (valid) {
                        if (volume)
                            ch.xValue += ch.innerExpression.value() * minutesPerPoint;
                        result = static_cast<float>(ch.mainExpression.value());
                    }
                    std::memcpy(out + 4 * p, &result, 4);
                }
                if (r == RingCapacity)
                    r = 0;
            }
        };
        switch (slotCount) {
        case 0: evaluate(std::integral_constant<int, 0>()); break;
        case 1: evaluate(std::integral_constant<int, 1>()); break;
        case 2: evaluate(std::integral_constant<int, 2>()); break;
        default: evaluate(std::integral_constant<int, InputSlotCount>()); break;
        }
        ch.readPosition = r;

        uint8_t *head = frame.data();
        putLE<uint16_t>(head, static_cast<uint16_t>(512 + c));
        putLE<uint16_t>(head + 2, 0);
        putLE<uint64_t>(head + 4, ch.timeBase);
        putLE<uint32_t>(head + 12, static_cast<uint32_t>(T));
        putLE<uint16_t>(head + 16, 6);
        putLE<uint16_t>(head + 18, static_cast<uint16_t>(4 * available));
        if (d->sampleEntry)
            d->sampleEntry(static_cast<int>(frame.size()), frame.data());
        ch.timeBase += static_cast<uint64_t>(available) * T;
    }
    return !endedEarly;
}

int CalculationChannelManager::formulaTypeByName(const QString &name) const
{
    const int c = name.mid(5).toInt() - 1;
    if (static_cast<unsigned>(c) > 1u)
        return kFormulaTypeNone;
    return d->channels[c].channelConfig.formulaType;
}

double CalculationChannelManager::factorByName(const QString &name) const
{
    const int c = name.mid(5).toInt() - 1;
    if (static_cast<unsigned>(c) > 1u)
        return 1.0;
    const double factor = d->channels[c].channelConfig.multiplicityFactor;
    return std::isnan(factor) ? 1.0 : factor;
}

void CalculationChannelManager::inputItemsByName(const QString &name, QVector<QString> &names) const
{
    const int c = name.mid(5).toInt() - 1;
    if (static_cast<unsigned>(c) > 1u)
        return;
    for (const CalcInputChannel &input : d->channels[c].channelConfig.inputs)
        names.append(input.name);
}

QString CalculationChannelManager::channelUuidText(int n) const
{
    if (static_cast<unsigned>(n) > 1u || !d->channels[n].outputChannelSlot)
        return QUuid().toString();
    return QUuid().toString();
}

std::string CalculationChannelManager::errorJson(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return std::string();
    QMutexLocker lock(&d->engineMutex);
    return d->channels[channelIndex].errorJson;
}

bool CalculationChannelManager::evaluatesInBlocks(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return false;
    QMutexLocker lock(&d->engineMutex);
    return d->channels[channelIndex].blockReady;
}

std::string CalculationChannelManager::rewrittenFormula(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return std::string();
    QMutexLocker lock(&d->engineMutex);
    return d->channels[channelIndex].rewritten;
}

bool CalculationChannelManager::isChannelInErr(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return false;
    QMutexLocker lock(&d->engineMutex);
    return d->channels[channelIndex].inErr;
}

uint64_t CalculationChannelManager::timeBase(int channelIndex) const
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return 0;
    QMutexLocker lock(&d->engineMutex);
    return d->channels[channelIndex].timeBase;
}

bool CalculationChannelManager::evaluateFormula(int channelIndex, const double *inputs, int points,
                                                double *results)
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return false;
    QMutexLocker lock(&d->engineMutex);
    ChannelState &ch = d->channels[channelIndex];
    for (int p = 0; p < points; ++p) {
        ch.chValues[0] = inputs[3 * p];
        ch.chValues[1] = inputs[3 * p + 1];
        ch.chValues[2] = inputs[3 * p + 2];
        results[p] = ch.mainExpression.value();
    }
    return true;
}

bool CalculationChannelManager::evaluateFormulaInBlocks(int channelIndex, const double *inputs,
                                                        int points, double *results)
{
    if (static_cast<unsigned>(channelIndex) > 1u)
        return false;
    QMutexLocker lock(&d->engineMutex);
    BlockForm *block = d->channels[channelIndex].block.get();
    if (!block)
        return false;
    std::vector<double> columns[InputSlotCount];
    const double *sources[InputSlotCount] = {};
    for (int first = 0; first < points; first += RingCapacity) {
        const int n = std::min(points - first, int(RingCapacity));
        for (int v = 0; v < InputSlotCount; ++v) {
            if (!block->uses[v])
                continue;
            columns[v].resize(static_cast<std::size_t>(n));
            for (int p = 0; p < n; ++p)
                columns[v][static_cast<std::size_t>(p)] = inputs[3 * (first + p) + block->slotOf[v]];
            sources[v] = columns[v].data();
        }
        block->evaluate(sources, n);
        std::copy(block->results(), block->results() + n, results + first);
    }
    return true;
}
