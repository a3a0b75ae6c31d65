// Resources: kinds registered by modules, resources made and fetched by them,
// and their release by reference count or at the end of the request.
#pragma once

#include <ulex/ulex.h>

namespace ulex {

struct ThreadState;

// Drops one reference; the last one destroys a live resource and frees the struct.
void resource_release(ulex_resource *res);
// The kind's name, or "destroyed" for a resource whose kind is -1.
const char *resource_kind_name(const ulex_resource *res);
void destroy_request_resources(ThreadState &t); // reverse order of creation

} // namespace ulex
