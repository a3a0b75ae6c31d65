// docs/builtins.md against the built-in table: the same built-ins, and for
// each the same number of arguments (required and in all) and the same
// arguments by reference.
#include "builtins.hpp"
#include "tests/support/reference_signatures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ulex::script::BuiltinRow;

using support::Signature;

// Gives a row of the table the same shape that the document's parser yields, so that describe can
// turn both into comparable text.
Signature in_table(const BuiltinRow &row) {
    Signature shape{
        row.min_args, row.max_args == BuiltinRow::any ? support::any_count : row.max_args, {}};
    // Positions are asked from 0 but kept from 1, as the document's side counts them: argument 0
    // by reference is stored as 1.
    for (size_t i = 0; i < 32; ++i)
        if (row.arg_by_reference(i)) shape.by_reference.push_back(i + 1);
    return shape;
}

TEST(BuiltinReference, MatchesTheBuiltinTable) {
    std::vector<std::string> twice;
    std::map<std::string, Signature> doc =
        support::documented_signatures(DOCS_DIR "/builtins.md", twice);
    // The message is built only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(twice.empty()) << "documented twice: " << twice.front();
    size_t rows = 0;
    for (const BuiltinRow &row : ulex::script::builtin_rows()) {
        ++rows;
        std::string name(row.name);
        auto found = doc.find(name);
        if (found == doc.end()) {
            ADD_FAILURE() << name << " is missing from docs/builtins.md";
            continue;
        }
        EXPECT_EQ(support::describe(found->second), support::describe(in_table(row)))
            << name << ": docs, then table";
        // Compares addresses, so the loop must take rows by reference: a second row of the same
        // name has another address than the one the lookup returns.
        EXPECT_EQ(ulex::script::find_builtin(name), &row) << name << " is in the table twice";
    }
    // Adding or removing a built-in means changing this count too.
    EXPECT_EQ(rows, 77u);
    for (const auto &[name, shape] : doc)
        EXPECT_TRUE(ulex::script::find_builtin(name))
            << name << " is documented but not a built-in";
}

} // namespace
