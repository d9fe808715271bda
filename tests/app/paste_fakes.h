// Stand-ins around the phrase output: a clipboard that keeps formats and
// counts its changes, an edit control that plays the key events the output
// sends (characters, Backspace, Enter, Left, Ctrl+V from the clipboard), an
// output host that records, and a world that puts them together with the
// typing monitor.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/clipboard_port.h"
#include "app/output_port.h"
#include "app/paste_driver.h"
#include "app/typing_fakes.h"
#include "support/macro_fakes.h"

namespace qym::apptest {

class FakeClipboard final : public IClipboard {
 public:
  bool Open() override {
    if (open || heldByOther) return false;
    open = true;
    ++opens;
    return true;
  }
  void Close() override { open = false; }
  bool Empty() override {
    content.clear();
    onRequest.clear();
    ++sequence;
    return true;
  }
  bool IsHeldOpen() override { return heldByOther; }
  uint32_t SequenceNumber() override { return sequence; }
  std::vector<uint32_t> Formats() override {
    std::vector<uint32_t> formats;
    for (const auto& d : content) formats.push_back(d.Format);
    return formats;
  }
  bool Read(uint32_t format, TClipboardFormatData& data) override {
    for (const auto& d : content)
      if (d.Format == format) {
        data = d;
        return true;
      }
    return false;
  }
  bool Write(const TClipboardFormatData& data) override {
    writes.push_back(data.Format);
    auto it = std::find_if(content.begin(), content.end(), [&](auto& d) { return d.Format == data.Format; });
    if (it != content.end()) content.erase(it);
    content.push_back(data);
    ++sequence;
    return true;
  }
  bool WriteOnRequest(const TClipboardFormatData& data) override {
    onRequest.push_back(data.Format);
    return Write(data);
  }
  uint32_t RequestCount() override { return requests; }
  // A program reads the clipboard's text as a paste does.
  std::u16string Paste() {
    if (std::find(onRequest.begin(), onRequest.end(), cfUnicodeText) != onRequest.end()) ++requests;
    return Text();
  }
  uint32_t RegisterFormat(std::u16string_view name) override {
    auto& number = registered[std::u16string(name)];
    if (!number) number = 0xC000 + uint32_t(registered.size());
    return number;
  }

  // The user copies a text.
  void Copy(const std::u16string& text) {
    Empty();
    Write({cfUnicodeText, TClipboardKind::Memory, Bytes(text)});
  }
  static std::string Bytes(const std::u16string& text) {
    std::string b;
    for (char16_t c : text) {
      b += char(c & 0xFF);
      b += char(c >> 8);
    }
    b.append(2, '\0');
    return b;
  }
  std::u16string Text() const {
    for (const auto& d : content)
      if (d.Format == cfUnicodeText) {
        std::u16string t;
        for (size_t i = 0; i + 1 < d.Bytes.size(); i += 2) {
          const char16_t c = char16_t(uint8_t(d.Bytes[i]) | uint8_t(d.Bytes[i + 1]) << 8);
          if (!c) break;
          t += c;
        }
        return t;
      }
    return u"<none>";
  }
  const TClipboardFormatData* Find(uint32_t format) const {
    for (const auto& d : content)
      if (d.Format == format) return &d;
    return nullptr;
  }
  uint32_t Registered(const char16_t* name) { return RegisterFormat(name); }

  std::vector<TClipboardFormatData> content;
  std::vector<uint32_t> writes;
  std::vector<uint32_t> onRequest;
  uint32_t requests = 0;
  std::map<std::u16string, uint32_t> registered;
  uint32_t sequence = 1;
  int opens = 0;
  bool open = false;
  bool heldByOther = false;
};

// An edit control fed with the key events: Unicode characters, Backspace,
// Enter (CR LF) and Tab, Left and Right over CR LF and surrogate pairs as
// one position, Ctrl+V with the clipboard's text.
class SimulatedEdit {
 public:
  explicit SimulatedEdit(FakeClipboard& clipboard) : clipboard_(clipboard) {}

  void Apply(const macros::TKeyEvent& e) {
    const uint16_t vk = e.Vk;
    if (vk == 0x11 || vk == 0xA2 || vk == 0xA3) {
      ctrl_ = !e.KeyUp;
      return;
    }
    if (e.KeyUp) return;
    if (e.Unicode) {
      Insert(std::u16string(1, char16_t(e.Scan)));
    } else if (vk == 0x08) {
      Back();
    } else if (vk == 0x0D) {
      Insert(u"\r\n");
    } else if (vk == 0x09) {
      Insert(u"\t");
    } else if (vk == 0x25) {
      caret -= Step(-1);
    } else if (vk == 0x27) {
      caret += Step(+1);
    } else if (vk == 'V' && ctrl_) {
      ++pastes;
      const std::u16string t = clipboard_.Paste();
      if (t != u"<none>") Insert(t);
    } else if (vk >= 'A' && vk <= 'Z' && !ctrl_) {
      Insert(std::u16string(1, char16_t(vk + 32)));
    } else if (vk == 0x20) {
      Insert(u" ");
    }
  }
  // The user types into the control.
  void Type(const std::u16string& s) { Insert(s); }

  std::u16string text;
  size_t caret = 0;
  int pastes = 0;

 private:
  size_t Step(int dir) const {
    if (dir < 0) {
      if (caret == 0) return 0;
      if (caret >= 2 && ((text[caret - 2] == u'\r' && text[caret - 1] == u'\n') ||
                         (text[caret - 1] >= 0xDC00 && text[caret - 1] <= 0xDFFF)))
        return 2;
      return 1;
    }
    if (caret >= text.size()) return 0;
    if (caret + 1 < text.size() && ((text[caret] == u'\r' && text[caret + 1] == u'\n') ||
                                    (text[caret] >= 0xD800 && text[caret] <= 0xDBFF)))
      return 2;
    return 1;
  }
  void Insert(const std::u16string& s) {
    text.insert(caret, s);
    caret += s.size();
  }
  void Back() {
    const size_t n = Step(-1);
    text.erase(caret - n, n);
    caret -= n;
  }

  FakeClipboard& clipboard_;
  bool ctrl_ = false;
};

// A clock that runs a step whenever the output waits on it.
class SteppingClock final : public macros::IClock {
 public:
  uint64_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override {
    now += ms;
    slept += ms;
    if (onSleep) onSleep();
  }
  uint64_t now = 1000;
  uint64_t slept = 0;
  std::function<void()> onSleep;
};

class RecordingOutputHost final : public IOutputHost {
 public:
  WindowHandle OwnWindow() override { return 0x900; }
  void AddLastUsedPhrase(TQymData& item) override { calls.push_back("lastused"); }
  void ShowSuggestionsAfterOutput() override { calls.push_back("suggestions"); }
  void UpdateSavings() override { calls.push_back("savings"); }
  void IncPasteCount(int n) override { pasteCount += n; }
  void FlushMainFile() override { calls.push_back("flush"); }
  void ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect&, int mode, std::u16string_view app,
                       bool withNewItem) override {
    calls.push_back("folder:" + std::to_string(mode) + (withNewItem ? "+new" : ""));
  }
  bool PictureAsMetafile(const TQymPhrase&, TClipboardFormatData& metafile) override {
    metafile.Bytes = "EMF";
    return true;
  }
  std::u16string CurrentUserName() override { return u"alice"; }

  std::vector<std::string> calls;
  int pasteCount = 0;
};

// The monitor, the output and the target edit control, with a phrase store.
class PasteWorld : public TypingWorld {
 public:
  PasteWorld()
      : target(windowSystem, keyboard),
        edit(clipboard),
        driver(TPasteDriverPorts{monitor, target, clipboard, hook, sounds, log, outputHost}) {
    input.onEvent = [this](const macros::TKeyEvent& e) {
      if (onKey) onKey(e);
      Deliver(e);
    };
    macroClock.onSleep = [this] { CatchUp(); };
    windowSystem.windows.insert(kTarget);
    windowSystem.activeForeign = kTarget;
    driver.Settings().KeyByKeyPasteMethod = macros::kbUnicode;
    driver.SetAutotextSource(&source);
  }

  // The user types into the target; the hook reports each character and the
  // posted `WM_PastePhrase` runs the output.
  void TypeAndRun(std::u16string_view text) {
    for (char16_t c : text) {
      Deliver({0, c, false, false, true, false});
      Report(c);
    }
  }
  // The target takes its key events `lagMs` after they were sent, while
  // the output waits on the clock.
  void Deliver(const macros::TKeyEvent& e) {
    if (lagMs == 0) {
      edit.Apply(e);
      return;
    }
    lagging.push_back({macroClock.now, e});
  }
  void CatchUp(bool all = false) {
    while (!lagging.empty() && (all || lagging.front().first + lagMs <= macroClock.now)) {
      const macros::TKeyEvent e = lagging.front().second;
      lagging.erase(lagging.begin());
      edit.Apply(e);
    }
  }
  void Report(char16_t c) {
    const int before = host.pastePosts;
    if (!driver.DeferTyping(true, c, LParamOf(c))) monitor.WMHookChar(c, LParamOf(c));
    if (host.pastePosts > before) driver.WMPastePending();
  }
  // The hook messages the output posted, as "1031:1".
  std::vector<std::string> HookPosts() const {
    std::vector<std::string> out;
    for (auto [msg, w] : hook.posts) out.push_back(std::to_string(msg) + ":" + std::to_string(w));
    return out;
  }

  macros::test::TRecordingInput input;
  SteppingClock macroClock;
  uint64_t lagMs = 0;
  std::vector<std::pair<uint64_t, macros::TKeyEvent>> lagging;
  macros::test::TFakeWindows windowSystem;
  macros::TKeyboardOutput keyboard{input, macroClock};
  macros::TTargetWindow target;
  FakeClipboard clipboard;
  SimulatedEdit edit;
  RecordingOutputHost outputHost;
  TPasteDriver driver;
  std::function<void(const macros::TKeyEvent&)> onKey;
};

}  // namespace qym::apptest
