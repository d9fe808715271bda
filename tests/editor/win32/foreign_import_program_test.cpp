// Files of GhostTyper, Direct Access and the program's early generation
// imported by the import wizard of quillorymatic.exe under Wine at its
// first start, clicked through with real X events: the wizard finds the
// GhostTyper files (the older data file among them) and the Direct Access
// file where those programs register them, imports them into the main
// phrase file, and a phrase of each then expands in notepad, typed with
// real X keys (the older file's phrase by its hotkey).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "editor/old_data_import.h"
#include "editor_driver.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

// Registry values of the current user, removed again with their keys.
class RegistryValues {
 public:
  ~RegistryValues() {
    for (const std::wstring& key : keys_) RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  }
  bool Set(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
      return false;
    keys_.push_back(key);
    const LONG result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
  }

 private:
  std::vector<std::wstring> keys_;
};

std::string OldFile() {
  std::vector<std::unique_ptr<TOldItem>> items;
  auto folder = std::make_unique<TOldItem>();
  folder->IsFolder = true;
  folder->Description = "Old letters";
  auto phrase = std::make_unique<TOldItem>();
  phrase->Description = "Old greeting";
  phrase->Text = "From the old file";
  phrase->Key = 'J';
  phrase->Ctrl = 1;
  phrase->Alt = 1;
  folder->Children.push_back(std::move(phrase));
  items.push_back(std::move(folder));
  return OldDataFile(items);
}

// Clicks the wizard's button that shows `text`.
bool ClickButton(HWND wizard, const std::wstring& text) {
  HWND button = nullptr;
  return PumpUntil([&] { return (button = VisibleChildWithText(wizard, L"TUniButton", text)) && IsWindowEnabled(button); },
                   kWait) &&
         ClickAt(CentreOf(button));
}

TEST(ForeignImportProgram, AFileOfEachFormatImportedByTheWizardExpandsInNotepad) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  const std::wstring gtx = TempFileName(L"qym-wizard-ghost.gtx");
  const std::wstring da = TempFileName(L"qym-wizard-direct.da");
  const std::wstring dta = TempFileName(L"qym-wizard-old.dta");
  ASSERT_TRUE(WriteFileBytes(gtx,
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<GhostTyper><Folder><Caption>Ghost</Caption>"
                             "<ItemText><Caption>Ghost greeting</Caption><Abbreviation>xgt</Abbreviation>"
                             "<Content>From GhostTyper</Content></ItemText></Folder></GhostTyper>\r\n"));
  ASSERT_TRUE(WriteFileBytes(da,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DirectAccess><Groups>"
                             "<Group description=\"Direct\"><Command description=\"Direct greeting\"><ObjectType>1</ObjectType>"
                             "<Target>From Direct Access</Target><Abbreviation>xda</Abbreviation></Command></Group>"
                             "</Groups></DirectAccess>\r\n"));
  ASSERT_TRUE(WriteFileBytes(dta, OldFile()));
  RegistryValues registry;
  ASSERT_TRUE(registry.Set(L"Software\\GhostTyperXML\\MRU", L"MRU0", gtx));
  ASSERT_TRUE(registry.Set(L"Software\\GhostTyperXML\\MRU", L"MRU1", dta));
  ASSERT_TRUE(registry.Set(L"Software\\Nagarsoft\\Direct Access", L"Data", da));
  // The first start asks the wizard, as after the program was installed.
  UserSettingsFile settings("[Dialogs]\r\nDoImportWizard=1\r\n");
  ASSERT_TRUE(settings.Written());
  ProgramOnDocument program(PhraseFileXml({}), L"qym-wizard.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();

  HWND wizard = WaitForOtherWindow(program.ProcessId(), program.MainWindow(), kWait);
  ASSERT_NE(wizard, nullptr) << "the wizard comes after the phrase files loaded\n" << program.Log();
  EXPECT_EQ(TextOf(wizard), L"Import Wizard");
  // Welcome, sources (GhostTyper and Direct Access found and checked),
  // options; the imports run; the finish page closes it.
  ASSERT_TRUE(ClickButton(wizard, L"Next >"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(wizard, L"TUniLabel", L"GhostTyper") != nullptr; }, kWait))
      << "the sources page";
  ASSERT_TRUE(ClickButton(wizard, L"Next >"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(wizard, L"TUniCheckBox", L"Optimize imported data (recommended)"); },
                        kWait))
      << "the options page";
  ASSERT_TRUE(ClickButton(wizard, L"Next >"));
  ASSERT_TRUE(ClickButton(wizard, L"Finish")) << "the finish page after the imports\n" << program.Log();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(wizard); }, kWait)) << "Finish closes the wizard";

  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'A xgt '"));
  EXPECT_TRUE(notepad.WaitForText(L"A From GhostTyper ")) << notepad.Describe() << "\n" << program.Log();
  notepad.SetText(u"");
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'B xda '"));
  EXPECT_TRUE(notepad.WaitForText(L"B From Direct Access ")) << notepad.Describe() << "\n" << program.Log();
  notepad.SetText(u"");
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'C '"));
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+j"));
  EXPECT_TRUE(notepad.WaitForText(L"C From the old file")) << notepad.Describe() << "\n" << program.Log();
  ASSERT_TRUE(program.Close());
  DeleteFileW(gtx.c_str());
  DeleteFileW(da.c_str());
  DeleteFileW(dta.c_str());
}

}  // namespace
}  // namespace qym::test
