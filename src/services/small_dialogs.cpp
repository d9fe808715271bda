#include "services/small_dialogs.h"

#include <algorithm>

#include "base/wide_strings.h"
#include "services/word_lists.h"

namespace qym {

TUniStringList& FoundServers() {
  static TUniStringList servers;
  return servers;
}

TServerProposal ProposeServerAddress(const std::u16string& current, bool autoChecked) {
  TServerProposal proposal;
  std::u16string text = current;
  if (text.empty() && FoundServers().Count() > 0) text = FoundServers().Get(0);
  if (!text.empty()) {
    const size_t colon = text.find(u':');
    proposal.ip = text.substr(0, colon);
    if (colon != std::u16string::npos) {
      const auto port = ParseWholeNumber(std::u16string_view(text).substr(colon + 1));
      if (port && *port > 0) proposal.port = *port;
    }
  }
  proposal.autoFind = text.empty() || autoChecked;
  return proposal;
}

std::u16string ServerAddressAnswer(bool confirmed, bool autoFind, const std::u16string& ip, int port) {
  if (!confirmed) return {};
  if (autoFind) return u"auto";
  if (ip.size() < 7) return {};
  return ip + u":" + Widen(std::to_string(port));
}

std::u16string ShortenPath(std::u16string_view path, int maxLen) {
  std::u16string r(path);
  bool dotted = false;
  while (r.compare(0, 3, u"..\\") == 0) {
    r.erase(0, 3);
    dotted = true;
  }
  if (dotted) r.insert(0, u"...\\");
  // Positions count from 1, as the rule is told.
  const auto at = [&r](size_t pos) { return r[pos - 1]; };
  bool cut = false;
  size_t b = 0;
  while (int(r.size()) > maxLen - 3) {
    cut = true;
    size_t i = r.size() / 2;
    if (at(i) == u'\\') {
      if (i == 1) return r;
      --i;
    }
    b = i;
    while (b > 1 && at(b) != u'\\') --b;
    while (i < r.size() && at(i) != u'\\') ++i;
    if (b == i) break;
    if (i == r.size()) {
      if (b <= 1) {
        // No folder left to drop: the name is cut from the left.
        const size_t keep = size_t(std::max(maxLen - 3, 0));
        return u"..." + r.substr(r.size() - std::min(keep, r.size()));
      }
      r.erase(0, b - 1);
      b = 0;
      break;
    }
    // One folder name and its "\" go.
    r.erase(b, i - b);
  }
  // "..." stands for the folders that went; between two folder names it
  // keeps its own "\".
  if (cut) r.insert(b, b == 0 ? u"..." : u"...\\");
  return r;
}

std::u16string JoinListText(std::u16string_view text) {
  TWordsArW pieces;
  SplitTextW(text, pieces, u",");
  // The splitter hands the pieces last first.
  std::reverse(pieces.begin(), pieces.end());
  std::u16string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += i + 1 == pieces.size() ? ListConjunction() : std::u16string(u", ");
    joined += pieces[i];
  }
  return joined;
}

}  // namespace qym
