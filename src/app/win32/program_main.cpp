// The program's main block: one instance per user, a second start hands its
// request to the running one and ends.
#include <windows.h>

#include "app/handover.h"
#include "app/win32/log_form.h"
#include "app/win32/autolearn_tool.h"
#include "app/win32/main_window.h"
#include "app/win32/program_folders.h"
#include "base/error.h"
#include "base/file_system.h"
#include "base/job_thread.h"
#include "base/streams.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_translate.h"
#include "controls/unicode/wait_form.h"
#include "services/app_name.h"
#include "services/help_topics.h"
#include "services/logger.h"
#include "services/program_messages.h"
#include "services/translator.h"

namespace qym {
namespace {

constexpr wchar_t kMainWindowClass[] = L"TqymMWnd4.UnicodeClass";

// The running instance's main window. An instance that has just started
// reads its settings and begins its phrase file's load before it makes the
// window: a second start waits for it a while.
HWND RunningMainWindow() {
  constexpr ULONGLONG kMostMs = 10000;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (HWND running = FindWindowW(kMainWindowClass, nullptr)) return running;
    if (GetTickCount64() - start >= kMostMs) return nullptr;
    Sleep(10);
  }
}

int HandOver() {
  HWND running = RunningMainWindow();
  if (!running) return 0;
  bool sent = false;
  if (auto request = FindHandOverRequest(ProgramArguments())) {
    const std::string bytes = EncodeHandOverText(request->text);
    COPYDATASTRUCT data{};
    data.dwData = static_cast<ULONG_PTR>(request->kind);
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char*>(bytes.data());
    DWORD_PTR result = 0;
    // Sent, so the running instance has handled it before we end; a hung
    // instance cannot keep this one waiting for ever.
    SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                        30000, &result);
    sent = true;
  }
  if (!sent) PostMessageW(running, WM_ShowInstance, 0, 0);
  return 0;
}

void ReadAppName() {
  const std::u16string label = FromW(ProgramFolders().programDir) + u"prglabel.txt";
  if (!WideFileExists(label)) return;
  try {
    TUniMemoryStream text;
    text.LoadFromFile(label);
    AppName() = AppNameFromLabel(text.View(), GetACP());
  } catch (const Error&) {
    // An unreadable label leaves the product name.
  }
}

int Run() {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "Quillorymatic");
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return HandOver();
  // The mutex stays owned until the process ends.

  // The threads the start's own jobs run on (the user's lookup, the main
  // phrase file's load, its document's extraction and its tag scan, the
  // sort of its hotkeys beside that of its autotexts, the tray icon's
  // adding), made while the start goes on, before the windows.
  MakeSpareThreadsMeanwhile(6);
  SettleProgramFolders();
  ReadAppName();
  InstallWin32LogViewer(Logger());

  TUniApplication& app = Application();
  app.Title = ToW(AppName());
  // An exception that escapes a message handler is logged with its number
  // and the loop goes on; until the main form exists it is logged as it is.
  TqymMWnd4* main = nullptr;
  struct ReportsEnd {
    TUniApplication& app;
    ~ReportsEnd() {
      app.OnException = nullptr;
      app.OnHelp = nullptr;
    }
  } reportsEnd{app};
  app.OnException = [&main](const std::exception* e) {
    const std::string message = e ? e->what() : std::string();
    if (main)
      main->ApplicationException(message);
    else
      Logger().Log(u"Exception in a window: " + UTF8ToWideString(message), false, lcExceptions);
  };
  TqymMWnd4& mainForm = app.CreateForm<TqymMWnd4>();
  main = &mainForm;
  if (mainForm.StartFailed()) return 1;
  // Help buttons, F1 and the help commands open the manual; F1 in the
  // editor, outside a control of its own topic, opens the editor's.
  app.OnHelp = [&mainForm](const std::wstring& keyword) { mainForm.HelpRequest(keyword); };
  mainForm.HelpKeyword = ToW(kHelpEditor);
  app.OnIdle = [&mainForm] { mainForm.OnIdle(); };
  // The wait window is made at once (it is small, and the typing, the
  // editor's imports and exports and the wizard all hold it); the other
  // forms are made when first wanted.
  mainForm.SetWaitForm(&app.CreateForm<TWaitForm>());
  // "-altoolbar": the auto-learn tool bar, last, so that it goes first.
  if (mainForm.Options().autoLearnToolbar) mainForm.SetAutoLearnTool(&app.CreateForm<TAutoLearnTool>(&mainForm.Learn()));
  app.ShowMainForm = false;
  app.HintHidePause = 7000;
  // The interface language reaches every form once they all exist.
  mainForm.ApplyLanguage(mainForm.AutoLanguage());
  for (const auto& form : app.Forms()) TranslateComponent(Translator(), form.get());
  const int code = app.Run();
  // The forms go: what they report now is logged as it is.
  main = nullptr;
  app.DestroyForms();
  // The log viewer is a form too: it goes with the others, not with the
  // process-wide logger after the window layer's own objects are gone.
  Logger().DestroyViewerWindow();
  return code;
}

}  // namespace
}  // namespace qym

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return qym::Run(); }
