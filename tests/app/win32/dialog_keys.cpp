#include "dialog_keys.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/text_convert.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "services/message_dialogs.h"
#include "services/translator.h"

namespace qym::test {
namespace {

ModalDriver* activeDriver = nullptr;
CreatedWindows* activeCounter = nullptr;

std::wstring ClassName(HWND w) {
  wchar_t name[256] = {};
  GetClassNameW(w, name, 256);
  return name;
}

}  // namespace

bool TypeText(const std::wstring& text) {
  const std::wstring windowsPath = OwnTempFile(L"qyt");
  const std::wstring unixPath = windowsPath.empty() ? std::wstring() : UnixPathOf(windowsPath);
  if (unixPath.empty() || unixPath.find(L'\'') != std::wstring::npos) return false;
  {
    std::ofstream out(std::filesystem::path(windowsPath), std::ios::binary | std::ios::trunc);
    out << WideStringToUTF8(FromW(text));
    if (!out) return false;
  }
  return StartUnixTool(L"xdotool", L"type --delay 40 --file '" + unixPath + L"'");
}

std::vector<ModalDriver::Step> TypeSteps(std::function<bool()> start, const std::wstring& text,
                                         std::function<std::wstring()> shown) {
  // A character outside the keymap without a key of its own is mapped by
  // xdotool just before its press, and now and then Wine reads the keymap
  // once the mapping is gone again, so the character goes missing. A text
  // that stops short is cleared and typed again.
  struct State {
    std::wstring text, last;
    std::function<std::wstring()> shown;
    ULONGLONG changedAt = 0;
    int attempts = 0;
    void Type() {
      ++attempts;
      changedAt = GetTickCount64();
      TypeText(text);
    }
    bool Arrived() {
      const std::wstring now = shown();
      if (now == text) return true;
      // On a loaded machine xdotool may start seconds after it was asked
      // to: the text counts as stopped short only once it has ended.
      if (!ToolsEnded()) {
        changedAt = GetTickCount64();
        return false;
      }
      if (now != last) {
        last = now;
        changedAt = GetTickCount64();
      } else if (GetTickCount64() - changedAt > 1500 && attempts < 5) {
        // Said, so that a run shows how often typing needed a second try.
        std::fprintf(stderr, "typing again: \"%s\" stopped at \"%s\"\n", Utf8Of(text).c_str(),
                     Utf8Of(now).c_str());
        SetWindowTextW(GetFocus(), L"");
        Type();
      }
      return false;
    }
  };
  auto state = std::make_shared<State>();
  state->text = text;
  state->shown = std::move(shown);
  return {{std::move(start), [state] { state->Type(); }}, {[state] { return state->Arrived(); }, [] {}}};
}

bool DialogKeysTest::TypedCharactersOnKeys(const std::wstring& typed, std::string* why) {
  if (!HasUnixTool(L"xmodmap")) {
    *why = "puts characters beyond the X keyboard map on keys of their own with xmodmap, and it is missing";
    return false;
  }
  keys_ = std::make_unique<CharacterKeys>(typed, PumpFormsUntil);
  if (keys_->Problem().empty()) return true;
  ADD_FAILURE() << "the characters the test types have no keys of their own: " << keys_->Problem();
  *why = "the characters could not be put on keys";
  return false;
}

HWND OwnWindow(const wchar_t* className, const wchar_t* title) {
  for (HWND w = FindWindowExW(nullptr, nullptr, className, title); w; w = FindWindowExW(nullptr, w, className, title)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

std::function<bool()> InFront(const wchar_t* className, const wchar_t* title) {
  const std::wstring cls = className, caption = title ? title : L"";
  const bool anyTitle = title == nullptr;
  auto inFrontSince = std::make_shared<ULONGLONG>(0);
  return [cls, caption, anyTitle, inFrontSince] {
    HWND w = OwnWindow(cls.c_str(), anyTitle ? nullptr : caption.c_str());
    if (!w || !IsWindowEnabled(w)) return false;
    if (GetForegroundWindow() != w) {
      SetForegroundWindow(w);
      *inFrontSince = 0;
      return false;
    }
    // Real keys go where X has its focus, which follows a tick later (or,
    // for a window activated as it was made visible, once given as a
    // window manager would).
    const uintptr_t x = XWindowOf(w);
    if (x && XFocusWindow() == x) return true;
    if (!*inFrontSince) *inFrontSince = GetTickCount64();
    else if (GetTickCount64() - *inFrontSince > 500) {
      OfferXFocus(w);
      *inFrontSince = GetTickCount64();
    }
    return false;
  };
}

ModalDriver::ModalDriver(std::vector<Step> steps, DWORD giveUpMs)
    : steps_(std::move(steps)), giveUpAt_(GetTickCount64() + giveUpMs) {
  activeDriver = this;
  timer_ = SetTimer(nullptr, 0, 20, &Tick);
}

ModalDriver::~ModalDriver() {
  KillTimer(nullptr, timer_);
  activeDriver = nullptr;
}

void CALLBACK ModalDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (activeDriver) activeDriver->OnTick();
}

void ModalDriver::OnTick() {
  if (GetTickCount64() > giveUpAt_) {
    if (!gaveUp_) {
      gaveUp_ = true;
      // Every window this thread shows is closed: the modal loop ends.
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND w, LPARAM) -> BOOL {
            if (IsWindowVisible(w)) PostMessageW(w, WM_CLOSE, 0, 0);
            return TRUE;
          },
          0);
    }
    return;
  }
  while (next_ < steps_.size() && steps_[next_].ready()) steps_[next_++].act();
}

CreatedWindows::CreatedWindows(std::wstring className) : className_(std::move(className)) {
  activeCounter = this;
  hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
}

CreatedWindows::~CreatedWindows() {
  if (hook_) UnhookWindowsHookEx(hook_);
  activeCounter = nullptr;
}

LRESULT CALLBACK CreatedWindows::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && activeCounter) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    const LPCWSTR cls = create->lpcs->lpszClass;
    // A class given by atom is looked up by the new window.
    const std::wstring name = IS_INTRESOURCE(cls) ? ClassName(reinterpret_cast<HWND>(wParam)) : std::wstring(cls);
    if (name == activeCounter->className_) ++activeCounter->count_;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogKeysTest::SetUp() {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  Translator().SetDllFileName(FromW(BinDir() + L"raveduz.dll"));
  ApplyDialogLanguage();
  DialogFlags().fill(true);
  NoWarnings() = false;
}

void DialogKeysTest::TearDown() {
  keys_.reset();
  Translator().SetDllFileName(u"");
  DialogFlags().fill(true);
  NoWarnings() = false;
}

}  // namespace qym::test
