/*
 * Keeps an action and its linked clients in step. SetAction maintains both ends of a link, the
 * link's pointer and the action's list, and gives a newly linked client the action's current
 * state. The setters return early on an unchanged value; otherwise they store the new one first
 * and then tell the clients through ForEachClient.
 */
#include "controls/unicode/actions.h"

#include <algorithm>
#include <utility>

namespace qym {

// Linking the same action again returns at once, so the link stays in the list only once and the
// client's texts are not refreshed.
void TActionLink::SetAction(TUniAction* action, bool checkDefaults) {
  if (action_ == action) return;
  if (action_) {
    auto& links = action_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  action_ = action;
  if (!action_) return;
  action_->links_.push_back(this);
  // With `checkDefaults`, a client named "Button1" whose caption is also "Button1" takes the
  // action's caption, while one captioned "Save" keeps its own.
  const std::u16string caption = client_.ActionClientCaption();
  if (!checkDefaults || caption.empty() || caption == client_.ActionClientName())
    client_.SetActionClientCaption(action_->Caption());
  if (!checkDefaults || client_.ActionClientHint().empty()) client_.SetActionClientHint(action_->Hint());
  client_.SetActionClientEnabled(action_->Enabled());
  client_.SetActionClientChecked(action_->Checked());
  client_.SetActionClientVisible(action_->Visible());
  client_.SetActionClientShortCut(action_->ShortCut());
}

bool TActionLink::Execute() { return action_ && action_->Execute(); }

TUniAction::~TUniAction() {
  // Clients outlive their action unlinked.
  while (!links_.empty()) links_.back()->SetAction(nullptr);
}

template <class Apply>
void TUniAction::ForEachClient(Apply apply) {
  // A client may unlink itself while it is told.
  const std::vector<TActionLink*> links = links_;
  for (TActionLink* link : links) apply(link->client_);
}

void TUniAction::SetCaption(std::u16string_view caption) {
  if (caption == caption_) return;
  // The former text is kept because it decides which clients still follow the action; the
  // comparison is the client's own, whereas SetHint compares exactly.
  const std::u16string former = std::exchange(caption_, std::u16string(caption));
  ForEachClient([&](IActionClient& client) {
    if (client.IsSameCaption(client.ActionClientCaption(), former)) client.SetActionClientCaption(caption_);
  });
}

void TUniAction::SetHint(std::u16string_view hint) {
  if (hint == hint_) return;
  const std::u16string former = std::exchange(hint_, std::u16string(hint));
  ForEachClient([&](IActionClient& client) {
    if (client.ActionClientHint() == former) client.SetActionClientHint(hint_);
  });
}

void TUniAction::SetShortCut(TShortCut shortCut) {
  if (shortCut == shortCut_) return;
  shortCut_ = shortCut;
  ForEachClient([&](IActionClient& client) { client.SetActionClientShortCut(shortCut); });
}

void TUniAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  ForEachClient([&](IActionClient& client) { client.SetActionClientEnabled(value); });
}

void TUniAction::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  ForEachClient([&](IActionClient& client) { client.SetActionClientChecked(value); });
}

void TUniAction::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  ForEachClient([&](IActionClient& client) { client.SetActionClientVisible(value); });
}

// Going through the setters tells this action's clients about each value that differs. The
// handlers OnExecute and OnUpdate are not copied.
void TUniAction::Assign(const TUniAction& source) {
  SetCaption(source.Caption());
  SetHint(source.Hint());
  SetShortCut(source.ShortCut());
  SetEnabled(source.Enabled());
  SetChecked(source.Checked());
  SetVisible(source.Visible());
}

// A disabled action or one without a handler reports false; otherwise the result is true whatever
// the handler did.
bool TUniAction::Execute() {
  if (!enabled_ || !OnExecute) return false;
  OnExecute(*this);
  return true;
}

bool TUniAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(*this);
  return true;
}

}  // namespace qym
