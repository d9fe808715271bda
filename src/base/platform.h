// Platform flags. The program runs only on the NT family and calls only the
// UTF-16 ("W") functions of Windows, so these are constants.
#pragma once

namespace qym {

inline constexpr bool IsUnicodePlatform = true;
inline constexpr bool IsXPOrLater = true;

}  // namespace qym
