// Undoing the five PNG row filters in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::imaging {

// `row` and `prior` point at the bytes after the filter-type byte; `prior` is
// the previous unfiltered row (all zero for the first row of a pass). A
// filter type above 4 leaves the row unchanged.
void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* prior, size_t length, size_t bpp);

}  // namespace qym::imaging
