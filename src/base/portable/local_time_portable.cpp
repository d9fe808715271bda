/*
 * Breaks a time down into the caller's own `tm`, false on failure.
 */
#include <ctime>

#include "base/date_time.h"

namespace qym {

bool LocalTimeOf(std::time_t t, std::tm& tm) { return localtime_r(&t, &tm) != nullptr; }

}  // namespace qym
