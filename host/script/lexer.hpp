// The script lexer: turns source bytes into tokens with their line and column,
// or stops at the first malformed token with a syntax error.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::script {

enum class TokenKind {
#define TOKEN(kind, description) kind,
#define SYMBOL(kind, spelling) kind,
#define KEYWORD(kind, spelling) kind,
#define COMPOUND(kind, spelling, op) kind,
#include "tokens.def"
    Count // number of kinds, for tables indexed by kind
};

struct Token {
    TokenKind kind = TokenKind::End;
    int line = 1;
    int column = 1;
    std::string text;     // a name, or a string literal's decoded bytes
    uint64_t integer = 0; // an integer literal's bits
    bool decimal = false; // the integer was written in decimal (range checked by the parser)
    double number = 0.0;  // a double literal
};

// A syntax error at a position; the first one found stops lexing or parsing.
struct SyntaxError {
    int line = 0;
    int column = 0;
    std::string message;
};

// The tokens of a source, made as the parser asks for them, so that a
// program's tokens are never all held at once. Newlines inside parentheses
// and brackets are not statement ends, so the lexer drops them there and
// calls and array literals may span lines. Lines count from `first_line`, so
// the files of one program number theirs apart.
class Lexer;
class TokenStream {
  public:
    TokenStream(std::string_view source, int first_line);
    ~TokenStream();
    TokenStream(const TokenStream &) = delete;
    TokenStream &operator=(const TokenStream &) = delete;

    // Appends the next token to `out` (End at the end of the source, and
    // again after it); false, with the error, at a malformed token.
    bool next(std::deque<Token> &out, SyntaxError &error);

  private:
    std::unique_ptr<Lexer> lexer_;
};

// Whether the whole source is well-formed tokens; the first malformed one's
// error otherwise. The parser's errors come after the lexer's.
bool check_tokens(std::string_view source, SyntaxError &error, int first_line = 1);

// How a token reads in "expected X, found Y".
std::string describe(const Token &token);
std::string describe(TokenKind kind);
// A symbol's or keyword's spelling ("+", "while"); empty for the other kinds.
std::string_view spelling(TokenKind kind);

} // namespace ulex::script
