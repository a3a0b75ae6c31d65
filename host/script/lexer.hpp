// The script lexer: turns source bytes into tokens with their line and column,
// or stops at the first malformed token with a syntax error.
#pragma once

#include <cstdint>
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

// Newlines inside parentheses and brackets are not statement ends, so the
// lexer drops them there and calls and array literals may span lines. Lines
// count from `first_line`, so the files of one program number theirs apart.
bool tokenize(std::string_view source, std::vector<Token> &tokens, SyntaxError &error,
              int first_line = 1);

// How a token reads in "expected X, found Y".
std::string describe(const Token &token);
std::string describe(TokenKind kind);
// A symbol's or keyword's spelling ("+", "while"); empty for the other kinds.
std::string_view spelling(TokenKind kind);

} // namespace ulex::script
