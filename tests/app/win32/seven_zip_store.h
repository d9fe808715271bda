// The auto-learn word store as 7-Zip reads it, for the program tests.
#pragma once

#include <string>

namespace qym::test {

// The entry of the word store "words.pal" in `folder` as 7-Zip extracts it
// with the fixed key (empty when it cannot), and 7-Zip's listing of the
// store.
std::string SevenZipWordStore(const std::wstring& folder, std::string* listing = nullptr);

}  // namespace qym::test
