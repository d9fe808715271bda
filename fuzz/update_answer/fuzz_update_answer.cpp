// Any bytes as the update service's answer. The answer reads to days of
// 0 or more and a page of one line without blanks around it; written out
// again in the service's own form ("days_page", then "sha256:" and the
// digest) it reads back to the same answer. Whatever the page is, the
// address of the page stays below the service's root, and the page table
// offers a download only for the download pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update_check.h"

namespace {

using namespace qym;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Written(const TUpdateAnswer& answer) {
  std::string body = std::to_string(answer.Days) + "_" + answer.Page;
  if (answer.Setup) body += "\r\nsha256:" + Sha256Hex(*answer.Setup);
  return body + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<TUpdateAnswer> answer = ParseUpdateAnswer(body);
  if (!answer) {
    for (char c : body)
      if (!Blank(c)) __builtin_trap();
    return 0;
  }
  if (answer->Days < 0) __builtin_trap();
  const std::string& page = answer->Page;
  if (page.find('\n') != std::string::npos) __builtin_trap();
  if (!page.empty() && (Blank(page.front()) || Blank(page.back()))) __builtin_trap();

  const std::optional<TUpdateAnswer> again = ParseUpdateAnswer(Written(*answer));
  if (!again || again->Days != answer->Days || again->Page != page || again->Setup != answer->Setup)
    __builtin_trap();

  const std::string root = "https://updates.example/";
  const std::string url = UpdatePageUrl(root, "09", page, "6.0.155", 42);
  if (url.compare(0, root.size() + 9, root + "docs6/09/") != 0) __builtin_trap();
  for (int priority = 0; priority <= 3; ++priority)
    for (int flags = 0; flags < 4; ++flags) {
      const TPageAction action = ActOnPage(page, priority, flags & 1, flags & 2);
      if (action.Action == TUpdateAction::Offer && action.Setup.empty()) __builtin_trap();
      if (action.Action == TUpdateAction::Offer && page.rfind("getfile", 0) != 0) __builtin_trap();
    }
  return 0;
}
