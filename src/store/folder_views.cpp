// How a folder shows itself as a menu built on demand (filtered by the
// program the user types in) and as a floating tool bar, and the tool
// bar's position file.
#include <random>

#include "base/file_system.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "services/process_folders.h"
#include "store/file_operations.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"
#include "store/store_environment.h"
#include "store/toolbar_file.h"

namespace qym {

namespace {

// The caption of the new-phrase entry in the interface language.
std::u16string NewPhraseCaption() {
  std::u16string text = StoreText(txtNewPhraseFromClipboard);
  return text.empty() ? std::u16string(kNewPhraseFromClipboardCaption) : text;
}

}  // namespace

// ---------------------------------------------------------- menus on demand

void TCustomQymFolder::BuildPopupMenu(IMenuEntry* entry, std::u16string_view appName, bool showNewItem) {
  if (!entry || !IsAllowedIn(appName)) return;
  entry->SetData(this);
  IMenuEntry* newPhrase = entry->InsertNew(0, TMenuEntryRole::NewPhrase);
  newPhrase->SetCaption(0, kNewPhraseFromClipboardCaption);
  newPhrase->SetData(this);
  IMenuEntry* separator = entry->InsertNew(0, TMenuEntryRole::Plain);
  separator->SetCaption(0, u"-");
  const bool withNewItem = Kind() != ikExtendedFile && Writable() && showNewItem;
  newPhrase->SetVisible(withNewItem);
  separator->SetVisible(withNewItem);
  // From the last child to the first, each at the front: the menu lists
  // them in child order.
  for (TCustomQymData* c = LastChild(); c; c = c->Prev()) {
    if (const TQymData* data = c->AsData(); data && !data->IsAllowedIn(appName)) continue;
    TCustomQymFolder* folder = c->AsFolder();
    if (folder && !folder->ShowInPopup()) continue;
    std::unique_ptr<IMenuEntry> child = c->CreateStandaloneMenuItem();
    if (!child) continue;
    IMenuEntry* placed = child.get();
    entry->InsertEntry(0, std::move(child));
    if (folder) folder->BuildPopupMenu(placed, appName, showNewItem);
  }
}

void TCustomQymFolder::ShowPopupMenu(int x, int y, IPopupMenuView* menu, int mode, std::u16string_view appName,
                                     bool showNewItem) {
  if (!menu) return;
  IMenuEntry& root = menu->RootEntry();
  while (root.Count() > 0) root.DeleteEntry(root.Entry(root.Count() - 1));
  BuildPopupMenu(&root, appName, showNewItem);
  // Only visible entries count: a folder with nothing readable and no
  // new-phrase entry shows nothing.
  bool any = false;
  for (int i = 0; i < root.Count() && !any; ++i) any = root.Entry(i)->Visible();
  if (any) menu->PopupAt(x, y, mode);
}

// ------------------------------------------------------- floating tool bar

void TCustomQymFolder::CompleteRead() {
  if (toolbarShown_) {
    toolbarDirty_ = true;
    if (TQymMainFile* main = MainFile()) main->AddToolbar(this);
  }
  TQymData::CompleteRead();
}

void TCustomQymFolder::ShowFloatingToolbar(int x, int y) {
  TQymMainFile* main = MainFile();
  toolbar_.reset();
  IMenuEntryFactory* factory = main ? main->MenuFactory() : nullptr;
  if (!factory || factory->PointOnDesktop(x, y)) {
    toolbarX_ = x;
    toolbarY_ = y;
  } else {
    toolbarX_ = toolbarY_ = 0;
  }
  toolbarShown_ = true;
  toolbarCollapsed_ = false;
  CreateToolbar();
  if (!ToolbarFile().empty()) {
    SaveToolbarFile(true);
    return;
  }
  // The owner file's next save names a position file.
  TCustomQymFile* file = OwnerFile();
  if (!file) return;
  file->SetModified(true);
  if (file->IsNetworkFile()) {
    if (file->RequestWrite()) file->Flush();
    file->EndModification();
  }
}

void TCustomQymFolder::CreateToolbar() {
  TQymMainFile* main = MainFile();
  IMenuEntryFactory* factory = main ? main->MenuFactory() : nullptr;
  // A main file without windows yet (loaded on a thread of its own) owes
  // the tool bar until it has them.
  if (!factory && !toolbar_) return;
  toolbarDirty_ = false;
  if (toolbar_ && toolbar_->WindowOpen()) {
    toolbarX_ = toolbar_->Left();
    toolbarY_ = toolbar_->Top();
    toolbarCollapsed_ = toolbar_->Collapsed();
  }
  toolbar_.reset();
  if (!factory) return;
  toolbar_ = factory->NewToolbar(*this, u"  " + Description());
  if (!toolbar_) return;
  BuildPopupMenu(&toolbar_->RootEntry(), {}, true);
  toolbar_->SetCollapsed(toolbarCollapsed_);
  if (main->ToolbarsVisible()) toolbar_->PopupAt(toolbarX_, toolbarY_, 0);
  main->AddToolbar(this);
}

void TCustomQymFolder::DestroyToolbar() {
  toolbar_.reset();
  if (TQymMainFile* main = MainFile()) main->RemoveToolbar(this);
  MarkModified();
}

void TCustomQymFolder::ScheduleToolbarUpdate() {
  for (TCustomQymFolder* f = this; f; f = f->Parent()) {
    if (!f->toolbar_ && !f->toolbarShown_) continue;
    TQymMainFile* main = f->MainFile();
    TCustomQymFile* file = f->OwnerFile();
    const bool now = main && main->ToolbarsVisible() && !main->IsUpdating() &&
                     !(file && (file->Clearing() || file->Loading()));
    if (now)
      f->CreateToolbar();
    else
      f->toolbarDirty_ = true;
  }
}

void TCustomQymFolder::TakeToolbarPosition() {
  if (!toolbar_ || !toolbar_->WindowOpen()) return;
  toolbarX_ = toolbar_->Left();
  toolbarY_ = toolbar_->Top();
}

void TCustomQymFolder::ToolbarClosed(int reason) {
  if (reason == 2) {
    // Closed by the user: gone until shown again.
    DestroyToolbar();
    toolbarShown_ = false;
    SaveToolbarFile(false);
    return;
  }
  TakeToolbarPosition();
}

void TCustomQymFolder::ToolbarMoved() {
  TakeToolbarPosition();
  SaveToolbarFile(toolbarShown_);
}

void TCustomQymFolder::ToolbarTearOff(IMenuEntry* entry, int x, int y) {
  TCustomQymData* data = entry ? entry->Data() : nullptr;
  if (TCustomQymFolder* folder = data ? data->AsFolder() : nullptr) folder->ShowFloatingToolbar(x, y);
}

void TCustomQymFolder::ToolbarDragStart(TToolbarDragStart& drag) {
  drag.DragType = 0;
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnToolbarDragStart(drag);
}

void TCustomQymFolder::ToolbarDrop(TToolbarDrop& drop) {
  drop.Accepted = false;
  drop.Folder = this;
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnToolbarDrop(drop);
}

void TCustomQymFolder::ToolbarItemCaption(IMenuEntry& entry) {
  TCustomQymData* data = entry.Data();
  TCustomQymFolder* folder = data ? data->AsFolder() : nullptr;
  if (!folder || folder->Kind() == ikExtendedFile || !folder->Writable() || entry.Count() == 0) return;
  entry.Entry(entry.Count() - 1)->SetCaption(0, NewPhraseCaption());
}

// ---------------------------------------------------------- position file

std::u16string TCustomQymFolder::NewToolbarFileName() const {
  std::random_device random;
  std::uniform_int_distribution<int32_t> number(0, 2147483646);
  return ToolbarFileName(Description(), number(random));
}

std::u16string TCustomQymFolder::ToolbarFilePath() const {
  // Only inside the documents folder: without one known, nowhere.
  if (!IsBareToolbarFileName(ToolbarFile()) || DocumentsDir().empty()) return {};
  return DocumentsDir() + ToolbarFile();
}

void TCustomQymFolder::ReadToolbarFile() {
  toolbarX_ = toolbarY_ = 0;
  toolbarShown_ = false;
  const std::u16string path = ToolbarFilePath();
  if (path.empty() || !WideFileExists(path)) return;
  try {
    TUniMemoryStream file;
    file.LoadFromFile(path);
    const TToolbarPlace place = ParseToolbarFile(file.View());
    toolbarX_ = place.X;
    toolbarY_ = place.Y;
    toolbarShown_ = place.Shown;
  } catch (const std::exception&) {
    // An unreadable position file leaves the tool bar hidden at 0, 0.
  }
}

void TCustomQymFolder::SaveToolbarFile(bool shown) {
  if (!shown && (ToolbarFile().empty() || !WideFileExists(ToolbarFilePath()))) return;
  // A name from elsewhere that is no bare file name gets a new one.
  if (!IsBareToolbarFileName(ToolbarFile())) SetToolbarFile(NewToolbarFileName());
  const std::u16string path = ToolbarFilePath();
  if (path.empty()) return;
  try {
    // Written beside and put in place, so that a program reading the file
    // at this moment neither sees a part nor makes the save fail.
    ReplaceContent(StoreFileOperations(), path, ToolbarFileContent({toolbarX_, toolbarY_, shown}));
  } catch (const std::exception& e) {
    if (IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr)
      events->OnLog(u"The tool bar's position could not be saved: " + UTF8ToWideString(e.what()), flSaveFailed);
  }
}

}  // namespace qym
