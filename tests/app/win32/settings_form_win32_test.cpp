// The options dialog's window in this process, on a recording program: the
// mnemonics and the Tab order of every page, the program hotkeys set when
// their field is left (a combination the system refuses told and taken
// back), "Defaults" setting the program hotkeys at once, "Check now"
// waiting for the end of its update check, and the start-up shortcut made
// through the elevated object.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/settings_form.h"
#include "options_fakes.h"
#include "services/message_dialogs.h"
#include "services/program_messages.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

// Answers the next message box of this process with `button`, keeping
// its caption and message.
class BoxAnswer {
 public:
  explicit BoxAnswer(int button) {
    thread_ = std::thread([this, button] {
      while (!stop_) {
        struct Find {
          HWND box = nullptr;
        } find;
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
              DWORD process = 0;
              GetWindowThreadProcessId(w, &process);
              wchar_t cls[16] = {};
              GetClassNameW(w, cls, 16);
              if (process != GetCurrentProcessId() || lstrcmpW(cls, L"#32770") || !IsWindowVisible(w)) return TRUE;
              reinterpret_cast<Find*>(p)->box = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&find));
        if (find.box) {
          wchar_t text[1024] = {};
          GetWindowTextW(find.box, text, 1024);
          caption_ = text;
          for (HWND child = FindWindowExW(find.box, nullptr, L"Static", nullptr); child;
               child = FindWindowExW(find.box, child, L"Static", nullptr)) {
            GetWindowTextW(child, text, 1024);
            if (text[0]) message_ = text;
          }
          PostMessageW(find.box, WM_COMMAND, button, 0);
          answered_ = true;
          return;
        }
        Sleep(20);
      }
    });
  }
  ~BoxAnswer() { Join(); }
  bool Answered() {
    Join();
    return answered_;
  }
  const std::wstring& Caption() { Join(); return caption_; }
  const std::wstring& Message() { Join(); return message_; }

 private:
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::wstring caption_, message_;
  std::thread thread_;
};

class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramLanguage();
    host.settings.SetBool(kSectionGeneral, u"SimpleMode", false);
    host.facts.expert = true;
    host.facts.mailClientInstalled = true;
    host.facts.hasLearnedWords = true;
    host.facts.updateCheck = true;
    form = std::make_unique<TSettingsForm>();
    form->SetHost(&host);
    form->ApplyLanguage();
    form->Prepare();
    form->Show();
    ASSERT_TRUE(PumpForms([&] { return form->Visible(); }));
  }
  void TearDown() override {
    form.reset();
    Translator().SetDllFileName(u"");
  }
  // The focus leaves a control for the tree, as the program finds when it
  // is idle.
  void Leave() {
    form->OptionsTree->SetFocus();
    form->CheckFocus();
  }
  TVisualHotkeyEdit& HotkeyEdit(int text) { return *static_cast<TVisualHotkeyEdit*>(form->Control(text)); }

  TRecordingOptionsHost host;
  std::unique_ptr<TSettingsForm> form;
};

// The letter a caption's "&" marks, lower case; 0 for none.
wchar_t Mnemonic(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i)
    if (caption[i] == L'&') {
      if (caption[i + 1] == L'&') {
        ++i;
        continue;
      }
      return wchar_t(towlower(caption[i + 1]));
    }
  return 0;
}

TEST_F(SettingsFormTest, EveryPageHasItsOwnMnemonicsBesideTheButtons) {
  for (int node = 1; node <= 13; ++node) {
    form->SelectNode(node);
    SCOPED_TRACE(form->ShownPage());
    std::map<wchar_t, std::wstring> taken;
    auto take = [&](HWND window) {
      const std::wstring caption = WindowText(window);
      const wchar_t letter = Mnemonic(caption);
      if (!letter) return;
      EXPECT_EQ(taken.count(letter), 0u) << "\"" << Utf8(caption) << "\" and \"" << Utf8(taken[letter]) << "\"";
      taken[letter] = caption;
    };
    for (TUniButton* button : {form->OkBtn, form->CancelBtn, static_cast<TUniButton*>(form->HelpBtn), form->DefaultsBtn})
      take(button->Handle());
    for (TUniWinControl* control : Descendants(form->Page(form->ShownPage())))
      if (IsWindowVisible(control->Handle()) && !dynamic_cast<TVisualHotkeyEdit*>(control->Parent()))
        take(control->Handle());
    // Every caption that marks a letter leads somewhere: a label to its
    // control.
    for (TUniWinControl* control : Descendants(form->Page(form->ShownPage())))
      if (auto* label = dynamic_cast<TUniLabel*>(control); label && Mnemonic(label->Caption()))
        EXPECT_NE(label->FocusControl(), nullptr) << Utf8(label->Caption());
  }
}

TEST_F(SettingsFormTest, TabGoesFromTheTreeThroughThePageInReadingOrderToTheButtons) {
  for (int node = 1; node <= 13; ++node) {
    form->SelectNode(node);
    TUniPanel& page = form->Page(form->ShownPage());
    SCOPED_TRACE(form->ShownPage());
    HWND at = form->OptionsTree->Handle();
    // Above the page.
    RECT last{};
    GetWindowRect(page.Handle(), &last);
    last.bottom = last.top;
    int onPage = 0, buttons = 0;
    for (int step = 0; step < 60; ++step) {
      at = GetNextDlgTabItem(form->Handle(), at, FALSE);
      ASSERT_NE(at, nullptr);
      if (at == form->OptionsTree->Handle()) break;
      if (IsChild(page.Handle(), at))
        ++onPage;
      else
        ++buttons;
      RECT r{};
      GetWindowRect(at, &r);
      // Below what came before, or beside it on its row.
      const bool below = r.top >= last.bottom - 2;
      const bool beside = r.left >= last.right - 2 && r.top < last.bottom;
      EXPECT_TRUE(below || beside) << Utf8(ClassOf(at)) << " " << Utf8(WindowText(at)) << " at " << r.left << ","
                                   << r.top << " after " << last.left << "," << last.top;
      last = r;
    }
    EXPECT_GT(onPage, 0) << "Tab reaches the page";
    // After the page the four buttons, then the tree again.
    EXPECT_EQ(buttons, 4);
  }
}

TEST_F(SettingsFormTest, AProgramHotkeyIsSetWhenItsFieldIsLeft) {
  form->SelectNode(2);
  TVisualHotkeyEdit& edit = HotkeyEdit(opt::OpenSetHKEdit);
  edit.KeyList().SetFocus();
  form->CheckFocus();
  edit.SetHotkey(0x0C4F);
  EXPECT_TRUE(host.calls.empty()) << "nothing before the field is left";
  Leave();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hotkey:2=3151"}));
  // Cancel does not take it back; OK does not set it again.
  form->CancelBtn->Click();
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(SettingsFormTest, AHotkeyAnotherProgramHoldsIsToldAndTakenBack) {
  host.heldElsewhere = {0x0C4F};
  form->SelectNode(2);
  TVisualHotkeyEdit& edit = HotkeyEdit(opt::OpenSetHKEdit);
  edit.KeyList().SetFocus();
  form->CheckFocus();
  edit.SetHotkey(0x0C4F);
  BoxAnswer box(IDOK);
  Leave();
  ASSERT_TRUE(box.Answered());
  EXPECT_NE(box.Message().find(L"Ctrl-Alt-O is used by another program"), std::wstring::npos) << Utf8(box.Message());
  EXPECT_NE(box.Message().find(L"stays None"), std::wstring::npos) << Utf8(box.Message());
  EXPECT_EQ(edit.Hotkey(), 0);
  EXPECT_EQ(form->Model().Hotkey(opt::OpenSetHKEdit), 0);
  // OK applies nothing of it.
  form->OkBtn->Click();
  EXPECT_TRUE(host.applied.empty());
}

TEST_F(SettingsFormTest, DefaultsOnTheHotkeysPageSetTheProgramHotkeysAtOnce) {
  host.settings.SetInt(kSectionGeneral, u"NewPhraseShortcut", 0x0C4E);
  host.settings.SetInt(kSectionGeneral, u"LastUsedShortcut", 0x0C4C);
  host.settings.SetInt(kSectionGeneral, u"ExecKey", 13);
  form->Prepare();
  form->SelectNode(2);
  BoxAnswer question(IDYES);
  form->DefaultsBtn->Click();
  ASSERT_TRUE(question.Answered());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hotkey:0=3139", "hotkey:1=0"}));
  EXPECT_EQ(HotkeyEdit(opt::NewPhraseHotkeyEdit).Hotkey(), 3139);
  EXPECT_EQ(HotkeyEdit(opt::ExecEdit).Hotkey(), 9);
  // Cancelled: the hotkeys stay set, the execute key is not applied.
  form->CancelBtn->Click();
  EXPECT_TRUE(host.applied.empty());
}

// "Check now" starts a check and waits, disabled and "Checking...", for
// its result, also when the dialog is shown again or changes its language
// meanwhile; a connection error of the check it started is told, one of
// another check is not its to tell.
TEST_F(SettingsFormTest, CheckNowWaitsForTheEndOfItsCheckAndTellsAConnectionError) {
  form->SelectNode(5);
  TUniWinControl& button = *form->Control(opt::CheckBtn);
  ASSERT_TRUE(IsWindowVisible(button.Handle()));
  auto waits = [&] { return !IsWindowEnabled(button.Handle()) && WindowText(button.Handle()) == L"Checking..."; };
  auto ready = [&] { return IsWindowEnabled(button.Handle()) && WindowText(button.Handle()) == L"Check &now"; };
  EXPECT_EQ(SendMessageW(form->Handle(), WM_UpdateConnectError, 0, 0), 0);
  ASSERT_TRUE(ready());
  static_cast<TUniButton&>(button).Click();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"check"}));
  EXPECT_TRUE(waits()) << Utf8(WindowText(button.Handle()));
  form->Prepare();
  form->ApplyLanguage();
  EXPECT_TRUE(waits()) << Utf8(WindowText(button.Handle()));
  {
    BoxAnswer box(IDOK);
    EXPECT_EQ(SendMessageW(form->Handle(), WM_UpdateConnectError, 0, 0), 1);
    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(box.Caption(), L"Attention");
    EXPECT_EQ(box.Message(), L"The update server could not be reached.");
  }
  SendMessageW(form->Handle(), WM_UpdateResult, 0, 0);
  EXPECT_TRUE(ready()) << Utf8(WindowText(button.Handle()));
  // No check could start (a phrase-server connection is open): the button
  // stays ready.
  host.checkStarts = false;
  static_cast<TUniButton&>(button).Click();
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_TRUE(ready()) << Utf8(WindowText(button.Handle()));
  // A program without the update check has no button.
  host.facts.updateCheck = false;
  form->Prepare();
  EXPECT_FALSE(IsWindowVisible(button.Handle()));
}

TEST_F(SettingsFormTest, FindFreePortTakesTheFirstFreePortButTheServersFrom1025On) {
  host.settings.SetInt(kSectionGeneral, u"ServerUDPPort", 1027);
  host.takenPorts = {1025, 1026};
  form->Prepare();
  form->SelectNode(3);
  static_cast<TUniButton*>(form->Control(opt::FindUDPBtn))->Click();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"port:1025", "port:1026", "port:1028"}));
  EXPECT_EQ(static_cast<TStdSpinEdit*>(form->Control(opt::UDPEdit))->Position(), 1028);
  form->OkBtn->Click();
  EXPECT_EQ(host.applied, (std::vector<std::string>{"ListenUDPPort"}));
}

// ---- pages made when they first show

// A check box clicked as the user clicks it.
void ClickCheck(TUniWinControl* check) {
  ASSERT_NE(check, nullptr);
  SendMessageW(check->Handle(), BM_CLICK, 0, 0);
}

// The dialog makes the controls of the page it shows; what OK hands the
// program still holds every page's values, and only what the user changed
// counts as changed.
TEST_F(SettingsFormTest, OkWithPagesNeverShownHandsTheProgramTheirValuesUnchanged) {
  host.settings.SetText(kSectionGeneral, u"ProxyServer", u"proxy.example.com");
  host.settings.SetBool(kSectionGeneral, u"DoProxy", true);
  host.settings.SetInt(kSectionGeneral, u"ListenUDPPort", 1500);
  host.settings.SetInt(kSectionExpert, u"KeyDelay", 20);
  host.settings.SetBool(kSectionExpert, u"RndDelay", true);
  host.settings.SetText(kSectionAutoLearn, u"AllowedApps", u"notepad.exe|winword.exe");
  form->Prepare();
  ASSERT_EQ(form->ShownPage(), opFeatures);
  for (int page : {opNetwork, opProxy, opAdvanced, opTextOutput}) EXPECT_FALSE(form->PageMade(page)) << page;
  EXPECT_EQ(form->Control(opt::ProxyServEdit), nullptr);
  const TProgramSettings shown = host.settings;
  ClickCheck(form->Control(opt::DoStatsCheck));
  form->OkBtn->Click();
  EXPECT_EQ(host.applied, (std::vector<std::string>{"DoStats"}));
  const TProgramSettings& edited = form->Model().Edited();
  for (size_t row = 0; row < shown.Keys().size(); ++row) {
    if (std::u16string_view(shown.Keys()[row].name) == u"DoStats") continue;
    EXPECT_EQ(edited.Text(row), shown.Text(row)) << Narrow(shown.Keys()[row].name);
  }
  EXPECT_NE(edited.Bool(kSectionGeneral, u"DoStats"), shown.Bool(kSectionGeneral, u"DoStats"));
}

// A page shown for the first time shows the values as they are then: what
// the user changed on another page, and the program's values of that
// showing of the dialog.
TEST_F(SettingsFormTest, APageShownForTheFirstTimeShowsTheCurrentValues) {
  form->SelectNode(3);
  ASSERT_TRUE(form->Model().Checked(opt::DoNetworkCheck));
  ASSERT_FALSE(form->PageMade(opProxy));
  // Networking off: the proxy's box, on the next page, is off with it.
  ClickCheck(form->Control(opt::DoNetworkCheck));
  ASSERT_FALSE(form->Model().Checked(opt::DoNetworkCheck));
  form->SelectNode(4);
  ASSERT_NE(form->Control(opt::UseProxyCheck), nullptr);
  EXPECT_TRUE(IsWindowVisible(form->Control(opt::UseProxyCheck)->Handle()));
  EXPECT_FALSE(IsWindowEnabled(form->Control(opt::UseProxyCheck)->Handle()));
  form->CancelBtn->Click();
  EXPECT_TRUE(host.applied.empty());
  // Shown again with other values in the program: the page made before
  // and a page made now show them.
  host.settings.SetText(kSectionGeneral, u"ProxyServer", u"proxy.example.com");
  host.settings.SetBool(kSectionGeneral, u"DoProxy", true);
  host.settings.SetInt(kSectionExpert, u"KeyDelay", 20);
  form->Prepare();
  ASSERT_EQ(form->ShownPage(), opProxy);
  EXPECT_TRUE(IsWindowEnabled(form->Control(opt::UseProxyCheck)->Handle()));
  EXPECT_EQ(form->Control(opt::ProxyServEdit)->Text(), L"proxy.example.com");
  EXPECT_TRUE(IsWindowEnabled(form->Control(opt::ProxyServEdit)->Handle()));
  ASSERT_FALSE(form->PageMade(opTextOutput));
  form->SelectNode(11);
  ASSERT_NE(form->Control(opt::DelayBar), nullptr);
  EXPECT_EQ(static_cast<TUniTrackBar*>(form->Control(opt::DelayBar))->Position(), 20);
  // The random delay needs a delay of ten or more.
  EXPECT_TRUE(IsWindowEnabled(form->Control(opt::RndDelayCheck)->Handle()));
  // Its label shows its value.
  bool valueShown = false;
  for (TUniWinControl* control : Descendants(form->Page(opTextOutput)))
    if (dynamic_cast<TUniLabel*>(control) && WindowText(control->Handle()) == L"20 ms") valueShown = true;
  EXPECT_TRUE(valueShown);
}

// ---- the start-up shortcut through the elevated object

// What the elevated object was asked, and what it answers.
struct ElevatedCalls {
  std::vector<std::string> calls;
  HRESULT answer = S_OK;
};

class FakeElvObject final : public IQymElvObject {
 public:
  explicit FakeElvObject(ElevatedCalls& record) : record_(record) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IQymElvObject) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE AddStartupForAllUsers(BSTR file) override { return Call("add all", file); }
  HRESULT STDMETHODCALLTYPE AddStartupForCurrentUser(BSTR file) override { return Call("add user", file); }
  HRESULT STDMETHODCALLTYPE RemoveStartupForAllUsers(BSTR file) override { return Call("remove all", file); }
  HRESULT STDMETHODCALLTYPE RemoveStartupForCurrentUser(BSTR file) override { return Call("remove user", file); }

 private:
  HRESULT Call(const std::string& what, BSTR file) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    record_.calls.push_back(what + (file && std::wstring(file) == self ? " (this program)" : " (another file)"));
    return record_.answer;
  }
  ElevatedCalls& record_;
  std::atomic<ULONG> refs_{1};
};

class FakeElvFactory final : public IClassFactory {
 public:
  explicit FakeElvFactory(ElevatedCalls& record) : record_(record) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new FakeElvObject(record_);
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ElevatedCalls& record_;
};

struct ShortcutCase {
  const char* name;
  bool add;
  bool shared;
  HRESULT answer;
  const char* call;
  const wchar_t* box;  // the message shown; none for success
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class StartupShortcut : public SettingsFormTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(StartupShortcut, CallsItsOperationAndTellsAFailure) {
  const ShortcutCase& c = GetParam();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  ElevatedCalls record;
  record.answer = c.answer;
  FakeElvFactory factory(record);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_QymElvObject, &factory, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  host.facts.sharedSettings = c.shared;
  form->Prepare();
  {
    BoxAnswer box(IDOK);
    (c.add ? form->AddShortcutBtn : form->DelShortcutBtn)->Click();
    ASSERT_EQ(record.calls, (std::vector<std::string>{std::string(c.call) + " (this program)"}));
    if (c.box) {
      ASSERT_TRUE(box.Answered());
      EXPECT_NE(box.Message().find(c.box), std::wstring::npos) << Utf8(box.Message());
      EXPECT_EQ(box.Caption(), L"Error");
    } else {
      EXPECT_FALSE(box.Answered());
    }
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
}

const ShortcutCase kShortcutCases[] = {
    {"AddForTheUser", true, false, S_OK, "add user", nullptr},
    {"AddForAllUsersThroughTheElevatedObject", true, true, S_OK, "add all", nullptr},
    {"RemoveForTheUser", false, false, S_OK, "remove user", nullptr},
    {"RemoveForAllUsers", false, true, S_OK, "remove all", nullptr},
    {"AddFails", true, false, E_FAIL, "add user", L"could not be added"},
    {"RemoveFails", false, true, E_FAIL, "remove all", L"could not be removed"},
    {"OtherErrorWithItsCode", true, true, E_ACCESSDENIED, "add all", L"Error code: 80070005"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartupShortcut, ::testing::ValuesIn(kShortcutCases),
                         [](const ::testing::TestParamInfo<ShortcutCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFormTest, AStartupObjectThatCannotBeMadeIsTold) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  host.facts.sharedSettings = true;
  form->Prepare();
  BoxAnswer box(IDOK);
  form->AddShortcutBtn->Click();
  ASSERT_TRUE(box.Answered());
  EXPECT_EQ(box.Caption(), L"Error EOSError");
  CoUninitialize();
}

}  // namespace
}  // namespace qym::test
