/*
 * Takes a test from the tray menu into the program's editor, and from the saved file back to
 * comparable items. On the way in, steps wait for a window to show or to take the keyboard before
 * going on, since keys sent too early would land elsewhere; a null handle means that a step
 * failed. On the way back, a file that is not plain XML is unpacked with the 7z command, and
 * SavedItems flattens the document into a list.
 */
#include "editor_driver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/text_convert.h"
#include "notepad_target.h"
#include "services/base64.h"
#include "services/program_messages.h"
#include "services/scramble.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;
constexpr int kRowHeight = 18;

// The tray icon of Wine's own tray window, or the click the shell reports.
bool OpenTrayMenu(HWND main) {
  HWND tray = nullptr;
  PumpUntil([&] { return (tray = FindWindowW(nullptr, L"Wine System Tray")) != nullptr; }, 2000);
  if (tray && IsWindowVisible(tray)) {
    // With small icons of 16 pixels this is (10, 10) in the tray window's client area, turned into
    // screen coordinates before the click.
    POINT icon{GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
    ClientToScreen(tray, &icon);
    return ClickAt(icon, 3);
  }
  if (!XdoAndWait(L"mousemove 300 200")) return false;
  // True tells only that the message was posted; the caller still has to wait for the menu.
  return PostMessageW(main, WM_TrayIcon, 1, WM_RBUTTONUP) != FALSE;
}

// The text of an element of `xml` inside [from, to): its Base64 decoded
// from UTF-8.
std::u16string ElementText(const std::string& xml, size_t from, size_t to, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const size_t at = xml.find(open, from);
  // A missing element, or one that starts past the range, gives an empty text; one that cannot be
  // decoded gives "<bad>", so a comparison tells them apart.
  if (at == std::string::npos || at >= to) return u"";
  const size_t start = at + open.size();
  const size_t end = xml.find(close, start);
  std::string bytes;
  if (end == std::string::npos || !TryDecodeBase64(xml.substr(start, end - start), bytes)) return u"<bad>";
  return UTF8ToWideString(bytes);
}

}  // namespace

HWND OpenEditorFromTray(HWND main, DWORD processId) {
  if (!OpenTrayMenu(main)) return nullptr;
  // The menu's keys go to the window in front once X has its focus there.
  HWND menuOwner = WaitForOtherWindow(processId, main, kWait);
  if (!menuOwner || !WaitForXFocus(menuOwner, kWait)) return nullptr;
  // Down marks the first entry, the first Up wraps to the last, "Exit", the second reaches "New
  // phrase from selected text" and the third the editor's entry.
  if (!XdoAndWait(L"key Down Up Up Up Return")) return nullptr;
  return ShownEditorTree(main);
}

HWND ShownEditorTree(HWND main) {
  if (!PumpUntil([&] { return IsWindowVisible(main) != FALSE; }, kWait)) return nullptr;
  std::vector<HWND> trees = VisibleChildren(main, L"TDataStringTree");
  // With more than one visible tree it would be unclear which one to drive, so that counts as
  // failure.
  if (trees.size() != 1) return nullptr;
  if (!WaitForKeysTo(main, kWait)) {
    std::printf("the editor is not in front with X's keyboard focus: %s\n", KeyboardReport().c_str());
    return nullptr;
  }
  return trees.front();
}

HWND TreeWindowOf(HWND window) {
  HWND found = nullptr;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (std::wstring(name).rfind(L"TDataStringTree", 0) != 0) return TRUE;
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
      },
      LPARAM(&found));
  return found;
}

POINT TreeRowPoint(HWND tree, int row) {
  RECT r{};
  GetWindowRect(tree, &r);
  // Rows count from 0: the middle of row 2 lies 2 + 2 * 18 + 9 = 47 pixels below the tree's top
  // edge.
  return {r.left + 60, r.top + 2 + row * kRowHeight + kRowHeight / 2};
}

std::string SavedPhraseDocument(const std::wstring& file) {
  // A file never saved by the program is still the plain XML it was given.
  if (const std::string bytes = ReadFileBytes(file); bytes.rfind("<?xml", 0) == 0) return bytes;
  const std::wstring unix = UnixPathOf(file);
  const std::wstring folder = unix.substr(0, unix.find_last_of(L'/'));
  const std::wstring name = unix.substr(unix.find_last_of(L'/') + 1);
  const std::string key(kScrambleKey);
  // The old output folder goes first, so that leftovers of an earlier run are not read as the new
  // document.
  const std::optional<UnixRun> run =
      RunUnixCommand(L"cd '" + folder + L"' && rm -rf qym-saved && 7z x -y '-p" + std::wstring(key.begin(), key.end()) +
                         L"' -oqym-saved '" + name + L"'",
                     kWait);
  if (!run || run->exitCode != 0) return "";
  const std::wstring dir = file.substr(0, file.find_last_of(L'\\') + 1) + L"qym-saved\\";
  // The archive holds the document as "phrases.qyb" whatever the file's name.
  std::string document = ReadFileBytes(dir + L"phrases.qyb");
  // The error code keeps remove_all from throwing, so a failed clean-up does not cost the document
  // already read.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(dir), ignored);
  return document;
}

std::vector<TSavedItem> SavedItems(const std::string& document) {
  std::vector<TSavedItem> items;
  for (size_t at = 0;;) {
    const size_t folder = document.find("<folder>", at), phrase = document.find("<phrase>", at);
    // npos is the largest size_t, so min picks whichever tag was found and gives npos just when
    // neither was.
    const size_t start = std::min(folder, phrase);
    if (start == std::string::npos) break;
    const std::string kind = start == folder ? "folder" : "phrase";
    // A folder's own elements end where its first child begins.
    size_t end = document.find("</" + kind + ">", start);
    // Without this cut, a folder lacking a text of its own would show that of its first phrase.
    if (kind == "folder")
      end = std::min({end, document.find("<folder>", start + 1), document.find("<phrase>", start + 1)});
    if (end == std::string::npos) end = document.size();
    items.push_back({kind, ElementText(document, start, end, "description"), ElementText(document, start, end, "autotext"),
                     ElementText(document, start, end, "text")});
    // One character on, not past the end tag, so that the items inside a folder come next in the
    // list.
    at = start + 1;
  }
  return items;
}

std::string Describe(const TSavedItem& item) {
  return item.kind + " " + WideStringToUTF8(item.description) + " ~ " + WideStringToUTF8(item.autotext) + " ~ " +
         WideStringToUTF8(item.text);
}

std::string WindowsOf(DWORD processId) {
  struct Search {
    DWORD pid;
    std::string text;
  } search{processId, {}};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s.pid && IsWindowVisible(w)) s.text += Utf8Of(ClassOf(w) + L" \"" + TextOf(w) + L"\"; ");
        return TRUE;
      },
      LPARAM(&search));
  return search.text;
}

std::wstring Plain(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

HWND VisibleChildWithText(HWND parent, const std::wstring& prefix, const std::wstring& text) {
  // Both sides lose their marks, so "&Save" finds "Save" and the other way round.
  for (HWND child : VisibleChildren(parent, prefix))
    if (Plain(TextOf(child)) == Plain(text)) return child;
  return nullptr;
}

}  // namespace qym::test
