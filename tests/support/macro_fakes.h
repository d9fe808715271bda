// Stand-ins for the system and the program around the macro engine: US and
// German keyboard layouts, an input system that records key events, a clock
// that advances when slept on, windows with settable answers, and a host
// that records every output.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "macros/key_events.h"
#include "macros/keyboard_output.h"
#include "macros/macro_engine.h"
#include "macros/macro_port.h"
#include "macros/target_window.h"

namespace qym::macros::test {

// A test name from a case's text: its letters and digits, then the index.
inline std::string CaseName(std::u16string_view text, size_t index) {
  std::string name;
  for (char16_t c : text) {
    if (name.size() >= 40) break;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
      name += static_cast<char>(c);
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return (name.empty() ? "blank" : name) + "_" + std::to_string(index);
}

// A keyboard layout from tables: VkKeyScan answers and scan codes.
class TFakeLayout final : public IKeyboardLayout {
 public:
  static const TFakeLayout& US();
  static const TFakeLayout& German();

  int16_t VkKeyScan(char16_t c) const override;
  uint16_t VirtualKeyToScanCode(uint16_t vk) const override;
  uint16_t ScanCodeToVirtualKey(uint16_t scan) const override;
  uint64_t Handle() const override { return handle_; }

  std::map<char16_t, int16_t> keys;
  std::map<uint16_t, uint16_t> scans;  // virtual key -> scan code
  uint64_t handle_ = 0;
};

class TRecordingInput final : public IInputSystem {
 public:
  bool SendKeyEvent(const TKeyEvent& event) override {
    events.push_back(event);
    if (onEvent) onEvent(event);
    return accept;
  }
  void ProcessMessages() override { ++pumps; }
  bool IsKeyDown(uint16_t vk) override { return down.count(vk) != 0; }
  bool IsKeyToggled(uint16_t vk) override { return toggled.count(vk) != 0; }
  bool IsAsyncKeyDown(uint16_t vk) override { return asyncDown.count(vk) != 0; }
  void BlockUserInput(bool block) override { blocks.push_back(block); }
  const IKeyboardLayout& OwnLayout() override { return TFakeLayout::US(); }
  bool KeysReadWithAltGr() override { return readWithAltGr && readWithAltGr(); }

  std::string Described(bool withScan = false) const { return DescribeKeyEvents(events, withScan); }

  TKeyEvents events;
  std::function<void(const TKeyEvent&)> onEvent;
  std::function<bool()> readWithAltGr;
  bool accept = true;
  int pumps = 0;
  std::set<uint16_t> down, toggled, asyncDown;
  std::vector<bool> blocks;
};

class TFakeClock final : public IClock {
 public:
  uint64_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override {
    now += ms;
    slept += ms;
  }
  uint64_t now = 1000;
  uint64_t slept = 0;
};

class TFakeWindows final : public IWindowSystem {
 public:
  bool IsWindow(WindowHandle wnd) override { return windows.count(wnd) != 0; }
  bool SetForegroundWindow(WindowHandle wnd) override {
    foreground.push_back(wnd);
    return true;
  }
  // The last window set, unless another one took the foreground since
  // (`takenBy`, once).
  WindowHandle ForegroundWindow() override {
    if (takenBy != 0) return std::exchange(takenBy, WindowHandle(0));
    if (front)
      if (const std::optional<WindowHandle> now = front()) return *now;
    return foreground.empty() ? 0 : foreground.back();
  }
  WindowHandle FindActiveForeignWindow(WindowHandle wnd) override {
    foreignAskedFor.push_back(wnd);
    return activeForeign;
  }
  WindowHandle GetFocusedControl(WindowHandle wnd) override {
    auto it = focusOf.find(wnd);
    return it == focusOf.end() ? 0 : it->second;
  }
  std::optional<TRect> ThreadCaretRect(WindowHandle) override { return threadCaret; }
  bool AnswersWithin(WindowHandle, uint32_t) override { return !busy || !busy(); }
  bool AskRepaint(WindowHandle) override { return paints; }
  bool Repainted(WindowHandle) override { return !keysUnread || !keysUnread(); }
  std::optional<TRect> AccessibilityCaretRect(WindowHandle) override { return accCaret; }
  TRect DesktopRect() override { return desktop; }
  std::optional<TRect> RootOwnerRect(WindowHandle) override { return rootOwner; }
  TRect PrimaryWorkArea() override { return primaryWork; }
  std::optional<TRect> MonitorWorkAreaOf(WindowHandle) override { return monitorWork; }
  std::optional<TRect> TrayNotifyRect() override { return tray; }
  std::optional<TRect> MonitorRectOf(const TRect&) override { return trayMonitor; }
  std::unique_ptr<IKeyboardLayout> WindowKeyboardLayout(WindowHandle wnd) override;
  bool AcceptsUniChar(WindowHandle) override { return takesUniChar; }
  bool PostCharMessage(WindowHandle wnd, uint32_t msg, uint32_t code) override {
    posted.push_back({wnd, {msg, code}});
    return true;
  }

  std::set<WindowHandle> windows;
  std::vector<WindowHandle> foreground, foreignAskedFor;
  WindowHandle takenBy = 0;
  // When set and giving a window: the window in front whatever was set (0:
  // none), as while the window set is kept from taking the front.
  std::function<std::optional<WindowHandle>()> front;
  WindowHandle activeForeign = 0;
  std::map<WindowHandle, WindowHandle> focusOf;
  std::map<WindowHandle, const TFakeLayout*> layouts;
  std::optional<TRect> threadCaret, accCaret, rootOwner, monitorWork, tray, trayMonitor;
  // True while the target's thread answers no message (busy, or kept from
  // running); none: it always answers.
  std::function<bool()> busy;
  // The target paints a window asked to (`paints`) once it has read every
  // key sent to it: true while keys wait for it; none: none ever waits.
  std::function<bool()> keysUnread;
  bool paints = true;
  TRect desktop{0, 0, 1920, 1080};
  TRect primaryWork{0, 0, 1920, 1040};
  bool takesUniChar = false;
  std::vector<std::pair<WindowHandle, TCharMessage>> posted;
};

// An item of the fake phrase store.
class TFakeItem final : public IMacroItem {
 public:
  TFakeItem(TKind kind, std::u16string text) : description(text), kind_(kind), text_(std::move(text)) {}
  TKind Kind() const override { return kind_; }
  std::u16string Description() const override { return description; }
  std::u16string PlainText(bool) const override { return text_; }
  std::u16string Rtf() const override { return {}; }
  std::u16string Html() const override { return html; }
  int32_t Value() const override { return value; }
  void Advance() override { value += increment; }
  std::vector<IMacroItem*> Children() const override { return children; }
  bool ShowInPopup() const override { return showInPopup; }
  std::u16string Preview() const override { return u"preview of " + description; }
  void SetVariable(std::optional<int32_t> v, std::optional<int32_t> inc) override {
    if (v) value = *v;
    if (inc) increment = *inc;
  }
  void SetPhrase(const std::u16string& d, const std::u16string& content) override {
    description = d;
    text_ = content;
  }
  const std::u16string& Text() const { return text_; }

  std::u16string description;
  std::u16string html;
  int32_t value = 0;
  int32_t increment = 1;
  std::vector<IMacroItem*> children;
  bool showInPopup = true;
  bool deleted = false;

 private:
  TKind kind_;
  std::u16string text_;
};

// Items by autotext in index order; new items go to the front of their
// folder (`root` for the main phrase file).
class TFakeStore final : public IMacroStore {
 public:
  std::vector<IMacroItem*> FindAllByAutotext(const std::u16string& autotext) override {
    std::vector<IMacroItem*> found;
    if (autotext.empty()) return found;
    for (auto& [name, item] : items)
      if (name == autotext && !item->deleted) found.push_back(item.get());
    return found;
  }
  IMacroItem* FindByAutotext(const std::u16string& autotext) override {
    auto all = FindAllByAutotext(autotext);
    return all.empty() ? nullptr : all.front();
  }
  void DeleteItem(IMacroItem& item) override {
    auto& fake = static_cast<TFakeItem&>(item);
    fake.deleted = true;
    log.push_back("delete:" + Narrow(fake.description));
  }
  IMacroItem* NewPhrase(IMacroItem* folder, const std::u16string& description, const std::u16string& autotext,
                        const std::u16string& content) override {
    TFakeItem& item = Add(autotext, IMacroItem::ikPhrase, content);
    item.description = description;
    auto& children = folder ? static_cast<TFakeItem*>(folder)->children : root;
    children.insert(children.begin(), &item);
    return &item;
  }
  IMacroItem* NewFolder(const std::u16string& description, const std::u16string& autotext) override {
    TFakeItem& item = Add(autotext, IMacroItem::ikFolder, description);
    root.insert(root.begin(), &item);
    return &item;
  }
  TFakeItem& Add(const std::u16string& autotext, IMacroItem::TKind kind, const std::u16string& text) {
    items.emplace_back(autotext, std::make_unique<TFakeItem>(kind, text));
    return *items.back().second;
  }
  std::vector<std::pair<std::u16string, std::unique_ptr<TFakeItem>>> items;
  std::vector<IMacroItem*> root;
  std::vector<std::string> log;
};

// Records what the engine does, as lines such as "paste:abc", "type:y",
// "keys:11s+ 41+ 41- 11s-", "activate:100", "question", "lock:+1".
class TFakeHost final : public IMacroOutput,
                        public IOutputControl,
                        public ITargetActivation,
                        public IMacroMessages,
                        public IMacroForms {
 public:
  explicit TFakeHost(TMacroState& state);

  // Every role of the engine's host, with the fake store.
  TMacroHost Roles() { return TMacroHost{*this, *this, *this, *this, *this, &store}; }

  void ClipboardPaste(const std::u16string& text, bool upperCase) override;
  void KeyByKeyPaste(const std::u16string& text, bool upperCase) override;
  void PasteImageFile(const std::u16string& fileName) override { Record("image:" + Narrow(fileName)); }
  void PlaySimKeys(const SimRec& rec) override;
  bool ExecutePhrase(IMacroItem& item, bool capitalizeFirst, bool upperCase, const std::u16string& ending,
                     const std::u16string& leading) override;
  bool IsOutputCancelled() override { return cancel; }
  void SetCancelOutput(bool value) override {
    cancel = value;
    Record(value ? "cancel" : "uncancel");
  }
  void QuestionWindow(bool open) override { Record(open ? "question" : "answered"); }
  void TargetMayChange() override { Record("follow"); }
  void TargetTakesOutput() override { Record("taken"); }
  void ChangeTargetChangeLock(int delta) override {
    lock += delta;
    Record(delta > 0 ? "lock:+1" : "lock:-1");
  }
  WindowHandle GetTargetWindow() override { return 77; }
  void ActivateTarget(int delayMs) override { Record("activate:" + std::to_string(delayMs)); }
  int GetKeyDelay() override { return keyDelay; }
  void SetKeyDelay(int ms) override { keyDelay = ms; }
  void WaitMs(int ms) override { Record("wait:" + std::to_string(ms)); }
  bool IsOptionalDialogEnabled(int id) override { return id == 3 ? confirmFailedActions : true; }
  int ShowOptionalDialogText(int id, const std::u16string& message) override {
    Record("dialog" + std::to_string(id) + ":" + Narrow(message));
    return 1;
  }
  std::u16string GetString(int id) override { return u"text " + Widen(std::to_string(id)); }
  bool ExecuteFormMacros(std::u16string& text, std::vector<std::u16string>& values) override;

  void Record(std::string line) { log.push_back(std::move(line)); }
  // Only the lines of output: pasted, typed, keys and pictures.
  std::vector<std::string> Outputs() const;

  TMacroState& state;
  TMacroEngine* engine = nullptr;  // for nested phrases
  TOutputMode phraseMode = omClipboard;
  std::vector<std::string> log;
  bool cancel = false;
  int lock = 0;
  int keyDelay = 0;
  bool confirmFailedActions = true;
  TFakeStore store;
  // The form step: given the text, replaces form macros and fills values;
  // empty means "no form macros".
  std::function<bool(std::u16string&, std::vector<std::u16string>&)> formStep;
  TRecordingInput input;
  TFakeClock clock;
  TKeyboardOutput keyboard{input, clock};
};

}  // namespace qym::macros::test
