// The one copy of the module's process-wide values, in vitrel_core, so that
// vitrel and its companion module read the same kind ids and thread slot.
#include "module/globals.hpp"

namespace vitrel {

Globals globals;

} // namespace vitrel
