#include "store/phrase_file.h"

#include "base/text_convert.h"
#include "store/main_file.h"

namespace qym {

TCustomQymFile::TCustomQymFile(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFolder* parent,
                               const std::u16string& description, const TSharedText& owner)
    : TCustomQymFolder(kind, mainFile, this, parent, description, owner) {}

std::u16string TCustomQymFile::DefaultDescription() const {
  switch (Kind()) {
    case ikMainFile: return u"Quillorymatic";
    case ikFile: return StoreText(txtIncludedFile);
    default: return Description();  // the automatic lists name themselves by their kind
  }
}

bool TCustomQymFile::IsWritable() const {
  if (Kind() == ikMainFile) return false;
  return MainFile() ? MainFile()->CanWrite(false) : CanWrite(false);
}

void TCustomQymFile::Log(const std::u16string& text, int code) const {
  if (MainFile())
    if (IMainFileEvents* events = MainFile()->Events()) events->OnLog(text, code);
}

void TCustomQymFile::Clear() {
  Log(u"Clear, count = " + Widen(std::to_string(ChildCount())), 0);
  if (Clearing()) {
    // A clear started from inside a clear (an event handler) would free
    // the children the running one is walking.
    Log(u"Warning: Clear procedure is already being running", 0);
    return;
  }
  if (Loading()) Log(u"Warning: Clear on Load", 0);
  else if (Saving()) Log(u"Warning: Clear on Save!", 0);
  SetClearing(true);
  IDataTree* tree = MainFile() ? MainFile()->DataTree() : nullptr;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (tree) tree->BeginUpdate();
  if (events) events->OnClearStart(*this);
  auto finish = [&] {
    if (tree) tree->EndUpdate();
    if (events) events->OnClearEnd(*this);
    ClearFinished();
    SetClearing(false);
  };
  try {
    while (TCustomQymData* child = FirstChild()) FreeChild(child);
    SetShortcut(0);
    SetAutotext(std::u16string());
    SetDoShortcuts(true);
    SetDoAutotext(true);
    SetAutoPaste(true);
    SetReplace(true);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  Log(u"Clear end", 0);
}

}  // namespace qym
