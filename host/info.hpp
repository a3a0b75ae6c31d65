// The information listing: each started module's information rows.
#pragma once

#include <cstdio>

namespace ulex {

void print_info(std::FILE *out); // the table header and rows as "NAME => VALUE" lines

} // namespace ulex
