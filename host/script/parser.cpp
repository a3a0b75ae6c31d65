// The script parser. Statements are parsed by recursive descent; expressions
// by a Pratt table that gives each token its prefix rule, its infix rule and
// its binding power, so operator precedence lives in that one table.
#include "parser.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <unordered_set>
#include <utility>

namespace ulex::script {
namespace {

// Loosest first; an infix rule binds while its precedence is at least the
// caller's minimum.
enum class Precedence {
    None,
    Or,
    And,
    Not,
    Comparison,
    Default, // ??
    BitOr,
    BitXor,
    BitAnd,
    Shift,
    Term, // + - ..
    Factor,
    Unary,
    Postfix, // calls and indexing
};

Precedence tighter(Precedence p) { return static_cast<Precedence>(static_cast<int>(p) + 1); }

struct Failure {
    SyntaxError error;
};

// The tokens the parser holds, in chunks: a reference to one stays valid as
// more are read (the parser keeps some while it reads on), and chunks let go
// at the front are used again, by this window or, a few of them, by the next
// one on the thread (each function's body is a parse of its own).
class TokenWindow {
  public:
    TokenWindow() = default;
    TokenWindow(const TokenWindow &) = delete;
    TokenWindow &operator=(const TokenWindow &) = delete;
    ~TokenWindow() {
        for (auto &chunk : chunks_) let_go(std::move(chunk));
    }

    size_t size() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    const Token &operator[](size_t i) const { return at(begin_ + i); }
    const Token &back() const { return at(end_ - 1); }
    Token &push() {
        if (end_ == chunks_.size() << bits) {
            std::vector<std::unique_ptr<Token[]>> &spare = spare_chunks();
            if (spare.empty()) {
                chunks_.push_back(std::make_unique<Token[]>(size_t{1} << bits));
            } else {
                chunks_.push_back(std::move(spare.back()));
                spare.pop_back();
            }
        }
        return at(end_++);
    }
    void drop_front(size_t n) {
        begin_ += n;
        while (begin_ >= (size_t{1} << bits)) {
            let_go(std::move(chunks_.front()));
            chunks_.erase(chunks_.begin());
            begin_ -= size_t{1} << bits;
            end_ -= size_t{1} << bits;
        }
    }

  private:
    static constexpr unsigned bits = 6;
    static constexpr size_t spares_kept = 16;
    std::vector<std::unique_ptr<Token[]>> chunks_;
    size_t begin_ = 0, end_ = 0; // over all the chunks held

    static std::vector<std::unique_ptr<Token[]>> &spare_chunks() {
        thread_local std::vector<std::unique_ptr<Token[]>> spare;
        return spare;
    }
    static void let_go(std::unique_ptr<Token[]> chunk) {
        if (spare_chunks().size() < spares_kept) spare_chunks().push_back(std::move(chunk));
    }

    Token &at(size_t i) const { return chunks_[i >> bits][i & ((size_t{1} << bits) - 1)]; }
};

class Parser;
using PrefixRule = ExprPtr (Parser::*)(const Token &);
using InfixRule = ExprPtr (Parser::*)(const Token &, ExprPtr);

struct Rule {
    PrefixRule prefix = nullptr;
    InfixRule infix = nullptr;
    Precedence precedence = Precedence::None;
};

class Parser {
  public:
    explicit Parser(TokenStream &tokens) : tokens_(tokens) {}

    void program(ItemSink &out) {
        skip_separators();
        while (peek().kind != TokenKind::End) {
            bool definition = peek().kind == TokenKind::Fn && peek(1).kind != TokenKind::LeftParen;
            if (definition && out.definitions() == Definitions::None) {
                skip_function();
                statement_end();
            } else if (definition) {
                size_t at = position();
                FunctionDef f = out.definitions() == Definitions::Whole ? function() : signature();
                f.token = at;
                f.end = position();
                statement_end();
                out.function(std::move(f));
            } else {
                StmtPtr s = statement();
                statement_end();
                out.statement(std::move(s));
            }
            skip_separators();
            release_taken();
        }
    }

    // A function's body alone, as function_rest parses it after the parameters.
    Block lone_body() {
        in_function_ = true;
        return block();
    }

    // The Pratt table, indexed by token kind; filled in after the class.
    static const std::array<Rule, static_cast<size_t>(TokenKind::Count)> &rules();

    ExprPtr integer(const Token &t) {
        if (t.decimal && t.integer > static_cast<uint64_t>(INT64_MAX))
            fail(t, "integer literal out of range");
        auto e = node(ExprKind::Integer, t);
        e->integer = static_cast<int64_t>(t.integer);
        return e;
    }
    ExprPtr number(const Token &t) {
        auto e = node(ExprKind::Double, t);
        e->number = t.number;
        return e;
    }
    ExprPtr string(const Token &t) {
        auto e = node(ExprKind::String, t);
        e->text = t.text;
        return e;
    }
    ExprPtr literal(const Token &t) {
        if (t.kind == TokenKind::Null) return node(ExprKind::Null, t);
        auto e = node(ExprKind::Bool, t);
        e->boolean = t.kind == TokenKind::True;
        return e;
    }
    ExprPtr name(const Token &t) {
        auto e = node(ExprKind::Name, t);
        e->text = t.text;
        return e;
    }
    ExprPtr grouping(const Token &) {
        ExprPtr inner = expression();
        expect(TokenKind::RightParen, "')'");
        return inner;
    }
    ExprPtr array(const Token &t) {
        auto e = node(ExprKind::Array, t);
        Nesting guard(*this);
        while (peek().kind != TokenKind::RightBracket) {
            ArrayItem item;
            item.value = expression();
            if (peek().kind == TokenKind::Colon) {
                advance();
                item.key = std::move(item.value);
                item.value = expression();
            }
            e->items.push_back(std::move(item));
            if (peek().kind != TokenKind::Comma) break;
            advance();
        }
        expect(TokenKind::RightBracket, "',' or ']'");
        for (const auto &item : e->items) {
            grow(*e, item.value);
            if (item.key) grow(*e, item.key);
        }
        return e;
    }
    ExprPtr unary(const Token &t) {
        Nesting guard(*this);
        skip_newlines();
        // The one decimal literal that only fits negated: -9223372036854775808.
        if (t.kind == TokenKind::Minus && peek().kind == TokenKind::Integer && peek().decimal &&
            peek().integer == static_cast<uint64_t>(INT64_MAX) + 1) {
            auto e = node(ExprKind::Integer, advance());
            e->integer = INT64_MIN;
            return e;
        }
        auto e = node(ExprKind::Unary, t);
        e->unary_op = t.kind == TokenKind::Minus ? UnaryOp::Negate : UnaryOp::BitNot;
        e->left = expression(Precedence::Unary);
        grow(*e, e->left);
        return e;
    }
    ExprPtr negation(const Token &t) {
        Nesting guard(*this);
        skip_newlines();
        auto e = node(ExprKind::Not, t);
        e->left = expression(Precedence::Comparison);
        grow(*e, e->left);
        return e;
    }

    // fn (a, b) { ... }: an anonymous function, a value where it is written.
    ExprPtr function_expression(const Token &t) {
        auto e = node(ExprKind::Function, t);
        e->function = std::make_unique<FunctionDef>();
        e->function->line = t.line;
        function_rest(*e->function);
        return e;
    }
    ExprPtr defaulting(const Token &t, ExprPtr left) {
        return operands(node(ExprKind::Default, t), t, std::move(left));
    }

    ExprPtr binary(const Token &t, ExprPtr left) {
        auto e = node(ExprKind::Binary, t);
        e->binary_op = binary_op(t.kind);
        return operands(std::move(e), t, std::move(left));
    }
    ExprPtr logical(const Token &t, ExprPtr left) {
        auto e = node(t.kind == TokenKind::And ? ExprKind::And : ExprKind::Or, t);
        return operands(std::move(e), t, std::move(left));
    }
    ExprPtr call(const Token &t, ExprPtr callee) {
        auto e = node(ExprKind::Call, t);
        e->left = std::move(callee);
        grow(*e, e->left);
        while (peek().kind != TokenKind::RightParen) {
            e->args.push_back(expression());
            grow(*e, e->args.back());
            if (peek().kind != TokenKind::Comma) break;
            advance();
        }
        expect(TokenKind::RightParen, "',' or ')'");
        return e;
    }
    ExprPtr index(const Token &t, ExprPtr subject) {
        auto e = node(ExprKind::Index, t);
        e->left = std::move(subject);
        grow(*e, e->left);
        if (peek().kind == TokenKind::RightBracket) {
            appends_.push_back(t); // a[] is valid only as the target of an assignment
        } else {
            e->right = expression();
            grow(*e, e->right);
        }
        expect(TokenKind::RightBracket, "']'");
        return e;
    }

  private:
    TokenStream &tokens_;
    // The tokens read and not yet released: those of the current top-level
    // statement or function, which the parser may still refer to, and any
    // looked ahead at. pos_ is the next one's index.
    TokenWindow buffer_;
    size_t pos_ = 0;
    TokenKind released_last_ = TokenKind::End; // the kind of the last token released
    int nesting_ = 0;
    int loop_depth_ = 0;
    bool in_function_ = false;
    int block_depth_ = 0;        // 0 at the top level
    std::vector<Token> appends_; // positions of a[] forms in the current statement

    struct Nesting {
        Parser &p;
        explicit Nesting(Parser &parser) : p(parser) {
            if (++p.nesting_ > max_nesting) p.fail(p.peek(), "nesting too deep");
        }
        ~Nesting() { --p.nesting_; }
    };

    const Token &peek(size_t ahead = 0) {
        if (pos_ + ahead < buffer_.size()) return buffer_[pos_ + ahead];
        return read_to(ahead);
    }
    const Token &read_to(size_t ahead) {
        while (buffer_.size() <= pos_ + ahead &&
               (buffer_.empty() || buffer_.back().kind != TokenKind::End)) {
            tokens_.next(buffer_.push());
        }
        return buffer_[std::min(pos_ + ahead, buffer_.size() - 1)];
    }
    const Token &advance() {
        const Token &t = peek();
        if (t.kind != TokenKind::End) ++pos_;
        return t;
    }
    // The next token's position in the list.
    size_t position() const { return tokens_.position() - (buffer_.size() - pos_); }
    TokenKind previous_kind() const { return pos_ > 0 ? buffer_[pos_ - 1].kind : released_last_; }
    // Between top-level items nothing refers to the tokens taken so far.
    void release_taken() {
        if (pos_ == 0) return;
        released_last_ = buffer_[pos_ - 1].kind;
        buffer_.drop_front(pos_);
        pos_ = 0;
    }

    [[noreturn]] void fail(const Token &at, std::string message) {
        throw Failure{SyntaxError{at.line, at.column, std::move(message)}};
    }
    [[noreturn]] void expected(const std::string &what) {
        fail(peek(), "expected " + what + ", found " + describe(peek()));
    }
    const Token &expect(TokenKind kind, const std::string &what) {
        if (peek().kind != kind) expected(what);
        return advance();
    }
    std::string expect_name(const std::string &what) {
        if (peek().kind != TokenKind::Name) expected(what);
        return std::string(advance().text);
    }

    void skip_newlines() {
        while (peek().kind == TokenKind::Newline) advance();
    }
    void skip_separators() {
        while (peek().kind == TokenKind::Newline || peek().kind == TokenKind::Semicolon) advance();
    }

    ExprPtr node(ExprKind kind, const Token &t) {
        return std::make_unique<Expr>(kind, t.line, t.column);
    }

    void grow(Expr &parent, const ExprPtr &child) {
        parent.depth = std::max(parent.depth, child->depth + 1);
        if (parent.depth > max_tree_depth)
            throw Failure{SyntaxError{parent.line, parent.column, "expression too deeply nested"}};
    }

    ExprPtr operands(ExprPtr e, const Token &t, ExprPtr left) {
        e->left = std::move(left);
        grow(*e, e->left);
        skip_newlines(); // an operator at the end of a line continues the expression
        e->right = expression(tighter(rules()[static_cast<size_t>(t.kind)].precedence));
        grow(*e, e->right);
        return e;
    }

    // '=', '??=' or a compound assignment such as '+=', with the operator it applies.
    static bool assignment(TokenKind kind, bool &compound, BinaryOp &op, bool &defaults) {
        switch (kind) {
        case TokenKind::Assign:
            return true;
        case TokenKind::DefaultAssign:
            defaults = true;
            return true;
#define COMPOUND(kind, spelling, binary)                                                           \
    case TokenKind::kind:                                                                          \
        compound = true;                                                                           \
        op = BinaryOp::binary;                                                                     \
        return true;
#include "tokens.def"
        default:
            return false;
        }
    }

    static BinaryOp binary_op(TokenKind kind) {
        switch (kind) {
#define BINARY(op, token, precedence)                                                              \
    case TokenKind::token:                                                                         \
        return BinaryOp::op;
#include "tokens.def"
        default:
            return BinaryOp::Add;
        }
    }

    ExprPtr expression(Precedence min = Precedence::Or) {
        Nesting guard(*this);
        const Token &first = peek();
        PrefixRule prefix = rules()[static_cast<size_t>(first.kind)].prefix;
        if (!prefix) expected("an expression");
        advance();
        ExprPtr left = (this->*prefix)(first);
        while (true) {
            const Rule &rule = rules()[static_cast<size_t>(peek().kind)];
            if (!rule.infix || rule.precedence < min) break;
            const Token &op = advance();
            left = (this->*rule.infix)(op, std::move(left));
        }
        return left;
    }

    // ---- statements ----------------------------------------------------------

    // A statement ends at a newline or ';', before a closing '}', or right
    // after a block, so `if c { f() } g()` needs no separator.
    void statement_end() {
        if (previous_kind() == TokenKind::RightBrace) return;
        switch (peek().kind) {
        case TokenKind::Newline:
        case TokenKind::Semicolon:
            advance();
            return;
        case TokenKind::RightBrace:
        case TokenKind::End:
            return;
        default:
            expected("end of statement");
        }
    }

    bool at_statement_end() {
        auto k = peek().kind;
        return k == TokenKind::Newline || k == TokenKind::Semicolon || k == TokenKind::RightBrace ||
               k == TokenKind::End;
    }

    // At the end of the file, the brace left open is the one to name.
    [[noreturn]] void unclosed(int open_line) {
        fail(peek(), "expected '}' for the '{' at line " + std::to_string(open_line));
    }

    Block block() {
        skip_newlines();
        int open_line = expect(TokenKind::LeftBrace, "'{'").line;
        Nesting guard(*this);
        ++block_depth_;
        Block body;
        skip_separators();
        while (peek().kind != TokenKind::RightBrace) {
            if (peek().kind == TokenKind::End) unclosed(open_line);
            body.push_back(statement());
            statement_end();
            skip_separators();
        }
        advance();
        --block_depth_;
        return body;
    }

    Block loop_body() {
        ++loop_depth_;
        Block body = block();
        --loop_depth_;
        return body;
    }

    // Past a function already parsed once, by its braces: its body is not
    // built, nor its tokens read. Nothing refers to the tokens held, at the
    // start of a top-level item.
    void skip_function() {
        tokens_.skip_function(position());
        buffer_.drop_front(buffer_.size());
        pos_ = 0;
        released_last_ = TokenKind::RightBrace;
    }

    // `fn NAME`, which starts a definition.
    FunctionDef named() {
        FunctionDef f;
        f.line = advance().line;
        f.name = expect_name("a function name");
        return f;
    }

    FunctionDef function() {
        FunctionDef f = named();
        function_rest(f);
        return f;
    }

    // A function definition's name and parameters; its body is passed over
    // by its braces. Nothing refers to the tokens held, which are of this
    // item alone.
    FunctionDef signature() {
        FunctionDef f = named();
        parameters(f);
        f.body_token = position();
        skip_newlines();
        int open_line = expect(TokenKind::LeftBrace, "'{'").line;
        size_t body = position();
        buffer_.drop_front(buffer_.size());
        pos_ = 0;
        if (!tokens_.skip_block(body)) unclosed(open_line);
        released_last_ = TokenKind::RightBrace;
        return f;
    }

    // A function's parameters and body, named or not.
    void function_rest(FunctionDef &f) {
        parameters(f);
        f.body_token = position();
        bool saved_function = std::exchange(in_function_, true);
        int saved_loops = std::exchange(loop_depth_, 0);
        std::vector<Token> saved_appends = std::move(appends_); // of the statement around it
        f.body = block();
        appends_ = std::move(saved_appends);
        loop_depth_ = saved_loops;
        in_function_ = saved_function;
    }

    void parameters(FunctionDef &f) {
        expect(TokenKind::LeftParen, "'('");
        // A short list is searched; a long one, where a search would be
        // quadratic, goes into a set.
        constexpr size_t searched = 8;
        std::unordered_set<std::string> seen;
        while (peek().kind != TokenKind::RightParen) {
            bool reference = peek().kind == TokenKind::Ampersand;
            if (reference) advance();
            const Token &param = peek();
            std::string p = expect_name("a parameter name");
            if (f.params.size() == searched) seen.insert(f.params.begin(), f.params.end());
            bool duplicate = f.params.size() < searched
                                 ? std::find(f.params.begin(), f.params.end(), p) != f.params.end()
                                 : !seen.insert(p).second;
            if (duplicate) fail(param, "duplicate parameter '" + p + "'");
            f.params.push_back(std::move(p));
            f.reference.push_back(reference);
            if (peek().kind != TokenKind::Comma) break;
            advance();
        }
        expect(TokenKind::RightParen, "',' or ')'");
    }

    StmtPtr statement() {
        const Token &t = peek();
        switch (t.kind) {
        case TokenKind::Let: {
            advance();
            auto s = std::make_unique<Stmt>(StmtKind::Let, t.line);
            s->name = expect_name("a variable name");
            if (peek().kind == TokenKind::Assign) {
                advance();
                skip_newlines();
                s->value = checked_expression();
            }
            return s;
        }
        case TokenKind::Const: {
            if (block_depth_ > 0) fail(t, "constants can only be defined at the top level");
            advance();
            auto s = std::make_unique<Stmt>(StmtKind::Const, t.line);
            s->name = expect_name("a constant name");
            expect(TokenKind::Assign, "'='");
            skip_newlines();
            s->value = checked_expression();
            return s;
        }
        case TokenKind::Include: {
            if (block_depth_ > 0) fail(t, "files can only be included at the top level");
            advance();
            auto s = std::make_unique<Stmt>(StmtKind::Include, t.line);
            s->name = std::string(expect(TokenKind::String, "a file name in double quotes").text);
            return s;
        }
        case TokenKind::If:
            return if_statement();
        case TokenKind::While: {
            advance();
            auto s = std::make_unique<Stmt>(StmtKind::While, t.line);
            s->value = checked_expression();
            s->body = loop_body();
            return s;
        }
        case TokenKind::For:
            return for_statement();
        case TokenKind::Fn:
            if (peek(1).kind == TokenKind::LeftParen) return expression_statement();
            fail(t, "functions can only be defined at the top level");
        case TokenKind::Try:
            return try_statement();
        case TokenKind::Catch:
            fail(t, "'catch' without 'try'");
        case TokenKind::Return: {
            if (!in_function_) fail(t, "'return' outside a function");
            advance();
            auto s = std::make_unique<Stmt>(StmtKind::Return, t.line);
            if (!at_statement_end()) s->value = checked_expression();
            return s;
        }
        case TokenKind::Break:
        case TokenKind::Continue: {
            if (loop_depth_ == 0) fail(t, describe(t.kind) + " outside a loop");
            advance();
            return std::make_unique<Stmt>(
                t.kind == TokenKind::Break ? StmtKind::Break : StmtKind::Continue, t.line);
        }
        default:
            return expression_statement();
        }
    }

    ExprPtr checked_expression() {
        appends_.clear();
        ExprPtr e = expression();
        if (!appends_.empty()) fail(peek_append(nullptr), "expected an expression, found ']'");
        return e;
    }

    // The first a[] that is not the given assignment target, as the position to report.
    const Token &peek_append(const Expr *target) const {
        for (const Token &t : appends_) {
            if (!target || t.line != target->line || t.column != target->column) return t;
        }
        return appends_.front();
    }

    StmtPtr expression_statement() {
        const Token &first = peek();
        int line = first.line;
        // Other languages' `elif` reads as a name here, and the condition after it
        // as the rest of a statement.
        bool elif = first.kind == TokenKind::Name && first.text == "elif";
        int elif_column = first.column;
        appends_.clear();
        ExprPtr e = expression();
        bool compound = false, defaults = false;
        BinaryOp compound_op = BinaryOp::Add;
        if (!assignment(peek().kind, compound, compound_op, defaults)) {
            if (elif && !at_statement_end())
                throw Failure{
                    SyntaxError{line, elif_column, "'elif' is not a keyword; use 'else if'"}};
            if (!appends_.empty()) fail(peek_append(nullptr), "expected an expression, found ']'");
            auto s = std::make_unique<Stmt>(StmtKind::Expression, line);
            s->value = std::move(e);
            return s;
        }
        const Token &assign = advance();
        const Expr *base = e.get();
        while (base->kind == ExprKind::Index) base = base->left.get();
        if (base->kind != ExprKind::Name) fail(assign, "cannot assign to this expression");
        bool appends_target = e->kind == ExprKind::Index && !e->right;
        if ((compound || defaults) && appends_target)
            fail(assign, "cannot apply " + describe(assign.kind) + " to an append (a[])");
        skip_newlines();
        ExprPtr value = expression();
        if (appends_.size() > (appends_target ? 1u : 0u))
            fail(peek_append(appends_target ? e.get() : nullptr),
                 "expected an expression, found ']'");
        auto s = std::make_unique<Stmt>(StmtKind::Assign, line);
        s->target = std::move(e);
        s->value = std::move(value);
        s->compound = compound;
        s->compound_op = compound_op;
        s->defaults = defaults;
        return s;
    }

    // try { ... } catch NAME { ... }; the catch may start on a line of its own.
    StmtPtr try_statement() {
        auto s = std::make_unique<Stmt>(StmtKind::Try, advance().line);
        s->body = block();
        size_t ahead = 0;
        while (peek(ahead).kind == TokenKind::Newline) ++ahead;
        if (peek(ahead).kind != TokenKind::Catch) expected("'catch' after the 'try' block");
        pos_ += ahead;
        advance();
        s->name = expect_name("the caught error's variable name");
        s->else_body = block();
        return s;
    }

    StmtPtr if_statement() {
        auto s = std::make_unique<Stmt>(StmtKind::If, peek().line);
        // else-if chains are kept flat so their length costs no nesting.
        while (true) {
            advance(); // 'if'
            IfBranch branch;
            branch.condition = checked_expression();
            branch.body = block();
            s->branches.push_back(std::move(branch));
            size_t ahead = 0;
            while (peek(ahead).kind == TokenKind::Newline) ++ahead;
            if (peek(ahead).kind != TokenKind::Else) break;
            pos_ += ahead;
            advance(); // 'else'
            if (peek().kind == TokenKind::If) continue;
            s->has_else = true;
            s->else_body = block();
            break;
        }
        return s;
    }

    // `for i in 0..n` as other languages count: a '..' with an integer on
    // either side, which joins their digits.
    static bool counts_by_concatenation(const Expr &e) {
        auto integer = [](const ExprPtr &side) {
            return side->kind == ExprKind::Integer ||
                   (side->kind == ExprKind::Unary && side->left->kind == ExprKind::Integer);
        };
        return e.kind == ExprKind::Binary && e.binary_op == BinaryOp::Concat &&
               (integer(e.left) || integer(e.right));
    }

    StmtPtr for_statement() {
        auto s = std::make_unique<Stmt>(StmtKind::For, advance().line);
        s->name = expect_name("a loop variable");
        if (peek().kind == TokenKind::Comma) {
            advance();
            s->key_name = std::move(s->name);
            const Token &second = peek();
            s->name = expect_name("a loop variable");
            if (s->name == s->key_name) fail(second, "the key and value variables are the same");
        }
        expect(TokenKind::In, "'in'");
        s->value = checked_expression();
        if (counts_by_concatenation(*s->value))
            throw Failure{
                SyntaxError{s->value->line, s->value->column, "'..' joins strings; use range()"}};
        s->body = loop_body();
        return s;
    }
};

const std::array<Rule, static_cast<size_t>(TokenKind::Count)> &Parser::rules() {
    static const auto table = [] {
        std::array<Rule, static_cast<size_t>(TokenKind::Count)> r{};
        auto set = [&r](TokenKind k, PrefixRule prefix, InfixRule infix, Precedence p) {
            r[static_cast<size_t>(k)] = Rule{prefix, infix, p};
        };
        using P = Precedence;
        using T = TokenKind;
        set(T::Integer, &Parser::integer, nullptr, P::None);
        set(T::Double, &Parser::number, nullptr, P::None);
        set(T::String, &Parser::string, nullptr, P::None);
        set(T::True, &Parser::literal, nullptr, P::None);
        set(T::False, &Parser::literal, nullptr, P::None);
        set(T::Null, &Parser::literal, nullptr, P::None);
        set(T::Name, &Parser::name, nullptr, P::None);
        set(T::LeftParen, &Parser::grouping, &Parser::call, P::Postfix);
        set(T::LeftBracket, &Parser::array, &Parser::index, P::Postfix);
        set(T::Minus, &Parser::unary, nullptr, P::None);
        set(T::Tilde, &Parser::unary, nullptr, P::None);
        set(T::Not, &Parser::negation, nullptr, P::None);
        set(T::Fn, &Parser::function_expression, nullptr, P::None);
        set(T::Default, nullptr, &Parser::defaulting, P::Default);
        set(T::Or, nullptr, &Parser::logical, P::Or);
        set(T::And, nullptr, &Parser::logical, P::And);
        auto set_infix = [&r](TokenKind k, Precedence p) {
            r[static_cast<size_t>(k)].infix = &Parser::binary;
            r[static_cast<size_t>(k)].precedence = p;
        };
#define BINARY(op, token, precedence) set_infix(T::token, P::precedence);
#include "tokens.def"
        return r;
    }();
    return table;
}

} // namespace

std::string_view spelling(BinaryOp op) {
    switch (op) {
#define BINARY(op, token, precedence)                                                              \
    case BinaryOp::op:                                                                             \
        return spelling(TokenKind::token);
#include "tokens.def"
    }
    return {};
}

bool parse_items(const TokenList &tokens, ItemSink &sink, SyntaxError &error) {
    TokenStream stream(tokens);
    try {
        Parser(stream).program(sink);
    } catch (const Failure &f) {
        error = f.error;
        return false;
    }
    return true;
}

bool parse_body(const TokenList &tokens, size_t at, size_t columns, Block &out,
                SyntaxError &error) {
    TokenStream stream(tokens, at, columns);
    try {
        out = Parser(stream).lone_body();
    } catch (const Failure &f) {
        error = f.error;
        return false;
    }
    return true;
}

bool parse(std::string_view source, Program &program, SyntaxError &error, int first_line) {
    struct Tree : ItemSink {
        Program &out;
        explicit Tree(Program &p) : out(p) {}
        void function(FunctionDef &&f) override { out.functions.push_back(std::move(f)); }
        void statement(StmtPtr s) override { out.body.push_back(std::move(s)); }
    } tree(program);
    TokenList tokens;
    if (lex(source, tokens, error, first_line) && parse_items(tokens, tree, error)) return true;
    program = Program{};
    return false;
}

} // namespace ulex::script
