// Reading a script and its includes. Every file's lines are numbered after
// those of the files read before it, so one line number tells diagnostics the
// file and the line within it.
#include "sources.hpp"

#include "parser.hpp"
#include "top_level.hpp"
#include "whole_file.hpp"

#include "diagnostics.hpp"

#include <deque>
#include <filesystem>
#include <set>
#include <unordered_set>

namespace ulex::script {
namespace {

namespace fs = std::filesystem;

// Includes nest at most this deep: far beyond any program's, and shallow
// enough that reading them never runs out of stack.
constexpr int max_include_depth = 100;

// The path as the script wrote it, a NUL byte shown as \0.
std::string shown(std::string_view path) {
    std::string out = "\"";
    for (char c : path) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out + "\"";
}

// An included file's bytes as the first reading read them, for a program
// read again (a pipe gives its bytes once).
struct IncludeRead {
    bool read;
    std::string source, error;
};

class Loader {
  public:
    // Checked: every function's body is parsed and an error is reported.
    // Else the bodies are passed over by their braces, for the compiler
    // parses them, and a failure is silent: the program is then read again
    // checked, so that the error reported is the first in reading order.
    Loader(Program &out, bool checked, std::deque<IncludeRead> &reads)
        : out_(out), checked_(checked), reads_(reads) {}

    // One file's functions into the program; its statements are checked and
    // let go, but for its includes, read once the whole file has parsed.
    bool file(std::string_view source, const std::string &name, const fs::path &dir, int depth) {
        int first = next_line_;
        out_.files.push_back(SourceFile{name, first});
        SyntaxError syntax;
        TokenList &tokens = out_.tokens.emplace_back();
        // A function's tree is let go once it has parsed: the compiler parses
        // its body again from the tokens, or for the first time, with the
        // columns of its tokens kept for the errors it may find.
        struct Items : ItemSink {
            Program &out;
            TokenList &tokens;
            size_t file;
            bool checked;
            std::vector<StmtPtr> includes;
            std::vector<TopLevelName> &names;
            // An argument that this file declared before, or that repeats
            // one (callee, place and name), changes nothing: not kept.
            std::unordered_set<std::string> known;
            Items(Program &p, TokenList &t, size_t f, bool c)
                : out(p), tokens(t), file(f), checked(c), names(p.top_level_names.emplace_back()) {}
            Definitions definitions() const override {
                return checked ? Definitions::Whole : Definitions::Signatures;
            }
            void function(FunctionDef &&f) override {
                f.body = Block();
                f.file = file;
                if (!checked) f.columns = tokens.keep_columns(f.body_token, f.end);
                out.functions.push_back(std::move(f));
            }
            void statement(StmtPtr s) override {
                if (s->kind == StmtKind::Include) {
                    names.emplace_back().line = s->line;
                    includes.push_back(std::move(s));
                    return;
                }
                size_t first = names.size();
                names_of(*s, names);
                auto kept = names.begin() + static_cast<std::ptrdiff_t>(first);
                for (auto n = kept; n != names.end(); ++n) {
                    bool argument = n->kind == TopLevelName::Kind::Argument;
                    if (argument && known.count(n->name)) continue;
                    std::string key =
                        argument ? n->callee + '\0' + std::to_string(n->position) + '\0' + n->name
                                 : n->name;
                    if (!known.insert(std::move(key)).second && argument) continue;
                    if (kept != n) *kept = std::move(*n);
                    ++kept;
                }
                names.erase(kept, names.end());
            }
        } items(out_, tokens, out_.files.size() - 1, checked_);
        if (!lex(source, tokens, syntax, first) || !parse_items(tokens, items, syntax)) {
            if (checked_)
                report_syntax_error(name, syntax.line - first + 1, syntax.column, syntax.message);
            return false;
        }
        tokens.drop_columns();
        Token end; // on the file's last line
        tokens.read(tokens.size() - 1, end);
        next_line_ = end.line + 1;
        for (const StmtPtr &s : items.includes)
            if (!include(*s, name, first, dir, depth)) return false;
        return true;
    }

    void mark_seen(const fs::path &path) {
        std::error_code ec;
        fs::path canonical = fs::canonical(path, ec);
        if (!ec) seen_.insert(canonical.string());
    }

  private:
    Program &out_;
    bool checked_;
    std::deque<IncludeRead> &reads_; // of the first reading, in the order met; never moved
    size_t next_read_ = 0;
    std::set<std::string> seen_; // canonical paths of the files read
    int next_line_ = 1;

    bool include(const Stmt &s, const std::string &from, int first, const fs::path &dir,
                 int depth) {
        auto refuse = [&](const std::string &why) {
            if (!checked_) return false;
            set_location(from.c_str(), s.line - first + 1);
            report_error("cannot include " + shown(s.name) + ": " + why);
            return false;
        };
        if (depth >= max_include_depth)
            return refuse("includes nest deeper than " + std::to_string(max_include_depth) +
                          " files");
        // The main script's rules: a file or a pipe, bounded, no NUL in the path.
        fs::path path = fs::path(s.name).is_absolute() ? fs::path(s.name) : dir / s.name;
        if (next_read_ == reads_.size()) {
            IncludeRead &r = reads_.emplace_back();
            r.read = read_whole_file(path.string(), max_script_bytes, r.source, r.error);
        }
        const IncludeRead &r = reads_[next_read_++];
        if (!r.read) return refuse(r.error);
        std::error_code ec;
        fs::path canonical = fs::canonical(path, ec);
        if (ec) return refuse(ec.message());
        bool fresh = seen_.insert(canonical.string()).second;
        out_.includes_read.push_back(fresh);
        if (!fresh) return true;
        std::string name = path.lexically_normal().string();
        return file(r.source, name, path.parent_path(), depth + 1);
    }
};

} // namespace

bool load_program(std::string_view source, const std::string &name, Program &program) {
    std::deque<IncludeRead> reads;
    for (bool checked : {false, true}) {
        program = Program{};
        Loader loader(program, checked, reads);
        fs::path dir = ".";
        if (name != "-") {
            loader.mark_seen(name);
            dir = fs::path(name).parent_path();
            if (dir.empty()) dir = ".";
        }
        if (loader.file(source, name, dir, 0)) return true;
    }
    program = Program{};
    return false;
}

} // namespace ulex::script
