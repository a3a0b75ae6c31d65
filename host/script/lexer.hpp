// The script lexer: turns source bytes into tokens with their line and column,
// or stops at the first malformed token with a syntax error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    std::string_view text; // a name, or a string literal's decoded bytes, in its token list
    uint64_t integer = 0;  // an integer literal's bits
    bool decimal = false;  // the integer was written in decimal (range checked by the parser)
    double number = 0.0;   // a double literal
};

// A syntax error at a position; the first one found stops lexing or parsing.
struct SyntaxError {
    int line = 0;
    int column = 0;
    std::string message;
};

// A file's tokens, lexed once and kept compact: the parser reads them again
// each time the program is walked, without the source. Newlines inside
// parentheses and brackets are not statement ends, so the lexer drops them
// there and calls and array literals may span lines. The last token is End.
class TokenList {
  public:
    size_t size() const { return tokens_.size(); }
    // Token i into `out`, whose text's room is used again; i < size().
    void read(size_t i, Token &out) const;
    TokenKind kind(size_t i) const { return static_cast<TokenKind>(kinds_[i] & (decimal_bit - 1)); }
    // How many '(' the list holds: at least as many as the calls written.
    size_t parens() const { return parens_; }
    // Only syntax errors show a column, and the parser finds them on the
    // first reading, but for function bodies passed over then and parsed
    // later: their columns are kept apart and the others let go once the
    // list has parsed. Tokens read after that give column 0 unless kept.
    void drop_columns() { columns_ = {}; }
    // The columns of tokens [first, end), before they are dropped: where
    // they start among those kept, for TokenStream.
    size_t keep_columns(size_t first, size_t end);
    static constexpr size_t no_columns = ~size_t{0};

  private:
    friend class Lexer;
    friend class TokenStream;
    // A name's or string's span; an integer below 2^31 itself, a larger one's
    // or a double's bits an index into numbers_ with the top bit set.
    struct Packed {
        int line;
        uint32_t payload;
    };
    static constexpr uint32_t in_numbers = uint32_t{1} << 31;
    static constexpr uint8_t decimal_bit = 0x80; // of a kind's byte
    static_assert(static_cast<size_t>(TokenKind::Count) <= decimal_bit);
    struct Span {
        uint32_t offset;
        uint32_t length;
    };
    // Grown a chunk at a time, never copied: a list as large as the source
    // takes no room beyond its last chunk, even while it grows.
    template <class T>
    class Chunked {
      public:
        size_t size() const { return size_; }
        const T &operator[](size_t i) const { return chunks_[i >> bits][i & (chunk - 1)]; }
        void push_back(const T &v) {
            if ((size_ & (chunk - 1)) == 0) add_chunk();
            chunks_.back()[size_ & (chunk - 1)] = v;
            ++size_;
        }

      private:
        static constexpr unsigned bits = 12;
        static constexpr size_t chunk = size_t{1} << bits;
        std::vector<std::unique_ptr<T[]>> chunks_;
        size_t size_ = 0;

        // Apart, so that push_back is small enough to be inlined.
        [[gnu::noinline]] void add_chunk() { chunks_.push_back(std::make_unique<T[]>(chunk)); }
    };
    Chunked<Packed> tokens_;
    Chunked<uint8_t> kinds_;    // by token: its kind, with decimal_bit for a decimal integer
    Chunked<int> columns_;      // by token, until dropped
    Chunked<int> kept_columns_; // of the token ranges keep_columns was given
    Chunked<Span> spans_;       // into text_
    Chunked<uint64_t> numbers_; // integer bits, or a double's
    std::string text_;          // the bytes of names (each once) and decoded strings
    size_t parens_ = 0;
};

// The tokens of a whole source into `out`, lines counted from `first_line`
// (so the files of one program number theirs apart); false, with the error,
// at the first malformed token.
bool lex(std::string_view source, TokenList &out, SyntaxError &error, int first_line = 1);

// The tokens of a list from position `first`, for the parser, which asks for
// them one by one; End again and again after the last.
class TokenStream {
  public:
    // `columns`: where the columns of the tokens from `first` are kept, if they are.
    explicit TokenStream(const TokenList &tokens, size_t first = 0,
                         size_t columns = TokenList::no_columns)
        : tokens_(tokens), first_(first), next_(first), columns_(columns) {}

    void next(Token &out);
    size_t position() const { return next_; } // of the next token taken
    // On from the token after the body of the function whose `fn` is token
    // `fn`, of a list known to parse.
    void skip_function(size_t fn);
    // On from the '}' that closes the block whose first token (after its
    // '{') is `first`; false, at End, when no brace closes it.
    bool skip_block(size_t first);

  private:
    const TokenList &tokens_;
    size_t first_;
    size_t next_;
    size_t columns_;
};

// Read for every token the parser takes: inline, in the parser's loop.
inline void TokenList::read(size_t i, Token &t) const {
    const Packed &p = tokens_[i];
    uint8_t kind = kinds_[i];
    t.kind = static_cast<TokenKind>(kind & (decimal_bit - 1));
    t.decimal = (kind & decimal_bit) != 0;
    t.line = p.line;
    t.column = i < columns_.size() ? columns_[i] : 0;
    t.integer = 0;
    t.number = 0.0;
    if (t.kind == TokenKind::Name || t.kind == TokenKind::String) {
        const Span &span = spans_[p.payload];
        t.text = std::string_view(text_.data() + span.offset, span.length); // within text_
        return;
    }
    t.text = {};
    if (t.kind == TokenKind::Integer)
        t.integer = (p.payload & in_numbers) != 0 ? numbers_[p.payload & ~in_numbers] : p.payload;
    if (t.kind == TokenKind::Double)
        std::memcpy(&t.number, &numbers_[p.payload & ~in_numbers], sizeof t.number);
}

inline void TokenStream::next(Token &out) {
    size_t i = std::min(next_, tokens_.size() - 1);
    tokens_.read(i, out);
    if (columns_ != TokenList::no_columns && columns_ + (i - first_) < tokens_.kept_columns_.size())
        out.column = tokens_.kept_columns_[columns_ + (i - first_)];
    if (next_ < tokens_.size()) ++next_;
}

// How a token reads in "expected X, found Y".
std::string describe(const Token &token);
std::string describe(TokenKind kind);
// A symbol's or keyword's spelling ("+", "while"); empty for the other kinds.
std::string_view spelling(TokenKind kind);

} // namespace ulex::script
