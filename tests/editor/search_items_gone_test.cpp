// Items that go while a search holds them: deleted with their folder,
// trimmed from an automatic list, or freed when the main file is emptied to
// be read again (as a revert or a reload does). The editor forgets them as
// the main file reports each item losing its node; afterwards the search's
// results, its current hit and the find-and-replace window's hit and folder
// hold only items that still stand, and the next step goes on at the item
// that took the place of the one that went.
#include <gtest/gtest.h>

#include <set>

#include "editor/find_replace.h"
#include "services/process_folders.h"
#include "store/extended_file.h"
#include "support/store_fakes.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing::RecordingEvents;
using testing::StoreWorld;
using testing::TestMainFile;

// A main file whose automatic lists are the real ones.
class ListsMainFile : public TestMainFile {
 public:
  using TestMainFile::TestMainFile;
  TItemPtr NewFileItem(TQymItemKind kind, TCustomQymFolder* parent, const std::u16string& description,
                       std::u16string_view owner) override {
    if (kind != ikExtendedFile) return TestMainFile::NewFileItem(kind, parent, description, owner);
    return TItemPtr(new TExtendedFile(this, parent, description, TSharedText(std::u16string(owner))));
  }
};

// What the editor does when an item loses its node.
class ForgettingEvents : public RecordingEvents {
 public:
  ForgettingEvents(TPhraseSearch& search, TFindReplace& dialog) : search_(search), dialog_(dialog) {}
  void OnItemRemoved(TCustomQymData& item) override {
    search_.Forget(&item);
    dialog_.Forget(&item);
  }

 private:
  TPhraseSearch& search_;
  TFindReplace& dialog_;
};

class NullView : public IFindReplaceView {
 public:
  void ShowHit(const TSearchMatch&) override {}
  bool ConfirmReplaceAll(const std::u16string&) override { return true; }
  void ReplaceAllBusy(bool) override {}
  void ReplacedAll(const std::u16string&) override {}
};

std::set<const TCustomQymData*> Standing(const TCustomQymFolder& folder) {
  std::set<const TCustomQymData*> items{&folder};
  for (const TCustomQymData* c = folder.FirstChild(); c; c = c->Next()) {
    items.insert(c);
    if (const TCustomQymFolder* f = c->AsFolder()) items.merge(Standing(*f));
  }
  return items;
}

// Every pointer the search and the window hold is to an item that stands.
::testing::AssertionResult HoldsOnlyStandingItems(const TPhraseSearch& search, const TFindReplace& dialog,
                                                  const TCustomQymFolder& main) {
  const std::set<const TCustomQymData*> standing = Standing(main);
  for (int i = 0; i < search.ResultCount(); ++i)
    if (!standing.count(search.Result(i))) return ::testing::AssertionFailure() << "result " << i << " is gone";
  if (search.CurrentMatch().Item && !standing.count(search.CurrentMatch().Item))
    return ::testing::AssertionFailure() << "the search's current hit is gone";
  if (dialog.CurrentHit().Item && !standing.count(dialog.CurrentHit().Item))
    return ::testing::AssertionFailure() << "the window's hit is gone";
  if (dialog.Root() && !standing.count(dialog.Root())) return ::testing::AssertionFailure() << "its folder is gone";
  return ::testing::AssertionSuccess();
}

TFindReplaceQuery Tom() {
  TFindReplaceQuery q;
  q.Find = u"tom";
  q.Description = q.Text = true;
  return q;
}

TEST(SearchItemsGone, DeletedTrimmedOrClearedItemsLeaveNothingBehind) {
  StoreWorld w;
  // The automatic list keeps its file in a documents folder of the test's.
  testing_support::TempFolder documents;
  const std::u16string oldDocuments = DocumentsDir();
  DocumentsDir() = documents.Path();
  w.main = std::make_unique<ListsMainFile>(&w.tree, &w.tray, &w.factory, &w.hotkeys,
                                           TUserIdentity{u"alice", u"SALES", u"staff"});
  TPhraseSearch search;
  TFindReplace dialog(search);
  ForgettingEvents events(search, dialog);
  w.main->SetEvents(&events);
  TQymFolder* letters = w.Folder(w.main.get(), u"Letters");
  w.Phrase(letters, u"tom 1");
  w.Phrase(letters, u"tom 2");
  TQymPhrase* after = w.Phrase(w.main.get(), u"tom 3");
  w.main->SetListEnabled(0, true);
  auto* list = static_cast<TExtendedFile*>(w.main->List(0));
  ASSERT_NE(list, nullptr);
  w.Phrase(list, u"tom in the history");
  w.Phrase(list, u"tom again");
  NullView view;
  dialog.Open(w.main.get());

  // The hit in the folder that goes: the next step is at the item that
  // took its place.
  dialog.FindNext(Tom(), view);
  while (dialog.CurrentHit().Item && dialog.CurrentHit().Item->Parent() != letters) dialog.FindNext(Tom(), view);
  ASSERT_NE(dialog.CurrentHit().Item, nullptr);
  letters->Delete();
  EXPECT_TRUE(HoldsOnlyStandingItems(search, dialog, *w.main));
  dialog.FindNext(Tom(), view);
  EXPECT_EQ(dialog.CurrentHit().Item, after) << "the step goes on where the folder stood";

  // The hit in an automatic list that is trimmed.
  while (dialog.CurrentHit().Item && dialog.CurrentHit().Item->Parent() != list) dialog.FindNext(Tom(), view);
  ASSERT_NE(dialog.CurrentHit().Item, nullptr);
  list->SetMaxCount(0);
  EXPECT_TRUE(HoldsOnlyStandingItems(search, dialog, *w.main));
  dialog.FindNext(Tom(), view);
  EXPECT_EQ(dialog.CurrentHit().Item, after);

  // The main file emptied to be read again.
  search.StartSearch(u"tom", 0, w.main.get(), {sfDescription});
  ASSERT_GT(search.ResultCount(), 0);
  w.main->Clear();
  EXPECT_TRUE(HoldsOnlyStandingItems(search, dialog, *w.main));
  EXPECT_EQ(search.ResultCount(), 0);
  EXPECT_EQ(search.FindNextMatch(true).Item, nullptr);
  w.main->SetEvents(&w.events);
  w.main.reset();
  DocumentsDir() = oldDocuments;
}

}  // namespace
}  // namespace qym
