#pragma once

#include <string>

namespace crmapi::store::pg {

// The crm_* SQL functions that translated statements call, in PostgreSQL's own dialect; running it
// again replaces them.
std::string functions_sql();

}  // namespace crmapi::store::pg
