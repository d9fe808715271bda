// What steers the editor: the settings the program keeps ("SimpleMode",
// "CancelOnEscape", "MinOnClose", "MainSplitter"...) and the command-line
// switches read once at start.
#pragma once

namespace qym {

struct TEditorSettings {
  bool SimpleMode = true;       // "General"
  bool LocalOnly = false;       // "General"
  bool CancelOnEscape = true;   // "Dialogs"
  bool MinOnClose = true;       // "Dialogs"
  double MainSplitter = 30.0;   // "Main Window": the tree panel's width in percent of the window
  bool Maximized = false;       // "Main Window"
  bool MultipleFiles = false;   // "Hidden"
  bool PlainOnly = false;       // "ClipCache"
  bool TrimSpaces = false;      // "ClipCache"
  bool RestrictHotkeys = true;  // "Expert" "HotkeyCheck"
};

struct TEditorOptions {
  bool Hidden = false;     // "-hidden"
  bool NewStyle = false;   // "-newstyle"
  bool CsvExport = false;  // "-csvexport" (or "-hidden")
  bool TextAdd = false;    // "-textadd" (or "-hidden")
  bool Url = false;        // "-url" (or "-hidden")
  bool EditHtml = false;   // "-edithtml"
  bool FormMacros = false; // "-form"
};

// What the editor asks of the main window.
class IEditorHost {
 public:
  virtual ~IEditorHost() = default;
  // The busy state around a command (`EnableProgram` False ... True).
  virtual void EditorBusy(bool busy) = 0;
  // Writes the settings (on leaving the editor with OK).
  virtual void SaveSettings() = 0;
  // The editor window was left (hidden).
  virtual void EditorClosed() = 0;
};

}  // namespace qym
