// The phrase editor of quillorymatic.exe driven as a user drives it: opened
// from the tray menu with real X events, its tree's rows clicked, and the
// phrase file it saved read back (through 7-Zip) item by item.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qym::test {

// Opens the editor of the program (its main window `main`) from the tray
// menu: the menu opens at the mouse; its editor entry stands above "New
// phrase from selected text" and "Exit" at its bottom. Answers the
// editor's phrase tree, or none; once it answers, the editor is in front
// with X's keyboard focus.
HWND OpenEditorFromTray(HWND main, DWORD processId);
// The editor's phrase tree once the editor the tray menu opened shows, in
// front with X's keyboard focus (which may still be on the tray): keys
// typed from then on (into a field, into a menu opened with the mouse)
// reach it. None otherwise, with where the keyboard was printed.
HWND ShownEditorTree(HWND main);
// The first of the program's tree controls among the windows of `window`
// (the editor's phrase tree, the options dialog's pages), shown or not.
HWND TreeWindowOf(HWND window);
// The middle of a row of the phrase tree (rows of the tree's default height
// at 96 dpi).
POINT TreeRowPoint(HWND tree, int row);

// The phrase document of a saved phrase file, as 7-Zip extracts it ("" when
// it cannot).
std::string SavedPhraseDocument(const std::wstring& file);

// An item of a phrase document: its element ("phrase", "folder"...) and its
// texts, decoded.
struct TSavedItem {
  std::string kind;
  std::u16string description, autotext, text;
  bool operator==(const TSavedItem&) const = default;
};
// The folders and phrases of a document in their order.
std::vector<TSavedItem> SavedItems(const std::string& document);
std::string Describe(const TSavedItem& item);

// The visible top-level windows of a process with their classes and
// captions, for failure messages.
std::string WindowsOf(DWORD processId);

// A caption without its mnemonic marks (the language library words them),
// and the visible child of `parent` (class name starting with `prefix`)
// that shows `text` so.
std::wstring Plain(std::wstring text);
HWND VisibleChildWithText(HWND parent, const std::wstring& prefix, const std::wstring& text);

}  // namespace qym::test
