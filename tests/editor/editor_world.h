// A main phrase file without windows for the editor's tests: items are
// built through the item model as the editor builds them; language texts
// read "Text n".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym::testing {

// Builds a phrase tree in memory for a test and reads it back. EditorWorld resets the shared store
// settings, sets the text lookup and then owns one main file, whose read-only state is a plain
// flag a test may flip. Folder, Phrase and Item append below a given parent, so calls in sequence
// give items in that order, and Names returns a folder's direct children the same way. The
// settings are shared, so creating or destroying a second world resets them for the first as well.
class EditorMainFile : public TQymMainFile {
 public:
  explicit EditorMainFile(const TUserIdentity& identity)
      : TQymMainFile(nullptr, nullptr, nullptr, nullptr, identity) {}
  bool IsReadOnly() const override { return readOnly; }
  bool readOnly = false;
};

class EditorWorld {
 public:
  EditorWorld() {
    ResetStoreSettings();
    TQymPermissions::SetSuperUser(u"");
    StoreEnvironment().GetString = [](int n) { return u"Text " + UTF8ToWideString(std::to_string(n)); };
    main = std::make_unique<EditorMainFile>(TUserIdentity{u"alice", u"SALES", u"staff"});
  }
  ~EditorWorld() {
    // The file goes first, so that it is torn down under the settings it was built with.
    main.reset();
    ResetStoreSettings();
  }

  TCustomQymFolder* Folder(TCustomQymFolder* parent, const char16_t* name) {
    return parent->InsertNew(parent->LastChild(), ikFolder, name, u"alice")->AsFolder();
  }
  TQymPhrase* Phrase(TCustomQymFolder* parent, const char16_t* name, const char16_t* autotext = u"",
                     const char16_t* text = u"") {
    auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u"alice"));
    if (*autotext) p->SetAutotext(autotext);
    if (*text) p->SetContentFromStreams(text, u"", u"", nullptr, nullptr, u"", u"");
    return p;
  }
  TCustomQymData* Item(TCustomQymFolder* parent, TQymItemKind kind, const char16_t* name) {
    return parent->InsertNew(parent->LastChild(), kind, name, u"alice");
  }
  // Only "bob" may write the item.
  static void RestrictToBob(TCustomQymData* item) {
    item->Permissions().SetOwner(u"bob");
    item->Permissions().SetWriteUsers(u"bob");
    item->Permissions().SetWriteGroups(u"");
    item->Permissions().SetWriteDomains(u"");
    // The lists take effect only once enabled; "alice", the world's user, is then neither owner
    // nor writer.
    item->SetPermissionsEnabled(true);
  }
  static std::vector<std::string> Names(const TCustomQymFolder* folder) {
    std::vector<std::string> names;
    for (const TCustomQymData* c = folder->FirstChild(); c; c = c->Next())
      names.push_back(WideStringToUTF8(c->Description()));
    return names;
  }

  std::unique_ptr<EditorMainFile> main;
};

}  // namespace qym::testing
