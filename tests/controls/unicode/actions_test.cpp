// Actions carry their UTF-16 texts and state to the clients linked to
// them; a client that changed its caption on its own keeps it.
#include <gtest/gtest.h>

#include <memory>

#include "controls/unicode/actions.h"
#include "controls/unicode/captions.h"

namespace qym {
namespace {

// Stands in for a control or menu entry. Its fields are public so that a test can change them
// behind the link's back, as a program setting its own caption would. The link is declared after
// the texts, so it is destroyed before them.
class FakeClient : public IActionClient {
 public:
  explicit FakeClient(bool menuEntry = false) : menuEntry_(menuEntry) {}
  std::u16string ActionClientCaption() const override { return caption; }
  void SetActionClientCaption(std::u16string_view c) override { caption = c; }
  std::u16string ActionClientHint() const override { return hint; }
  void SetActionClientHint(std::u16string_view h) override { hint = h; }
  void SetActionClientEnabled(bool v) override { enabled = v; }
  void SetActionClientChecked(bool v) override { checked = v; }
  void SetActionClientShortCut(TShortCut s) override { shortCut = s; }
  std::u16string ActionClientName() const override { return name; }
  // Decides whether the client still counts as linked. A menu entry ignores accelerators and case,
  // so "&OPEN" equals "Open"; any other client needs the same text unit for unit.
  bool IsSameCaption(std::u16string_view client, std::u16string_view action) const override {
    return menuEntry_ ? WideSameCaption(client, action) : client == action;
  }

  std::u16string caption, hint, name;
  bool enabled = true, checked = false;
  TShortCut shortCut = scNone;
  TActionLink link{*this};

 private:
  bool menuEntry_;
};

// Mixes Latin, Chinese, a symbol and a character that takes two UTF-16 units, so a narrowing or a
// cut on the way to a client would show up.
const std::u16string kWorld = u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600";

TEST(Actions, ACaptionChangeReachesEveryLinkedClientExactly) {
  TUniAction action;
  action.SetCaption(u"&Open");
  FakeClient button, entry(true);
  button.link.SetAction(&action);
  entry.link.SetAction(&action);
  EXPECT_EQ(button.caption, u"&Open");
  action.SetCaption(kWorld);
  EXPECT_EQ(button.caption, kWorld);
  EXPECT_EQ(entry.caption, kWorld);
  action.SetHint(u"Short|" + kWorld);
  EXPECT_EQ(button.hint, u"Short|" + kWorld);
}

TEST(Actions, AClientWhoseCaptionChangedOnItsOwnIsNoLongerLinked) {
  TUniAction action;
  action.SetCaption(u"Open");
  action.SetHint(u"Opens");
  FakeClient button;
  button.link.SetAction(&action);
  // Writing the fields directly leaves the action with "Open" and "Opens". The next change finds
  // that the client's texts no longer equal the action's old ones and leaves them alone.
  button.caption = u"Mine";
  button.hint = u"My hint";
  action.SetCaption(u"Open again");
  action.SetHint(u"Opens again");
  EXPECT_EQ(button.caption, u"Mine");
  EXPECT_EQ(button.hint, u"My hint");
}

TEST(Actions, AMenuEntryStaysLinkedWhenOnlyItsAcceleratorOrCaseDiffers) {
  TUniAction action;
  action.SetCaption(u"Open");
  FakeClient entry(true), button;
  entry.link.SetAction(&action);
  button.link.SetAction(&action);
  // Both clients get the same text, so only IsSameCaption can make the difference: it holds for
  // the menu entry, which follows to "Close", and fails for the button.
  entry.caption = u"&OPEN";
  button.caption = u"&OPEN";
  action.SetCaption(u"Close");
  EXPECT_EQ(entry.caption, u"Close");
  EXPECT_EQ(button.caption, u"&OPEN");
}

TEST(Actions, LinkingWithDefaultsCopiesOnlyIntoEmptyOrNamedCaptions) {
  TUniAction action;
  action.SetCaption(u"Save");
  action.SetHint(u"Saves");
  struct {
    const char16_t* caption;
    const char16_t* hint;
    bool checkDefaults;
    const char16_t* captionAfter;
    const char16_t* hintAfter;
  } cases[] = {
      {u"", u"", true, u"Save", u"Saves"},
      {u"Button1", u"", true, u"Save", u"Saves"},  // the control's name
      {u"Keep", u"Mine", true, u"Keep", u"Mine"},
      {u"Keep", u"Mine", false, u"Save", u"Saves"},
  };
  // With checkDefaults a caption is replaced if it is empty or equals the client's name, a hint
  // only if it is empty. Without it both are overwritten: "Keep" becomes "Save".
  for (const auto& c : cases) {
    FakeClient client;
    client.name = u"Button1";
    client.caption = c.caption;
    client.hint = c.hint;
    client.link.SetAction(&action, c.checkDefaults);
    EXPECT_EQ(client.caption, c.captionAfter);
    EXPECT_EQ(client.hint, c.hintAfter);
  }
}

TEST(Actions, StateAndShortcutFollowTheAction) {
  TUniAction action;
  FakeClient client;
  // Disabled before linking, while the client starts out enabled: SetAction itself must copy the
  // state, not just later changes.
  action.SetEnabled(false);
  client.link.SetAction(&action);
  EXPECT_FALSE(client.enabled);
  action.SetEnabled(true);
  action.SetChecked(true);
  action.SetShortCut(TShortCut(scCtrl | 'S'));
  EXPECT_TRUE(client.enabled);
  EXPECT_TRUE(client.checked);
  EXPECT_EQ(client.shortCut, TShortCut(scCtrl | 'S'));
}

TEST(Actions, ExecutingRunsTheHandlerOnlyWhenEnabled) {
  TUniAction action;
  FakeClient client;
  client.link.SetAction(&action);
  int runs = 0;
  action.OnExecute = [&](TUniAction&) { ++runs; };
  EXPECT_TRUE(client.link.Execute());
  // Execute now returns false and the handler is not called, so the count stays at 1 from the
  // first run.
  action.SetEnabled(false);
  EXPECT_FALSE(client.link.Execute());
  EXPECT_EQ(runs, 1);
}

// Link and action refer to each other, so whichever is destroyed first has to detach from the
// other. The client destroyed early lowers ClientCount from 2 to 1; the action destroyed at the
// end of the block leaves the survivor's link with a null action, and Execute then returns false.
TEST(Actions, EitherSideMayGoFirst) {
  FakeClient survivor;
  {
    TUniAction action;
    survivor.link.SetAction(&action);
    auto shortLived = std::make_unique<FakeClient>();
    shortLived->link.SetAction(&action);
    EXPECT_EQ(action.ClientCount(), 2u);
    shortLived.reset();
    EXPECT_EQ(action.ClientCount(), 1u);
  }
  EXPECT_EQ(survivor.link.Action(), nullptr);
  EXPECT_FALSE(survivor.link.Execute());
}

}  // namespace
}  // namespace qym
