// The autotext and hotkey indexes as items register in them.
#include "store/trigger_index.h"

#include <gtest/gtest.h>

#include "support/store_fakes.h"

namespace qym {
namespace {

using testing::StoreWorld;

TEST(TriggerIndex, RepeatedAndEmptyAlternativesGiveOneEntry) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"ab|AB|ab|");
  const TDataStringList& index = world.main->TriggerIndex().AutotextIndex();
  ASSERT_EQ(index.Count(), 1);
  EXPECT_EQ(index.Item(0).Key, u"ab");
  p->SetAutotext(u"");
  EXPECT_EQ(index.Count(), 0);
  EXPECT_FALSE(p->AutotextRegistered());  // nothing to register
}

TEST(TriggerIndex, EqualAutotextsOfTwoItemsGiveTwoEntries) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"sig");
  TQymPhrase* q = world.Phrase(world.main.get(), u"q", u"SIG|x");
  const std::vector<void*> items = world.ItemsFor(u"Sig");
  EXPECT_EQ(items.size(), 2u);
  EXPECT_NE(std::find(items.begin(), items.end(), p), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), q), items.end());
}

TEST(TriggerIndex, EntriesMadeDuringAnUpdateAreFoundWhenTheOutermostUpdateEnds) {
  StoreWorld world;
  TTriggerIndex& index = world.main->TriggerIndex();
  index.BeginUpdate();
  index.BeginUpdate();
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"zeta");
  TQymPhrase* q = world.Phrase(world.main.get(), u"q", u"alpha");
  p->SetShortcut(0x0441);
  EXPECT_TRUE(index.AutotextIndexUnsorted());
  EXPECT_TRUE(world.ItemsFor(u"zeta").empty());
  // Registered once the outermost update ends, when its items are known.
  EXPECT_TRUE(world.hotkeys.registered.empty());
  // An item freed during the update leaves nothing behind.
  q->Delete();
  index.EndUpdate();
  EXPECT_TRUE(world.ItemsFor(u"zeta").empty());
  index.EndUpdate();
  EXPECT_FALSE(index.AutotextIndexUnsorted());
  EXPECT_EQ(world.ItemsFor(u"zeta"), std::vector<void*>{p});
  EXPECT_TRUE(world.ItemsFor(u"alpha").empty());
  EXPECT_EQ(world.ItemsFor(TExShortcut(0x0441)), std::vector<void*>{p});
  EXPECT_EQ(index.AutotextIndex().Count(), 1);
  EXPECT_EQ(world.hotkeys.registered, std::vector<int>{0x0441});
  index.EndUpdate();  // unbalanced: ignored
  EXPECT_FALSE(index.IsUpdating());
}

TEST(TriggerIndex, ZeroShortcutOrNoItemIsNotAdded) {
  TTriggerIndex index;
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  EXPECT_FALSE(index.AddShortcut(0, p));
  EXPECT_FALSE(index.AddShortcut(0x0441, nullptr));
  EXPECT_FALSE(index.AddAutotext(u"|", p));
  EXPECT_TRUE(index.AddShortcut(0x0441, p));  // no hotkey window: only the entry
  EXPECT_EQ(index.ShortcutIndex().Count(), 1);
}

// The program registers only the hotkeys it can act on; whenever the
// items of a hotkey change, the hotkey is decided again.
TEST(TriggerIndex, OnlyHotkeysTheFilterLetsThroughAreRegistered) {
  StoreWorld world;
  TTriggerIndex& index = world.main->TriggerIndex();
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  TQymPhrase* q = world.Phrase(world.main.get(), u"q");
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  p->SetShortcut(0x0441);
  q->SetShortcut(0x0441);
  f->SetShortcut(0x0442);
  EXPECT_EQ(world.hotkeys.registered, (std::vector<int>{0x0441, 0x0442}));
  // One phrase per hotkey.
  index.SetHotkeyFilter([](const std::vector<TQymData*>& items) { return items.size() == 1 && items[0]->IsPhrase(); });
  EXPECT_TRUE(world.hotkeys.registered.empty());
  q->SetShortcut(0x0443);
  EXPECT_EQ(world.hotkeys.registered, (std::vector<int>{0x0441, 0x0443}));
  p->Delete();
  EXPECT_EQ(world.hotkeys.registered, std::vector<int>{0x0443});
  EXPECT_EQ(index.RegisteredHotkeys(), std::vector<TExShortcut>{0x0443});
  // Items loaded in an update are decided together at its end.
  index.BeginUpdate();
  world.Phrase(world.main.get(), u"r")->SetShortcut(0x0444);
  world.Phrase(world.main.get(), u"s")->SetShortcut(0x0444);
  index.EndUpdate();
  EXPECT_EQ(world.hotkeys.registered, std::vector<int>{0x0443});
}

// The hotkeys of items loaded in one update are registered at its end,
// each once and in ascending order, whatever order the items came in.
TEST(TriggerIndex, HotkeysOfAnUpdateAreRegisteredOnceInOrder) {
  StoreWorld world;
  TTriggerIndex& index = world.main->TriggerIndex();
  index.BeginUpdate();
  for (int key : {0x8841, 0x0441, 0x4C5A, 0x0441, 0x0030, 0x8841, 0xFFFF})
    world.Phrase(world.main.get(), u"p")->SetShortcut(TExShortcut(key));
  EXPECT_TRUE(world.hotkeys.registered.empty());
  index.EndUpdate();
  EXPECT_EQ(world.hotkeys.registered, (std::vector<int>{0x0030, 0x0441, 0x4C5A, 0x8841, 0xFFFF}));
}

// A large load's indexes are sorted when its update ends: afterwards both
// are whole and in order (equal keys in the order they came), every hotkey
// is registered once in ascending order, and a filter is asked only once
// the autotexts are sorted.
TEST(TriggerIndex, ALargeUpdateEndsWithBothIndexesSortedAndItsHotkeysRegistered) {
  constexpr int kEntries = 30000, kKeys = 50;
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "with a filter" : "without a filter");
    StoreWorld world;
    TTriggerIndex& index = world.main->TriggerIndex();
    TQymPhrase* items[] = {world.Phrase(world.main.get(), u"a"), world.Phrase(world.main.get(), u"b")};
    int asked = 0, askedUnsorted = 0;
    if (filtered)
      index.SetHotkeyFilter([&](const std::vector<TQymData*>&) {
        ++asked;
        if (!index.AutotextIndex().IsSorted()) ++askedUnsorted;
        return true;
      });
    index.BeginUpdate();
    for (int i = 0; i < kEntries; ++i) {
      // Keys in a scattered order, each made twice: by the first item, then
      // by the second.
      int n = (i / 2) * 7919 % (kEntries / 2);
      std::u16string key = u"k";
      for (; n; n /= 26) key += char16_t(u'a' + n % 26);
      index.AddAutotext(key, items[i % 2]);
      index.AddShortcut(TExShortcut(0x0441 + i % kKeys), items[i % 2]);
    }
    index.EndUpdate();
    const TDataStringList& texts = index.AutotextIndex();
    ASSERT_EQ(texts.Count(), kEntries);
    EXPECT_TRUE(texts.IsSorted());
    EXPECT_FALSE(index.AutotextIndexUnsorted());
    for (int i = 0; i + 1 < kEntries; ++i) {
      const TStringData& a = texts.Item(i);
      const TStringData& b = texts.Item(i + 1);
      const bool inOrder = a.LowerKey() < b.LowerKey() || (a.Key == b.Key && a.Data == items[0] && b.Data == items[1]);
      if (!inOrder) {
        ADD_FAILURE() << "entries " << i << " and " << i + 1 << " out of order";
        break;
      }
    }
    EXPECT_EQ(world.ItemsFor(u"kbcd").size(), 2u);
    ASSERT_EQ(index.ShortcutIndex().Count(), kEntries);
    EXPECT_TRUE(index.ShortcutIndex().IsSorted());
    std::vector<int> keys;
    for (int k = 0; k < kKeys; ++k) keys.push_back(0x0441 + k);
    EXPECT_EQ(world.hotkeys.registered, keys);
    EXPECT_EQ(asked, filtered ? kKeys : 0);
    EXPECT_EQ(askedUnsorted, 0);
  }
}

TEST(TriggerIndex, TheMainFileTakesItsTreeDownWhileItStands) {
  auto world = std::make_unique<StoreWorld>();
  TQymFolder* f = world->Folder(world->main.get(), u"f");
  world->Phrase(f, u"p", u"abc")->SetShortcut(0x0441);
  world->main->SetAutotext(u"root");
  world->main.reset();
  EXPECT_TRUE(world->hotkeys.registered.empty());
  EXPECT_EQ(world->tree.LiveNodes(), 0u);
  EXPECT_TRUE(world->tray.children.empty());
  EXPECT_TRUE(world->events.Has("removed:p"));
}

}  // namespace
}  // namespace qym
