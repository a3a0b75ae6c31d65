// Reading a script and its includes. Every file's lines are numbered after
// those of the files read before it, so one line number tells diagnostics the
// file and the line within it.
#include "sources.hpp"

#include "parser.hpp"
#include "whole_file.hpp"

#include "diagnostics.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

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

class Loader {
  public:
    explicit Loader(Program &out) : out_(out) {}

    // One file's functions into the program; its statements are checked and
    // let go, but for its includes, read once the whole file has parsed.
    bool file(std::string_view source, const std::string &name, const fs::path &dir, int depth) {
        int first = next_line_;
        out_.files.push_back(SourceFile{name, first});
        next_line_ += static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
        // A function's tree is let go once it has parsed: the compiler parses
        // its body again from the tokens.
        struct Items : ItemSink {
            Program &out;
            size_t file;
            std::vector<StmtPtr> includes;
            Items(Program &p, size_t f) : out(p), file(f) {}
            void function(FunctionDef &&f) override {
                f.body = Block();
                f.file = file;
                out.functions.push_back(std::move(f));
            }
            void statement(StmtPtr s) override {
                if (s->kind == StmtKind::Include) includes.push_back(std::move(s));
            }
        } items(out_, out_.files.size() - 1);
        SyntaxError syntax;
        TokenList &tokens = out_.tokens.emplace_back();
        if (!lex(source, tokens, syntax, first) || !parse_items(tokens, items, syntax)) {
            report_syntax_error(name, syntax.line - first + 1, syntax.column, syntax.message);
            return false;
        }
        tokens.drop_columns();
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
    std::set<std::string> seen_; // canonical paths of the files read
    int next_line_ = 1;

    bool include(const Stmt &s, const std::string &from, int first, const fs::path &dir,
                 int depth) {
        auto refuse = [&](const std::string &why) {
            set_location(from.c_str(), s.line - first + 1);
            report_error("cannot include " + shown(s.name) + ": " + why);
            return false;
        };
        if (depth >= max_include_depth)
            return refuse("includes nest deeper than " + std::to_string(max_include_depth) +
                          " files");
        // The main script's rules: a file or a pipe, bounded, no NUL in the path.
        fs::path path = fs::path(s.name).is_absolute() ? fs::path(s.name) : dir / s.name;
        std::string source, error;
        if (!read_whole_file(path.string(), max_script_bytes, source, error)) return refuse(error);
        std::error_code ec;
        fs::path canonical = fs::canonical(path, ec);
        if (ec) return refuse(ec.message());
        bool fresh = seen_.insert(canonical.string()).second;
        out_.includes_read.push_back(fresh);
        if (!fresh) return true;
        std::string name = path.lexically_normal().string();
        return file(source, name, path.parent_path(), depth + 1);
    }
};

} // namespace

bool load_program(std::string_view source, const std::string &name, Program &program) {
    program = Program{};
    Loader loader(program);
    fs::path dir = ".";
    if (name != "-") {
        loader.mark_seen(name);
        dir = fs::path(name).parent_path();
        if (dir.empty()) dir = ".";
    }
    if (loader.file(source, name, dir, 0)) return true;
    program = Program{};
    return false;
}

} // namespace ulex::script
