// A multi-line edit window (memo, rich edit) as its lines see it: the
// edit messages every such window answers.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "controls/unicode/memo_lines.h"
#include "controls/unicode/uni_controls.h"

namespace qym {

// `View` is the interface the lines want (IMemoView or one that adds to
// it); the window is the control's, made when first asked.
template <class View>
class TEditViewOf : public View {
 public:
  explicit TEditViewOf(TUniWinControl& control) : control_(control) {}
  int LineCount() override { return int(Send(EM_GETLINECOUNT)); }
  int LineIndex(int line) override { return line < 0 ? -1 : int(Send(EM_LINEINDEX, WPARAM(line))); }
  int LineLength(int position) override { return int(Send(EM_LINELENGTH, WPARAM(position))); }
  std::u16string Line(int line, int length) override {
    // The first character of the buffer tells its size.
    std::u16string buffer(size_t(std::max(length, 1)), u'\0');
    buffer[0] = char16_t(length);
    const LRESULT got = Send(EM_GETLINE, WPARAM(line), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(size_t(std::clamp<LRESULT>(got, 0, length)));
    return buffer;
  }
  void SetSel(int start, int end) override { Send(EM_SETSEL, WPARAM(start), LPARAM(end)); }
  void ReplaceSel(std::u16string_view text) override {
    const std::u16string s(text);
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(s.c_str()));
  }
  std::u16string Text() override {
    const std::wstring text = control_.Text();
    return std::u16string(text.begin(), text.end());
  }
  void SetText(std::u16string_view text) override {
    control_.Handle();
    control_.SetText(std::wstring(text.begin(), text.end()));
  }

 protected:
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(control_.Handle(), msg, wParam, lParam);
  }
  TUniWinControl& control_;
};

}  // namespace qym
