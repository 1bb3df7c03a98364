#include "channels/FormulaEngine.h"

// Formulas come from outside (templates, the maintenance server): the engine never needs
// strings, return statements or loop control, nor the packages of file and console functions
// and vector algorithms it never registers, so ExprTk is built without them.
#ifndef exprtk_disable_string_capabilities
#define exprtk_disable_string_capabilities
#endif
#ifndef exprtk_disable_return_statement
#define exprtk_disable_return_statement
#endif
#ifndef exprtk_disable_break_continue
#define exprtk_disable_break_continue
#endif
#ifndef exprtk_disable_rtl_io
#define exprtk_disable_rtl_io
#endif
#ifndef exprtk_disable_rtl_io_file
#define exprtk_disable_rtl_io_file
#endif
#ifndef exprtk_disable_rtl_vecops
#define exprtk_disable_rtl_vecops
#endif
#include <exprtk.hpp>

namespace formulaengine {

namespace {

using SymbolTable = exprtk::symbol_table<double>;
using ExprtkExpression = exprtk::expression<double>;
using Parser = exprtk::parser<double>;
using View = exprtk::vector_view<double>;

// Everything the formula types use (variables, numbers, arithmetic, comparison and logic
// operators, brackets, the standard functions) stays; loops, return, assignments, swap and
// variable definitions are refused.
Parser::settings_t restrictedSettings()
{
    Parser::settings_t settings;
    settings.disable_control_structure(Parser::settings_t::e_ctrl_for_loop)
        .disable_control_structure(Parser::settings_t::e_ctrl_while_loop)
        .disable_control_structure(Parser::settings_t::e_ctrl_repeat_loop)
        .disable_control_structure(Parser::settings_t::e_ctrl_return)
        .disable_all_assignment_ops()
        .disable_base_function(Parser::settings_t::e_bf_swap)
        .disable_local_vardef();
    return settings;
}

// The vector form is compiled from the engine's own text ("blockresult := <formula>"): the one
// assignment it needs is allowed there, everything else stays as refused as above.
Parser::settings_t vectorSettings()
{
    Parser::settings_t settings = restrictedSettings();
    settings.enable_assignment_operation(Parser::settings_t::e_assign_assign);
    return settings;
}

Token::Kind kindOf(exprtk::lexer::token::token_type type)
{
    using T = exprtk::lexer::token;
    switch (type) {
    case T::e_error:
    case T::e_err_symbol:
    case T::e_err_number:
    case T::e_err_sfunc: return Token::Error;
    case T::e_err_string: return Token::ErrorString;
    case T::e_number: return Token::Number;
    case T::e_symbol: return Token::Symbol;
    case T::e_string: return Token::String;
    case T::e_swap: return Token::Swap;
    case T::e_assign: return Token::Assign;
    case T::e_addass: return Token::AddAssign;
    case T::e_subass: return Token::SubAssign;
    case T::e_mulass: return Token::MulAssign;
    case T::e_divass: return Token::DivAssign;
    case T::e_modass: return Token::ModAssign;
    case T::e_lbracket: return Token::LeftBracket;
    case T::e_rbracket: return Token::RightBracket;
    case T::e_add: return Token::Add;
    case T::e_sub: return Token::Sub;
    case T::e_mul: return Token::Mul;
    case T::e_div: return Token::Div;
    default: return Token::Other;
    }
}

} // namespace

bool tokenize(const std::string &text, std::vector<Token> &tokens)
{
    exprtk::lexer::generator lexer;
    const bool ok = lexer.process(text);
    tokens.clear();
    tokens.reserve(lexer.size());
    for (std::size_t i = 0; i < lexer.size(); ++i) {
        const exprtk::lexer::token &t = lexer[i];
        tokens.push_back({kindOf(t.type), t.value, t.position});
    }
    return ok;
}

bool sameSymbol(const std::string &a, const std::string &b)
{
    return exprtk::details::imatch(a, b);
}

struct Expression::Body
{
    ExprtkExpression expression;
};

Expression::Expression() : d(new Body) {}
Expression::Expression(const Expression &other) : d(new Body(*other.d)) {}
Expression &Expression::operator=(const Expression &other)
{
    // Not ExprTk's assignment: when it drops the last copy of a symbol table, it frees the table
    // without its variables and constants. A copy swapped in lets the old body's destructor
    // release its tables whole.
    std::unique_ptr<Body> copy(new Body(*other.d));
    d.swap(copy);
    return *this;
}
Expression::~Expression() = default;

double Expression::value() const
{
    return d->expression.value();
}

struct Compiler::Private
{
    SymbolTable symbols;
    ExprtkExpression expression;
    Parser parser{restrictedSettings()};
};

Compiler::Compiler() : d(new Private) {}
Compiler::~Compiler() = default;

bool Compiler::hasSymbol(const std::string &name) const
{
    return d->symbols.symbol_exists(name);
}

void Compiler::addVariable(const std::string &name, double &value)
{
    d->symbols.add_variable(name, value);
}

bool Compiler::compile(const std::string &text)
{
    d->symbols.add_constants();
    d->expression.register_symbol_table(d->symbols);
    return d->parser.compile(text, d->expression);
}

std::vector<CompileError> Compiler::errors() const
{
    std::vector<CompileError> out;
    for (std::size_t i = 0; i < d->parser.error_count(); ++i) {
        const auto error = d->parser.get_error(i);
        out.push_back({error.token.position, static_cast<int>(error.mode), error.diagnostic});
    }
    return out;
}

Expression Compiler::expression() const
{
    Expression out;
    out.d.reset(new Expression::Body{d->expression});
    return out;
}

struct VectorExpression::Private
{
    // The views come before the symbol table and the expression, which refer to them.
    std::vector<double> results;
    std::unique_ptr<View> resultView;
    std::vector<std::unique_ptr<View>> views;
    SymbolTable symbols;
    ExprtkExpression expression;
};

VectorExpression::VectorExpression(std::size_t capacity) : d(new Private)
{
    d->results.resize(capacity);
    d->resultView = std::make_unique<View>(d->results.data(), capacity);
    d->symbols.add_vector("blockresult", *d->resultView);
}

VectorExpression::~VectorExpression() = default;

void VectorExpression::addVector(const std::string &name)
{
    // Every view is rebased before it is read.
    d->views.push_back(std::make_unique<View>(d->results.data(), d->results.size()));
    d->symbols.add_vector(name, *d->views.back());
}

bool VectorExpression::compile(const std::string &formula)
{
    d->expression.register_symbol_table(d->symbols);
    Parser parser(vectorSettings());
    return parser.compile("blockresult := " + formula, d->expression);
}

void VectorExpression::evaluate(const double *const *sources, std::size_t n)
{
    for (std::size_t v = 0; v < d->views.size(); ++v) {
        d->views[v]->rebase(const_cast<double *>(sources[v]));
        d->views[v]->set_size(n);
    }
    d->resultView->set_size(n);
    d->expression.value();
}

const double *VectorExpression::results() const
{
    return d->results.data();
}

} // namespace formulaengine
