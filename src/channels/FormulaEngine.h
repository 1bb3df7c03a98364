#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The formula engine's window onto ExprTk: its lexer, the compilation of a formula over
// variables bound to doubles, and the evaluation of a compiled formula, point by point or over
// vectors. Only FormulaEngine.cpp includes exprtk.hpp: it is the one unit that instantiates
// ExprTk, built apart from the rest with its own flags (src/CMakeLists.txt).
namespace formulaengine {

// A token of ExprTk's lexer. The operators the engine looks at keep their character as value.
struct Token
{
    enum Kind : char {
        Other = 0,
        Error,
        ErrorString,
        Number,
        Symbol,
        String,
        Swap,
        Assign,
        AddAssign,
        SubAssign,
        MulAssign,
        DivAssign,
        ModAssign,
        LeftBracket = '(',
        RightBracket = ')',
        Add = '+',
        Sub = '-',
        Mul = '*',
        Div = '/',
    };
    Kind kind = Other;
    std::string value;
    std::size_t position = 0;
};

// Splits text into tokens; false when the lexer failed (tokens then holds what it read).
bool tokenize(const std::string &text, std::vector<Token> &tokens);

// Case-insensitive comparison of a symbol, as ExprTk compares names.
bool sameSymbol(const std::string &a, const std::string &b);

struct CompileError
{
    std::size_t position = 0;
    int mode = 0; // ExprTk's error mode (1 syntax, 2 token, 4 numeric, 5 symbol, 6 lexer, ...)
    std::string message;
};

// A compiled formula; copies share the body, as ExprTk's expressions do. An empty one (never
// compiled) evaluates to NaN.
class Expression
{
public:
    Expression();
    Expression(const Expression &other);
    Expression &operator=(const Expression &other);
    ~Expression();

    // Evaluates with the current values of the variables it was compiled over.
    double value() const;

private:
    friend class Compiler;
    struct Body;
    std::unique_ptr<Body> d;
};

// One symbol table, one parser and the expression they compile into. The parser refuses
// loops, return, assignments, swap and variable definitions: a formula can neither hang nor
// allocate.
class Compiler
{
public:
    Compiler();
    ~Compiler();
    Compiler(const Compiler &) = delete;
    Compiler &operator=(const Compiler &) = delete;

    bool hasSymbol(const std::string &name) const;
    // Binds name to value for every later compilation (value must outlive the expressions).
    void addVariable(const std::string &name, double &value);
    // Adds the standard constants (pi, epsilon, inf), registers the symbol table with the
    // expression and compiles text into it.
    bool compile(const std::string &text);
    std::vector<CompileError> errors() const;
    // The expression of the last compilation (shared with the compiler until it compiles again).
    Expression expression() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A formula compiled over vectors: "blockresult := <formula>", where the variables and the result
// are views of up to capacity points that are pointed at the values of each stretch.
class VectorExpression
{
public:
    explicit VectorExpression(std::size_t capacity);
    ~VectorExpression();
    VectorExpression(const VectorExpression &) = delete;
    VectorExpression &operator=(const VectorExpression &) = delete;

    // Adds a variable; the sources of evaluate() come in the order of these calls.
    void addVector(const std::string &name);
    // Compiles formula with the variables added so far, the same restrictions as Compiler's.
    bool compile(const std::string &formula);
    // Evaluates n points (at most capacity); variable i reads sources[i][0..n).
    void evaluate(const double *const *sources, std::size_t n);
    // The results of the last evaluate(), capacity points of storage.
    const double *results() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace formulaengine
