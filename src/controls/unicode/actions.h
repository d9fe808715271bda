// Actions: one command with its UTF-16 caption, hint, shortcut and state,
// carried to every button and menu entry linked to it. A client whose
// caption (hint) was changed on its own is no longer linked in that text:
// later changes of the action leave it alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/unicode/shortcuts.h"

namespace qym {

class TUniAction;

// A control or menu entry an action can be linked to.
class IActionClient {
 public:
  virtual ~IActionClient() = default;
  virtual std::u16string ActionClientCaption() const = 0;
  virtual void SetActionClientCaption(std::u16string_view caption) = 0;
  virtual std::u16string ActionClientHint() const = 0;
  virtual void SetActionClientHint(std::u16string_view hint) = 0;
  virtual void SetActionClientEnabled(bool) {}
  virtual void SetActionClientChecked(bool) {}
  virtual void SetActionClientVisible(bool) {}
  virtual void SetActionClientShortCut(TShortCut) {}
  // The client's name, for linking with defaults; empty when none.
  virtual std::u16string ActionClientName() const { return {}; }
  // Whether the client still shows the action's caption; menu entries
  // compare apart from "&" and case.
  virtual bool IsSameCaption(std::u16string_view client, std::u16string_view action) const {
    return client == action;
  }
};

// The link a client keeps to its action; either side may go first.
class TActionLink {
 public:
  TActionLink(IActionClient& client) : client_(client) {}
  ~TActionLink() { SetAction(nullptr); }
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TUniAction* Action() const { return action_; }
  // Links the client; its caption and hint become the action's (with
  // `checkDefaults`, only where the client's caption is empty or its name,
  // and its hint is empty), its state the action's.
  void SetAction(TUniAction* action, bool checkDefaults = false);
  IActionClient& Client() const { return client_; }
  // The client runs the action (a click); false when there is none or it
  // did nothing.
  bool Execute();

 private:
  friend class TUniAction;
  IActionClient& client_;
  TUniAction* action_ = nullptr;
};

class TUniAction {
 public:
  TUniAction() = default;
  virtual ~TUniAction();
  TUniAction(const TUniAction&) = delete;
  TUniAction& operator=(const TUniAction&) = delete;

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string_view caption);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string_view hint);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // Copies caption, hint, shortcut and state of another action.
  void Assign(const TUniAction& source);

  std::function<void(TUniAction&)> OnExecute;
  std::function<void(TUniAction&)> OnUpdate;

  // Runs the action; false when nothing handled it.
  virtual bool Execute();
  // Brings the state up to date (the program calls it when idle); false
  // when nothing handled it.
  virtual bool Update();

  size_t ClientCount() const { return links_.size(); }

 private:
  friend class TActionLink;
  template <class Apply>
  void ForEachClient(Apply apply);

  std::u16string caption_, hint_;
  TShortCut shortCut_ = scNone;
  bool enabled_ = true, checked_ = false, visible_ = true;
  std::vector<TActionLink*> links_;
};

}  // namespace qym
