// The small dialogs' rules that need no window: the proposal and the answer
// of the server choice, and the two text routines other parts call: the
// path shortener and the list joiner. The dialogs themselves are
// app/win32/small_dialog_forms.h.
#pragma once

#include "base/string_list.h"
#include "base/text_convert.h"

namespace qym {

// The phrase-server addresses ("host:port") found by discovery, each once;
// the server choice proposes the first. Process-wide.
TUniStringList& FoundServers();

inline constexpr int kDefaultServerPort = 1026;

// What the server choice shows at first: `current` when not empty, else
// the first found server. The proposal splits at its first ":" into the IP
// text and the port (1026 when that is no number above 0). "Autofind
// Server" is chosen when there is no proposal or `autoChecked`.
struct TServerProposal {
  std::u16string ip;
  int port = kDefaultServerPort;
  bool autoFind = true;
};
TServerProposal ProposeServerAddress(const std::u16string& current, bool autoChecked);

// The answer of the server choice: "auto" for "Autofind Server"; the IP
// text, ":" and the port for "Manual" with an IP text of at least 7
// characters; empty otherwise and after Cancel.
std::u16string ServerAddressAnswer(bool confirmed, bool autoFind, const std::u16string& ip, int port);

// A display form of a path of about `maxLen` characters at most: folder
// names from the middle are replaced by "..."; a name without a "\" right
// of its middle is cut from the left, "..." in front.
std::u16string ShortenPath(std::u16string_view path, int maxLen);

// A comma list as a sentence, in the order of the text: "a,b,c" gives
// "a, b" + ListConjunction() + "c"; empty pieces are dropped.
std::u16string JoinListText(std::u16string_view text);

}  // namespace qym
