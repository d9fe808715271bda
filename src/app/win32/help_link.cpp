#include "app/win32/help_link.h"

#include <shellapi.h>

#include "base/text_convert.h"
#include "base/file_system.h"
#include "controls/unicode/message_forms.h"
#include "services/help_topics.h"
#include "services/logger.h"

namespace qym {
namespace {

// The class of the program that opens ".htm" files: the user's choice,
// else the class the registry names for the extension. The installed
// manual's address goes to that class's command whole: an address given
// to the shell on its own would be taken for the file and lose its topic.
std::wstring PageClass() {
  wchar_t name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.htm\\UserChoice",
                   L"ProgId", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS &&
      name[0])
    return name;
  size = sizeof name;
  if (RegGetValueW(HKEY_CLASSES_ROOT, L".htm", nullptr, RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS && name[0])
    return name;
  return L".htm";
}

bool OpenWithShell(HWND owner, const std::wstring& address, const wchar_t* fileClass) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | (fileClass ? SEE_MASK_CLASSNAME : 0);
  info.hwnd = owner;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.lpClass = fileClass;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

THelpOpening OpenManual(HWND owner, std::u16string_view programDir, std::u16string_view languageHex,
                        std::u16string_view keyword) {
  THelpOpening opening;
  const std::u16string manual = ManualPath(programDir, languageHex);
  opening.Installed = WideFileExists(manual);
  opening.Address = opening.Installed ? ManualFileAddress(manual, keyword) : OnlineManualAddress(languageHex, keyword);
  const std::wstring address = ToW(opening.Address);
  const std::wstring pageClass = opening.Installed ? PageClass() : std::wstring();
  opening.Opened = OpenWithShell(owner, address, opening.Installed ? pageClass.c_str() : nullptr);
  // Without a program for ".htm" files the shell may still open the file
  // itself, at its first page.
  if (!opening.Opened && opening.Installed) opening.Opened = OpenWithShell(owner, ToW(manual), nullptr);
  Logger().Log(u"Help: " + opening.Address + (opening.Opened ? u"" : u" could not be opened"), true, lcGeneral);
  if (!opening.Opened)
    ShowMessageBox(owner, u"The manual could not be opened. You find it at\r\n" + opening.Address, u"Help",
                   MB_OK | MB_ICONWARNING);
  return opening;
}

}  // namespace qym
