// The script lexer: names, keywords, number and string literals, operators,
// comments and statement-ending newlines, with byte-exact line and column.
#include "lexer.hpp"

#include "flat_index.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace ulex::script {
namespace {

// Scans a source once from front to back, picks each token's reader by its first byte, and appends
// the result to the parallel arrays of a TokenList. A reader that fails records a position and
// message and returns false, which ends the run; lex then empties the list, so a caller never gets
// part of a file's tokens. Between tokens the lexer carries its position, the bracket depth and
// whether the last token was a newline. On a finished list, TokenStream can pass over whole bodies
// by counting braces. The spelling tables and the texts for messages are generated from the same
// tokens.def.
struct Spelled {
    std::string_view text;
    TokenKind kind;
};

constexpr Spelled keywords[] = {
#define KEYWORD(kind, spelling) {spelling, TokenKind::kind},
#include "tokens.def"
};

// A compound operator is a symbol like the others here; its third field, op, is not needed to
// recognise it.
constexpr Spelled symbols[] = {
#define SYMBOL(kind, spelling) {spelling, TokenKind::kind},
#define COMPOUND(kind, spelling, op) SYMBOL(kind, spelling)
#include "tokens.def"
};

// The symbols by their first byte, longest first, so "<=" is not read as "<"
// then "=".
struct SymbolsByFirst {
    std::array<std::vector<const Spelled *>, 256> of;
    SymbolsByFirst() {
        // Indexed as unsigned, since a plain char may be negative for bytes from 0x80 up.
        for (const Spelled &s : symbols) of[static_cast<unsigned char>(s.text[0])].push_back(&s);
        // The order among equal lengths does not matter: two different spellings of one length
        // cannot both match.
        for (auto &list : of)
            std::sort(list.begin(), list.end(), [](const Spelled *a, const Spelled *b) {
                return a->text.size() > b->text.size();
            });
    }
};

const SymbolsByFirst &symbols_by_first() {
    // Built on the first call and then shared; the language makes this initialisation safe across
    // threads.
    static const SymbolsByFirst table;
    return table;
}

// The keywords by their first byte.
struct KeywordsByFirst {
    std::array<std::vector<const Spelled *>, 256> of;
    KeywordsByFirst() {
        for (const Spelled &k : keywords) of[static_cast<unsigned char>(k.text[0])].push_back(&k);
    }
};

// The keyword a name spells, or Name.
TokenKind keyword_kind(std::string_view name) {
    static const KeywordsByFirst table;
    // Reads name[0], so the name must not be empty; name() is called only at a byte that starts
    // one. The lists need no sorting, because whole spellings are compared.
    for (const Spelled *k : table.of[static_cast<unsigned char>(name[0])])
        if (k->text == name) return k->kind;
    return TokenKind::Name;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII only, whatever the locale: a letter such as é can stand in strings and comments but not in
// names.
constexpr bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// By byte, for the loop over a name's bytes: one look-up, not five tests.
constexpr std::array<bool, 256> name_chars = [] {
    std::array<bool, 256> chars{};
    for (int c = 0; c < 256; ++c)
        chars[static_cast<size_t>(c)] =
            is_name_start(static_cast<char>(c)) || is_digit(static_cast<char>(c));
    return chars;
}();
bool is_name_char(char c) { return name_chars[static_cast<unsigned char>(c)]; }

// The -1 also covers the '\0' that peek gives past the end, so loops over hex digits stop there.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte as it reads in a message: itself when printable, else \xHH.
std::string show_byte(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    // Room for four characters and the terminator. Of a character of several bytes only the one
    // given is shown: é gives \xC3 for its first byte.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", u);
    return buf;
}

// The caller has ruled out surrogates and values above 0x10FFFF. U+20AC takes the three-byte
// branch and gives E2 82 AC: the top 4 bits, then 6 and 6.
void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Reads a source's tokens into a token list, one after another.
class Lexer {
  public:
    // The source is only viewed and the list only referred to, so both must outlive the lexer. The
    // tokens' text is copied into the list, which does not need the source afterwards.
    Lexer(std::string_view source, TokenList &out, int first_line)
        : src_(source), out_(out), line_(first_line) {}

    // Every token, then End; false with `error` at a malformed token.
    bool run(SyntaxError &error) {
        error_ = &error;
        while (true) {
            // Done before the end is tested, so that trailing blanks or a last comment lead to End
            // and not to a token.
            skip_blanks();
            if (pos_ >= src_.size()) break;
            if (!next_token()) return false;
        }
        emit(TokenKind::End, line_, column_);
        return true;
    }

  private:
    std::string_view src_;
    TokenList &out_;
    FlatIndex names_; // the names met: their spans
    SyntaxError *error_ = nullptr;
    // False at the start, so a source that opens with a blank line does begin with a Newline
    // token.
    bool newline_last_ = false; // the last token made was a statement end
    size_t pos_ = 0;
    int line_;
    // Counted in bytes from 1: a tab moves it by one, an é by two.
    int column_ = 1;
    int bracket_depth_ = 0; // open ( and [ whose newlines are not statement ends

    // Past the end this gives '\0', which a source may also contain; loops that must tell the two
    // apart ask at_end as well.
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
    }
    bool at_end(size_t ahead = 0) const { return pos_ + ahead >= src_.size(); }

    // Needs a byte at pos_. Code that moves pos_ without it has to update column_ itself and must
    // not cross a newline.
    void advance() {
        if (src_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }

    // Returns false in every case, so that a reader can report and give up in one statement.
    bool fail(int line, int column, std::string message) {
        error_->line = line;
        error_->column = column;
        error_->message = std::move(message);
        return false;
    }

    void skip_blanks() {
        while (!at_end()) {
            char c = peek();
            // With '\r' a blank, a line ending in "\r\n" still makes a single statement end. A
            // comment stops short of its newline for the same reason: that newline ends the
            // statement before it.
            if (c == ' ' || c == '\t' || c == '\r') {
                advance();
            } else if (c == '#') {
                while (!at_end() && peek() != '\n') advance();
            } else if (c == '\n' && bracket_depth_ > 0) {
                advance();
            } else {
                break;
            }
        }
    }

    void emit(const Token &t) {
        uint32_t payload = 0;
        if (t.kind == TokenKind::Name || t.kind == TokenKind::String) {
            payload = span(t.text);
        } else if (t.kind == TokenKind::Integer && t.integer < TokenList::in_numbers) {
            payload = static_cast<uint32_t>(t.integer);
        } else if (t.kind == TokenKind::Integer || t.kind == TokenKind::Double) {
            uint64_t bits = t.integer;
            if (t.kind == TokenKind::Double) std::memcpy(&bits, &t.number, sizeof bits);
            payload = static_cast<uint32_t>(out_.numbers_.size()) | TokenList::in_numbers;
            out_.numbers_.push_back(bits);
        }
        emit(t.kind, t.line, t.column, payload, t.decimal);
    }
    // A token whose payload, if any, is stored already.
    void emit(TokenKind kind, int line, int column, uint32_t payload = 0, bool decimal = false) {
        // Both forms of emit come through here, so the flag and the parallel arrays stay in step:
        // one index means the same token in each.
        newline_last_ = kind == TokenKind::Newline;
        out_.tokens_.push_back({line, payload});
        out_.kinds_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(kind) |
                                                   (decimal ? TokenList::decimal_bit : 0)));
        out_.columns_.push_back(column);
    }

    // The bytes into the list's text, as a span's index. A source is at most
    // max_script_bytes, far below 32 bits.
    uint32_t span(std::string_view bytes) {
        // Offsets and not views, because text_ may move as it grows. The offset is taken before
        // the bytes are appended.
        out_.spans_.push_back(
            {static_cast<uint32_t>(out_.text_.size()), static_cast<uint32_t>(bytes.size())});
        out_.text_ += bytes;
        return static_cast<uint32_t>(out_.spans_.size() - 1);
    }

    // A name's span, the same for every token of the name: a file names
    // the same few things over and over.
    uint32_t name_span(std::string_view name) {
        uint32_t hash = name_hash(name);
        uint32_t known = names_.find(hash, [&](uint32_t span) {
            // The view is made anew for each comparison, since adding a name can move text_.
            // String literals are not entered in names_, so a string equal to a name has a span of
            // its own.
            const TokenList::Span &s = out_.spans_[span];
            return std::string_view(out_.text_).substr(s.offset, s.length) == name;
        });
        if (known != FlatIndex::none) return known;
        uint32_t made = span(name);
        names_.add(hash, made);
        return made;
    }

    // Called before anything is consumed, so the token, and errors about it as a whole, point at
    // its first byte.
    Token start_token(TokenKind kind) const {
        Token t;
        t.kind = kind;
        t.line = line_;
        t.column = column_;
        return t;
    }

    bool next_token() {
        char c = peek();
        if (c == '\n') {
            // Runs of blank lines make one statement end.
            if (!newline_last_) emit(TokenKind::Newline, line_, column_);
            // Passed over even when no token was made, or run would meet the same newline forever.
            advance();
            return true;
        }
        // A number starts with a digit: a sign or a leading point goes to punctuation.
        if (is_digit(c)) return number();
        if (is_name_start(c)) return name();
        if (c == '"') return string();
        return punctuation();
    }

    bool name() {
        int column = column_;
        size_t start = pos_;
        while (pos_ < src_.size() && is_name_char(src_[pos_])) ++pos_; // never a newline
        column_ += static_cast<int>(pos_ - start);
        std::string_view text = src_.substr(start, pos_ - start);
        TokenKind kind = keyword_kind(text);
        // A keyword needs no payload, its kind says everything.
        emit(kind, line_, column, kind == TokenKind::Name ? name_span(text) : 0);
        return true;
    }

    bool number() {
        Token t = start_token(TokenKind::Integer);
        size_t start = pos_;
        if (peek() == '0' &&
            (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'b' || peek(1) == 'B')) {
            bool hex = peek(1) == 'x' || peek(1) == 'X';
            unsigned base = hex ? 16 : 2;
            advance();
            advance();
            uint64_t value = 0;
            bool any = false;
            bool overflow = false;
            // Goes on over all name bytes, not just valid digits, so 0x1G is an error at the G and
            // not the number 1 followed by a name.
            while (!at_end() && is_name_char(peek())) {
                int d = hex_value(peek());
                if (d < 0 || static_cast<unsigned>(d) >= base)
                    return fail(line_, column_,
                                std::string("invalid digit '") + show_byte(peek()) + "' in " +
                                    (hex ? "hexadecimal" : "binary") + " literal");
                // Tests whether value * base + d would exceed 64 bits, without computing it: once
                // value is 0x1000000000000000, one more hex digit is too many. The flag is only
                // noted, so that a bad digit further on is reported first.
                if (value > (UINT64_MAX - static_cast<unsigned>(d)) / base) overflow = true;
                value = value * base + static_cast<unsigned>(d);
                any = true;
                advance();
            }
            if (!any)
                return fail(t.line, t.column,
                            std::string("expected ") + (hex ? "hexadecimal" : "binary") +
                                " digits after '" + std::string(src_.substr(start, 2)) + "'");
            if (overflow) return fail(t.line, t.column, "integer literal out of range");
            t.integer = value;
            emit(t);
            return true;
        }
        while (!at_end() && is_digit(peek())) advance();
        bool is_double = false;
        // A point belongs to the number only when a digit follows; otherwise it is left for the
        // next token.
        if (peek() == '.' && is_digit(peek(1))) {
            is_double = true;
            advance();
            while (!at_end() && is_digit(peek())) advance();
        }
        // Likewise the e needs a digit after it or after its sign: 2e-3 is read whole, while in 1e
        // the e stays behind and is refused below.
        if ((peek() == 'e' || peek() == 'E') &&
            (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
            is_double = true;
            advance();
            if (peek() == '+' || peek() == '-') advance();
            while (!at_end() && is_digit(peek())) advance();
        }
        // Keeps 12ab from being read as a number and then a name.
        if (!at_end() && is_name_char(peek()))
            return fail(line_, column_,
                        "invalid character '" + show_byte(peek()) + "' in number literal");
        std::string_view digits = src_.substr(start, pos_ - start);
        if (is_double) {
            t.kind = TokenKind::Double;
            // from_chars ignores the locale, so the point is always '.'. A value a double cannot
            // hold, such as 1e999, is an error and does not become infinity.
            auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
            if (ec != std::errc() || end != digits.data() + digits.size())
                return fail(t.line, t.column, "double literal out of range");
        } else {
            // Values up to 18446744073709551615 pass here; the mark lets the parser apply a
            // narrower range to decimal literals, while hexadecimal and binary ones may use all 64
            // bits.
            t.decimal = true;
            auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), t.integer);
            if (ec != std::errc() || end != digits.data() + digits.size())
                return fail(t.line, t.column, "integer literal out of range");
        }
        emit(t);
        return true;
    }

    bool string() {
        Token t = start_token(TokenKind::String);
        std::string text; // decoded
        advance();        // opening quote
        while (true) {
            // A string ends on its own line. The error points at the opening quote, not at the
            // place where the line ran out.
            if (at_end() || peek() == '\n') return fail(t.line, t.column, "unterminated string");
            char c = peek();
            if (c == '"') {
                advance();
                break;
            }
            if (c != '\\') {
                // Bytes are copied as they stand, with no check that they form valid UTF-8.
                text += c;
                advance();
                continue;
            }
            // The backslash's position, taken before it is consumed, for errors about this escape.
            int esc_line = line_, esc_column = column_;
            advance();
            // A backslash before a newline does not continue the string.
            if (at_end() || peek() == '\n') return fail(t.line, t.column, "unterminated string");
            char e = peek();
            advance();
            switch (e) {
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '0':
                // Takes no further digits: "\012" is a zero byte followed by 12. The span's length
                // keeps the zero byte from ending the string.
                text += '\0';
                break;
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 'x': {
                int hi = hex_value(peek());
                // Both digits are required: \x41 gives 4 * 16 + 1 = 65, an A. From \x80 up the
                // result is a single raw byte, not an encoded character.
                int lo = hi < 0 ? -1 : hex_value(peek(1));
                if (lo < 0)
                    return fail(esc_line, esc_column, "expected two hexadecimal digits after \\x");
                advance();
                advance();
                text += static_cast<char>(hi * 16 + lo);
                break;
            }
            case 'u':
                if (!unicode_escape(text, esc_line, esc_column)) return false;
                break;
            default:
                return fail(esc_line, esc_column, "invalid escape '\\" + show_byte(e) + "'");
            }
        }
        // A view of the local string, good only until emit has copied its bytes into the list.
        t.text = text;
        emit(t);
        return true;
    }

    // \u{H...}: one to six hex digits naming a Unicode scalar value, stored as UTF-8.
    bool unicode_escape(std::string &out, int line, int column) {
        if (peek() != '{') return fail(line, column, "expected '{' after \\u");
        advance();
        uint32_t cp = 0;
        int digits = 0;
        while (hex_value(peek()) >= 0) {
            // Checked before the digit is added, so cp stays within 0xFFFFFF and cannot overflow.
            // Leading zeros count as digits.
            if (++digits > 6) return fail(line, column, "\\u{...} has more than six digits");
            cp = cp * 16 + static_cast<uint32_t>(hex_value(peek()));
            advance();
        }
        // Also reached at the end of the source, where peek gives '\0'.
        if (peek() != '}')
            return fail(line, column, "expected hexadecimal digits and '}' in \\u{...}");
        advance();
        if (digits == 0) return fail(line, column, "empty \\u{}");
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail(line, column, "\\u{...} is not a Unicode scalar value");
        append_utf8(out, cp);
        return true;
    }

    bool punctuation() {
        std::string_view rest = src_.substr(pos_);
        const Spelled *match = nullptr;
        // Compared byte by byte: a symbol is at most three bytes, shorter than
        // a call of memcmp.
        auto starts_with = [&rest](std::string_view symbol) {
            if (symbol.size() > rest.size()) return false;
            // From 1, as the table's list was chosen by the first byte.
            for (size_t i = 1; i < symbol.size(); ++i)
                if (rest[i] != symbol[i]) return false;
            return true;
        };
        // The first match is the longest one, thanks to the table's order.
        for (const Spelled *s : symbols_by_first().of[static_cast<unsigned char>(peek())]) {
            if (starts_with(s->text)) {
                match = s;
                break;
            }
        }
        if (match) {
            int column = column_;
            pos_ += match->text.size(); // never a newline
            column_ += static_cast<int>(match->text.size());
            if (match->kind == TokenKind::LeftParen) ++out_.parens_;
            // Braces do not change the depth, so a block outside brackets keeps its statement
            // ends.
            if (match->kind == TokenKind::LeftParen || match->kind == TokenKind::LeftBracket) {
                ++bracket_depth_;
            } else if ((match->kind == TokenKind::RightParen ||
                        match->kind == TokenKind::RightBracket) &&
                       bracket_depth_ > 0) {
                // Never below zero, so a stray closing bracket does not upset the handling of
                // later newlines. Whether the pairs match is not checked here.
                --bracket_depth_;
            }
            emit(match->kind, line_, column);
            return true;
        }
        return fail(line_, column_, "unexpected character '" + show_byte(peek()) + "'");
    }
};

bool lex(std::string_view source, TokenList &out, SyntaxError &error, int first_line) {
    // The lexer only appends, so tokens from an earlier use must go first.
    out = TokenList();
    if (Lexer(source, out, first_line).run(error)) return true;
    out = TokenList();
    return false;
}

void TokenStream::skip_function(size_t fn) {
    // The first '{' from fn on is taken as the body's. Neither loop tests for End, which is why
    // the list must be known to parse.
    size_t i = fn;
    while (tokens_.kind(i) != TokenKind::LeftBrace) ++i;
    for (int depth = 0;; ++i) {
        TokenKind k = tokens_.kind(i);
        // For { { } } the depth goes 1, 2, 1, 0, and the stream goes on after the last brace.
        depth += k == TokenKind::LeftBrace ? 1 : k == TokenKind::RightBrace ? -1 : 0;
        if (depth == 0) break;
    }
    next_ = i + 1;
}

bool TokenStream::skip_block(size_t first) {
    size_t i = first;
    // Starts at 1 for the '{' already behind `first`. The step after the closing brace leaves i
    // just past it: if token 7 closes the block, next_ is 8.
    for (int depth = 1; depth > 0; ++i) {
        TokenKind k = tokens_.kind(i);
        if (k == TokenKind::End) {
            next_ = i;
            return false;
        }
        depth += k == TokenKind::LeftBrace ? 1 : k == TokenKind::RightBrace ? -1 : 0;
    }
    next_ = i;
    return true;
}

size_t TokenList::keep_columns(size_t first, size_t end) {
    // With 10 columns kept already, tokens 40 to 44 take places 10 to 14 and the result is 10;
    // TokenStream then finds token 42's at 10 + (42 - 40) = 12.
    size_t at = kept_columns_.size();
    for (size_t i = first; i < end && i < columns_.size(); ++i)
        kept_columns_.push_back(columns_[i]);
    return at;
}

std::string_view spelling(TokenKind kind) {
    switch (kind) {
#define SYMBOL(kind, spelling)                                                                     \
    case TokenKind::kind:                                                                          \
        return spelling;
#define KEYWORD(kind, spelling) SYMBOL(kind, spelling)
#define COMPOUND(kind, spelling, op) SYMBOL(kind, spelling)
#include "tokens.def"
    // Kinds with a description and no fixed spelling end here; describe relies on the empty
    // result.
    default:
        return {};
    }
}

std::string describe(TokenKind kind) {
    // Kinds with a description of their own return it; symbols and keywords fall through to their
    // quoted spelling.
    switch (kind) {
#define TOKEN(kind, description)                                                                   \
    case TokenKind::kind:                                                                          \
        return description;
#include "tokens.def"
    default:
        break;
    }
    std::string_view text = spelling(kind);
    if (text.empty()) return "a token";
    return "'" + std::string(text) + "'";
}

std::string describe(const Token &token) {
    // Only a name shows its text; a string or number is described by its kind alone.
    if (token.kind == TokenKind::Name) return "name '" + std::string(token.text) + "'";
    return describe(token.kind);
}

} // namespace ulex::script
