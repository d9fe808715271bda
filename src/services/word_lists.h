// Texts cut into words and lists joined into a sentence: splitting at a
// set of delimiters (the pieces kept from the end of the text to its
// start, as the lists that use them expect), and the word of the
// interface language put before a list's last item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qym {

using TWordsArW = std::vector<std::u16string>;
using TWordsAr = std::vector<std::string>;

// Splits Text at every character that occurs in Delims, drops empty
// pieces and stores the pieces from the end of Text to its start; returns
// their count.
int SplitTextW(std::u16string_view text, TWordsArW& words, std::u16string_view delims);
int SplitText(std::string_view text, TWordsAr& words, std::string_view delims);

// The word put before the last item of a joined list: a blank, language
// text 82 and a blank; set whenever the interface language is applied.
std::u16string& ListConjunction();

}  // namespace qym
