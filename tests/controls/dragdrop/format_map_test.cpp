/*
 * Tests the map that says which clipboard formats a data format can be read from and written to,
 * and the objects that use it. The classes defined first are small formats of the tests' own.
 * Tests of the map's rules fill a local TDataFormatMap, while those of components, data formats
 * and the adapter use the process-wide one, which RegisterNotes fills. A data format looks up its
 * clipboard formats there when it is made, by its class and its owner's scope, so RegisterNotes
 * must run before the first note format is created.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {
namespace {

// Clipboard formats of the test's own: three unrelated ones and one
// derived from the first.
class TFormatA : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Test Format A")
};
class TFormatB : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Test Format B")
};
class TFormatC : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Test Format C")
};
// Has no format id of its own and inherits that of TFormatA. It serves to check that operations on
// a class reach the classes derived from it.
class TFormatA2 : public TFormatA {
  QYM_CLIPBOARD_FORMAT_CLASS()
};
// Leaves out the format id on purpose, so that asking for its FormatEtc raises the error tested
// below.
class TNoIdFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
};
// The second name is the parent class. These links are what the map follows when it treats
// TFormatA2 as a TFormatA, so they must match the C++ bases.
QYM_DEFINE_CLIPBOARD_FORMAT(TFormatA, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFormatB, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFormatC, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFormatA2, TFormatA)
QYM_DEFINE_CLIPBOARD_FORMAT(TNoIdFormat, TCustomTextClipboardFormat)

// A data format holding one 8-bit text, and one derived from it.
class TNoteDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  // Hands its own class to the protected constructor, as the derived formats do with theirs. The
  // base cannot ask for it by a virtual call, since during its construction such a call does not
  // reach the derived class.
  explicit TNoteDataFormat(TDragDropComponent* owner) : TNoteDataFormat(Class(), owner) {}
  std::string note;
  void Clear() override {
    // The notice goes out before the text is emptied, so a listener still finds the old content.
    Changing();
    note.clear();
  }
  bool HasData() override { return !note.empty(); }
  bool Assign(TClipboardFormat& format) override {
    // Any text format will do, whichever its id, because the test is for the common base class.
    // Other formats are left to the inherited Assign.
    if (auto* text = dynamic_cast<TCustomTextClipboardFormat*>(&format)) {
      note = text->Text();
      return true;
    }
    return TCustomDataFormat::Assign(format);
  }
  bool AssignTo(TClipboardFormat& format) override {
    if (auto* text = dynamic_cast<TCustomTextClipboardFormat*>(&format)) {
      text->SetText(note);
      return true;
    }
    return TCustomDataFormat::AssignTo(format);
  }

 protected:
  TNoteDataFormat(const TDataFormatClass& type, TDragDropComponent* owner) : TCustomDataFormat(type, owner) {}
};
// No conversion is registered for this class itself; it gets those of TNoteDataFormat through its
// parent.
class TLongNoteDataFormat : public TNoteDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TLongNoteDataFormat(TDragDropComponent* owner) : TNoteDataFormat(Class(), owner) {}
};
// Unregistered, for the map's own tests.
class TOtherDataFormat : public TNoteDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TOtherDataFormat(TDragDropComponent* owner) : TNoteDataFormat(Class(), owner) {}
};
QYM_DEFINE_DATA_FORMAT(TNoteDataFormat, TCustomDataFormat)
QYM_DEFINE_DATA_FORMAT(TLongNoteDataFormat, TNoteDataFormat)
QYM_DEFINE_DATA_FORMAT(TOtherDataFormat, TNoteDataFormat)

class TFakeComponent : public TDragDropComponent {
 public:
  // The scope decides which entries of the map a data format of this owner gets. With no scope the
  // component is neither source nor target.
  explicit TFakeComponent(std::optional<TFormatScope> scope) : TDragDropComponent(scope, nullptr) {}
  const char* ComponentClassName() const override { return "TFakeComponent"; }
};

// The notes' conversions, in the process-wide map once: A and B for both
// sides, C for sources only.
void RegisterNotes() {
  // A static is initialized once per process, so each test can call this first, in any order or
  // alone, without registering the pairs again.
  static const bool done = [] {
    RegisterDataFormat(TNoteDataFormat::Class());
    RegisterDataFormat(TLongNoteDataFormat::Class());
    // The order of these calls matters. A and B share priority 0 and the later one goes first, and
    // C follows with priority 1, so a source sees B, A, C. For a target C is missing.
    RegisterFormatConversion(TNoteDataFormat::Class(), TFormatA::Class(), 0, {scSource, scTarget}, {ddGet});
    RegisterFormatConversion(TNoteDataFormat::Class(), TFormatB::Class(), 0, {scSource, scTarget}, {ddGet});
    RegisterFormatConversion(TNoteDataFormat::Class(), TFormatC::Class(), 1, {scSource}, {ddGet, ddSet});
    return true;
  }();
  (void)done;
}

std::vector<std::string> Names(TClipboardFormats& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Formats(i).ClassType().name);
  return names;
}

std::vector<std::string> Names(const TDataFormatMap& map) {
  std::vector<std::string> names;
  // Takes the entries in the map's own order, whatever their scope or data format.
  for (const auto& e : map.Entries()) names.push_back(e.clipboardFormat->name);
  return names;
}

TEST(FormatMap, EqualPrioritiesPutTheLatestFirst) {
  // A map of the test's own, so its entries do not reach the process-wide one that other tests
  // rely on.
  TDataFormatMap map;
  map.Add(TOtherDataFormat::Class(), TFormatA::Class(), 0, {scTarget}, {ddGet});
  map.Add(TOtherDataFormat::Class(), TFormatB::Class(), 0, {scTarget}, {ddGet});
  map.Add(TOtherDataFormat::Class(), TFormatC::Class(), 1, {scTarget}, {ddGet});
  EXPECT_EQ(Names(map), (std::vector<std::string>{"TFormatB", "TFormatA", "TFormatC"}));
  TClipboardFormats list(nullptr, true);
  map.GetClipboardFormats(TOtherDataFormat::Class(), list, scTarget);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"TFormatB", "TFormatA", "TFormatC"}));
}

TEST(FormatMap, PrioritiesAscendWithinTheRunOfOneDataFormat) {
  TDataFormatMap map;
  map.Add(TNoteDataFormat::Class(), TFormatA::Class(), 5, {scTarget}, {ddGet});
  map.Add(TOtherDataFormat::Class(), TFormatA::Class(), 0, {scTarget}, {ddGet});
  map.Add(TNoteDataFormat::Class(), TFormatB::Class(), 7, {scTarget}, {ddGet});
  map.Add(TNoteDataFormat::Class(), TFormatC::Class(), -1, {scTarget}, {ddGet});
  // Priorities are compared only among entries of the same data format. The entry of
  // TOtherDataFormat has priority 0, less than 5 and 7, and still stays behind the whole run of
  // TNoteDataFormat. Negative priorities are allowed and come first.
  std::vector<std::pair<std::string, int>> entries;
  for (const auto& e : map.Entries()) entries.emplace_back(std::string(e.dataFormat->name) + "/" + e.clipboardFormat->name, e.priority);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"TNoteDataFormat/TFormatC", -1},
                                                               {"TNoteDataFormat/TFormatA", 5},
                                                               {"TNoteDataFormat/TFormatB", 7},
                                                               {"TOtherDataFormat/TFormatA", 0}}));
}

TEST(FormatMap, RegisteringAPairTwiceKeepsOneEntryWithTheUnionAndTheLastPriority) {
  TDataFormatMap map;
  map.Add(TOtherDataFormat::Class(), TFormatA::Class(), 3, {scSource}, {ddGet});
  map.Add(TOtherDataFormat::Class(), TFormatB::Class(), 2, {scSource}, {ddGet});
  // A stood behind B with 3 against 2. Its new priority of 1 replaces the old one and moves it
  // ahead, while scopes and directions are added to those it had.
  map.Add(TOtherDataFormat::Class(), TFormatA::Class(), 1, {scTarget}, {ddSet});
  ASSERT_EQ(map.Entries().size(), 2u);
  const auto& a = map.Entries()[size_t(map.FindEntry(TOtherDataFormat::Class(), TFormatA::Class()))];
  EXPECT_EQ(a.priority, 1);
  EXPECT_EQ(a.scopes, (TFormatScopes{scSource, scTarget}));
  EXPECT_EQ(a.directions, (TDataDirections{ddGet, ddSet}));
  EXPECT_EQ(Names(map), (std::vector<std::string>{"TFormatA", "TFormatB"}));
}

TEST(FormatMap, EntriesServeTheirScopeAndDerivedDataFormats) {
  TDataFormatMap map;
  map.Add(TNoteDataFormat::Class(), TFormatA::Class(), 0, {scSource, scTarget}, {ddGet});
  map.Add(TNoteDataFormat::Class(), TFormatC::Class(), 1, {scSource}, {ddGet, ddSet});
  TClipboardFormats list(nullptr, true);
  // The map has no entry for TLongNoteDataFormat, so what comes back belongs to its parent.
  map.GetClipboardFormats(TLongNoteDataFormat::Class(), list, scSource);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"TFormatA", "TFormatC"}));
  // The directions of an entry travel with it to the format made from it.
  EXPECT_EQ(list.Formats(1).Directions(), (TDataDirections{ddGet, ddSet}));
  // The same list is used again. It ends up with TFormatA alone, so a look-up replaces what the
  // list held before.
  map.GetClipboardFormats(TLongNoteDataFormat::Class(), list, scTarget);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"TFormatA"}));
  // FindEntry and the deletions take derived classes too.
  map.Add(TNoteDataFormat::Class(), TFormatA2::Class(), 2, {scTarget}, {ddGet});
  // The entries now stand as A, C, A2 with priorities 0, 1 and 2, so A is found at index 0.
  EXPECT_EQ(map.FindEntry(TNoteDataFormat::Class(), TFormatA::Class()), 0);
  // Takes A and the A2 derived from it, and leaves C, which is related to them only through the
  // common text base.
  map.DeleteByClipboardFormat(TFormatA::Class());
  EXPECT_EQ(Names(map), (std::vector<std::string>{"TFormatC"}));
  // TCustomDataFormat is the parent of TNoteDataFormat, so this empties the map.
  map.DeleteByDataFormat(TCustomDataFormat::Class());
  EXPECT_TRUE(map.Entries().empty());
}

TEST(FormatMap, ADataFormatTakesTheFormatsOfItsOwnersScope) {
  RegisterNotes();
  // Declared before the data formats and therefore destroyed after them, so the owners outlive
  // what is attached to them.
  TFakeComponent source(scSource), target(scTarget);
  TNoteDataFormat forSource(&source), forTarget(&target), forNobody(nullptr);
  EXPECT_EQ(Names(forSource.CompatibleFormats()), (std::vector<std::string>{"TFormatB", "TFormatA", "TFormatC"}));
  EXPECT_EQ(Names(forTarget.CompatibleFormats()), (std::vector<std::string>{"TFormatB", "TFormatA"}));
  // No owner: the target's scope.
  EXPECT_EQ(Names(forNobody.CompatibleFormats()), (std::vector<std::string>{"TFormatB", "TFormatA"}));
  EXPECT_EQ(forSource.CompatibleFormats().Formats(0).DataFormat(), &forSource);
  // The constructor entered the format in its owner's list; nothing in the test adds it.
  EXPECT_EQ(source.DataFormats().IndexOf(forSource), 0);
}

TEST(FormatMap, AnOwnerThatIsNeitherSourceNorTargetIsRefused) {
  RegisterNotes();
  TFakeComponent neither(std::nullopt);
  try {
    TNoteDataFormat format(&neither);
    FAIL() << "no exception";
  } catch (const EDataFormatError& e) {
    EXPECT_STREQ(e.what(),
                 "TFakeComponent is not a valid owner for TNoteDataFormat. Owner must be derived from "
                 "TCustomDropMultiSource or TCustomDropMultiTarget");
  }
  // The refused format must not stay in the owner's list, where it would be a pointer to an object
  // that was never completed.
  EXPECT_EQ(neither.DataFormats().Count(), 0);
}

TEST(FormatMap, MisusedClipboardFormatsSayWhat) {
  TNoIdFormat noId;
  // EXPECT_THROW checks only the type. The inner handler compares the message and throws the error
  // on, so one call checks both, and no error at all fails the test too.
  EXPECT_THROW(
      {
        try {
          noId.FormatEtc();
        } catch (const EDataFormatError& e) {
          EXPECT_STREQ(e.what(), "Internal error: TNoIdFormat.GetClipboardFormat needs implementation");
          throw;
        }
      },
      EDataFormatError);
  TFormatA a;
  try {
    a.SetClipboardFormatName("other");
    FAIL() << "no exception";
  } catch (const EDataFormatError& e) {
    EXPECT_STREQ(e.what(), "TFormatA.ClipboardFormat is read-only");
  }
  // A raw format takes a name.
  TRawClipboardFormat raw(TFormatEtc{});
  raw.SetClipboardFormatName("Test Format B");
  // Both names are the same text and must lead to the same format number, although one was set at
  // run time and the other belongs to a class.
  EXPECT_EQ(raw.FormatEtc().cfFormat, TFormatB().FormatEtc().cfFormat);
}

TEST(FormatMap, AcceptFormatComparesFormatAspectDeviceAndMedium) {
  TFormatA a;
  const TFormatEtc own = a.FormatEtc();
  EXPECT_EQ(own.tymed, kTymedHGlobal | kTymedIStream);
  EXPECT_EQ(own.lindex, -1);
  // One shared medium is enough: a request for a stream alone matches a format offering memory and
  // stream. The lindex is not compared, as 5 passes against -1. For the device any address that is
  // not null does, so that of the format itself is used.
  struct Case {
    const char* what;
    TFormatEtc asked;
    bool accepted;
  } cases[] = {
      {"same", own, true},
      {"stream only, other lindex", {own.cfFormat, nullptr, kAspectContent, 5, kTymedIStream}, true},
      {"other format", {uint16_t(own.cfFormat + 1), nullptr, kAspectContent, -1, kTymedHGlobal}, false},
      {"other aspect", {own.cfFormat, nullptr, 4, -1, kTymedHGlobal}, false},
      {"a device", {own.cfFormat, &a, kAspectContent, -1, kTymedHGlobal}, false},
      {"a medium it does not write", {own.cfFormat, nullptr, kAspectContent, -1, kTymedGdi}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(a.AcceptFormat(c.asked), c.accepted) << c.what;
}

TEST(FormatMap, AdapterFindsAClassByNameIgnoringCase) {
  RegisterNotes();
  TFakeComponent target(scTarget);
  TDataFormatAdapter adapter;
  // Without a component or class, enabling does nothing.
  adapter.SetEnabled(true);
  EXPECT_FALSE(adapter.Enabled());
  adapter.SetDataFormatName("tnotedataformat");
  // The adapter reports the name as the class spells it, not as it was typed.
  EXPECT_EQ(adapter.DataFormatName(), "TNoteDataFormat");
  adapter.SetEnabled(true);
  // The class is chosen by now, but without a component there is nothing to make the format for.
  EXPECT_FALSE(adapter.Enabled());
  adapter.SetDragDropComponent(&target);
  adapter.SetEnabled(true);
  ASSERT_TRUE(adapter.Enabled());
  // Enabling creates the data format and puts it in the component's list; the adapter refers to
  // that same object.
  EXPECT_EQ(target.DataFormats().Count(), 1);
  EXPECT_EQ(&target.DataFormats().Formats(0), adapter.DataFormat());
  // An unknown name keeps the class chosen and the format made.
  try {
    adapter.SetDataFormatName("TNoSuchFormat");
    FAIL() << "no exception";
  } catch (const EDataFormatError& e) {
    EXPECT_STREQ(e.what(), "The TNoSuchFormat data format has not been registered by any of the used units");
  }
  // The look-up fails before anything is changed, so the earlier choice still holds in full.
  EXPECT_EQ(adapter.DataFormatName(), "TNoteDataFormat");
  EXPECT_TRUE(adapter.Enabled());
  // Another class frees the format first; the empty name chooses none.
  adapter.SetDataFormatName("TLongNoteDataFormat");
  // Choosing another class switches the adapter off, and it stays off until it is enabled again.
  // The old format has left the component's list by then.
  EXPECT_FALSE(adapter.Enabled());
  EXPECT_EQ(target.DataFormats().Count(), 0);
  adapter.SetEnabled(true);
  EXPECT_EQ(adapter.DataFormat()->ClassType().name, std::string("TLongNoteDataFormat"));
  adapter.SetDataFormatName("");
  EXPECT_FALSE(adapter.Enabled());
  EXPECT_EQ(adapter.DataFormatName(), "");
  EXPECT_EQ(target.DataFormats().Count(), 0);
}

TEST(FormatMap, AComponentFreesTheAdaptersFormatAndTheAdapterForgetsIt) {
  RegisterNotes();
  // Made outside the block so that it outlives the component, the reverse of the test above. When
  // the component goes, the adapter must drop both its pointers, or its next use would reach freed
  // objects.
  TDataFormatAdapter adapter;
  {
    TFakeComponent target(scTarget);
    adapter.SetDragDropComponent(&target);
    adapter.SetDataFormatName("TNoteDataFormat");
    adapter.SetEnabled(true);
    EXPECT_TRUE(adapter.Enabled());
  }
  EXPECT_EQ(adapter.DragDropComponent(), nullptr);
  EXPECT_FALSE(adapter.Enabled());
}

TEST(FormatMap, ASourceOffersEachClassOnceForItsDirection) {
  RegisterNotes();
  TFakeComponent source(scSource);
  // Two formats share the source. This one stays empty throughout, so what is offered after the
  // note is set comes from the other.
  TNoteDataFormat empty(&source);
  TLongNoteDataFormat note(&source);
  // A format with no data offers nothing but still accepts a request.
  EXPECT_TRUE(OfferedFormats(source.DataFormats(), ddGet).empty());
  // Accepting depends on the formats alone and not on whether there is data, so a request for C is
  // taken while nothing is offered.
  EXPECT_TRUE(AnyFormatAccepts(source.DataFormats(), TFormatC().FormatEtc()));
  note.note = "x";
  const auto get = OfferedFormats(source.DataFormats(), ddGet);
  ASSERT_EQ(get.size(), 3u);
  EXPECT_EQ(get[0].cfFormat, TFormatB().FormatEtc().cfFormat);
  EXPECT_EQ(get[1].cfFormat, TFormatA().FormatEtc().cfFormat);
  EXPECT_EQ(get[2].cfFormat, TFormatC().FormatEtc().cfFormat);
  const auto set = OfferedFormats(source.DataFormats(), ddSet);
  // Only C was registered with ddSet; A and B have ddGet alone.
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].cfFormat, TFormatC().FormatEtc().cfFormat);
}

TEST(FormatMap, FeedbackFormatsComeInTheMapsOrder) {
  TFakeComponent source(scSource);
  // The test registers nothing itself: these conversions are already in the process-wide map. The
  // expected list fixes their order as well as their names.
  TFeedbackDataFormat feedback(&source);
  EXPECT_EQ(Names(feedback.CompatibleFormats()),
            (std::vector<std::string>{"TLogicalPerformedDropEffectClipboardFormat", "TTargetCLSIDClipboardFormat",
                                      "TInShellDragLoopClipboardFormat", "TPasteSucceededClipboardFormat",
                                      "TPerformedDropEffectClipboardFormat",
                                      "TPreferredDropEffectClipboardFormat"}));
}

}  // namespace
}  // namespace qym::dragdrop
