/*
 * Runs the macros that read or change the phrase store while a phrase is output. An insert or
 * msgbox call is first turned into an autotext, stripped of its options, looked up in the store
 * and narrowed to one item, which then runs on its own or joins the text being collected.
 * `TMacroState` carries the error, the typed-character count and the remembered choices between
 * these steps. The other handlers parse their options and act on the store directly.
 */
#include "macros/insert_macros.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "macros/html_text.h"
#include "macros/macro_syntax.h"
#include "base/wide_strings.h"
#include "services/key_case.h"
#include "services/macro_scan.h"

namespace qym::macros {

namespace {

constexpr size_t kMaxBoxText = 1000;

bool IsPhraseClass(const IMacroItem* item) {
  return item && (item->Kind() == IMacroItem::ikPhrase || item->Kind() == IMacroItem::ikVariable);
}

std::u16string DecimalText(int32_t value) { return Widen(std::to_string(value)); }

// Takes the first exact occurrence of `word` out of `text` when it starts
// at the second character or later.
bool TakeOption(std::u16string& text, std::u16string_view word) {
  // The words passed in begin with a blank, which goes too: "sig -html" is found at 3 and leaves
  // "sig".
  const size_t at = text.find(word);
  if (at == std::u16string::npos || at < 1) return false;
  text.erase(at, word.size());
  return true;
}

// Recurses through shown folders. At top level a phrase or variable goes to the front and a folder
// to the back, so phrase 1, folder 1, phrase 2, folder 2 become phrase 2, phrase 1, folder 1,
// folder 2; below it the children keep their order.
void AddChoiceEntry(IMacroItem& item, std::vector<TChoiceEntry>& parent, bool topLevel) {
  const bool folder = item.Kind() == IMacroItem::ikFolder;
  if (folder && !item.ShowInPopup()) return;
  // Separators and other items have nothing to choose.
  if (!folder && !IsPhraseClass(&item)) return;
  TChoiceEntry entry;
  entry.Item = &item;
  // A single "&" in a Windows menu caption marks the access key, so "R&D" is passed as "R&&D".
  entry.Caption = WideStringReplace(item.Description(), u"&", u"&&", rfReplaceAll);
  entry.IsFolder = folder;
  if (!folder) entry.Hint = item.Preview();
  if (folder)
    for (IMacroItem* child : item.Children())
      if (child) AddChoiceEntry(*child, entry.Children, false);
  if (!folder && topLevel)
    parent.insert(parent.begin(), std::move(entry));
  else
    parent.push_back(std::move(entry));
}

// Raises `TargetChangeLock` for a scope.
class TLockScope {
 public:
  explicit TLockScope(ITargetActivation& target) : target_(target) { target_.ChangeTargetChangeLock(+1); }
  ~TLockScope() { target_.ChangeTargetChangeLock(-1); }

 private:
  ITargetActivation& target_;
};

// A window of the running phrase asks the user; `question`: a message
// box, which no typed key answers.
class TDialogScope {
 public:
  explicit TDialogScope(ITargetActivation& target, bool question = false) : target_(target), question_(question) {
    target_.QuestionWindow(true);
    if (question_) target_.AskingQuestion(true);
  }
  ~TDialogScope() {
    if (question_) target_.AskingQuestion(false);
    target_.QuestionWindow(false);
  }

 private:
  ITargetActivation& target_;
  bool question_;
};

}  // namespace

int InsertMenuWaitMs(int32_t typedChars) {
  // Whole-number form of 3.5 ms rounded up: 13 characters give (4550 + 99) / 100 = 46. 64 bits
  // keep the product from overflowing, and a negative count is taken as 0.
  const int64_t ms = (int64_t(std::max(typedChars, 0)) * 350 + 99) / 100;
  return int(std::clamp<int64_t>(ms, 40, 1200));
}

std::u16string GetPhraseTextForInsert(IMacroItem& item, int format) {
  switch (item.Kind()) {
    case IMacroItem::ikPhrase:
      if (format == ifRtf) return item.Rtf();
      if (format == ifHtml) return item.Html();
      return item.PlainText(true);
    case IMacroItem::ikVariable:
      return DecimalText(item.Value());
    default:
      return {};
  }
}

std::vector<TChoiceEntry> BuildChoiceEntries(const std::vector<IMacroItem*>& items) {
  std::vector<TChoiceEntry> entries;
  // The folder that was asked for is opened whatever its own popup setting; the setting counts
  // only for folders inside it.
  if (items.size() == 1 && items[0]->Kind() == IMacroItem::ikFolder) {
    for (IMacroItem* child : items[0]->Children())
      if (child) AddChoiceEntry(*child, entries, false);
    return entries;
  }
  for (IMacroItem* item : items)
    if (item) AddChoiceEntry(*item, entries, true);
  return entries;
}

TMsgBoxOptions ParseMsgBoxOptions(const std::u16string& params) {
  // `Value` and `Has` go by the position of a word in this list, so the list and the numbers below
  // must change together.
  const TOptionScan o(params, {u"-head", u"-text", u"-yes", u"-no", u"-ok", u"-cancel", u"-defaultno",
                               u"-defaultcancel"});
  TMsgBoxOptions r;
  r.Head = o.Value(0);
  r.Text = o.Value(1);
  r.Yes = o.Value(2);
  r.No = o.Value(3);
  r.Ok = o.Value(4);
  r.Cancel = o.Value(5);
  r.HasYesOrNo = !r.Yes.empty() || !r.No.empty();
  r.HasCancel = o.Has(5);
  r.DefaultNo = o.Has(6);
  r.DefaultCancel = o.Has(7);
  return r;
}

uint32_t MsgBoxFlags(const TMsgBoxOptions& o) {
  // The default is named by its place in the row: Cancel is the third button after Yes and No but
  // the second after OK. "-defaultno" wins over "-defaultcancel", and a default for a button not
  // shown is ignored.
  if (o.HasYesOrNo) {
    if (o.HasCancel)
      return mbfYesNoCancel | (o.DefaultNo ? mbfDefaultButton2 : o.DefaultCancel ? mbfDefaultButton3 : 0);
    return mbfYesNo | (o.DefaultNo ? mbfDefaultButton2 : 0);
  }
  if (o.HasCancel) return mbfOkCancel | (o.DefaultCancel ? mbfDefaultButton2 : 0);
  return mbfOk;
}

TSetVarOptions ParseSetVarOptions(const std::u16string& params) {
  const TOptionScan o(params, {u"-var", u"-value", u"-inc"});
  return {o.Value(0), ParseWholeNumber(o.Value(1)), ParseWholeNumber(o.Value(2))};
}

TSetPhraseOptions ParseSetPhraseOptions(const std::u16string& params) {
  const TOptionScan o(params, {u"-folder", u"-description", u"-content", u"-autotext"});
  return {o.Value(0), o.Value(1), o.Value(2), o.Value(3)};
}

// Reads from the end, cutting off each option with its value, so what is left at last is the text.
// In "a,b -delim , -folder Box" the folder is cut first; the value of "-delim " is then ", " and
// loses the blank that stood before "-folder".
TExplodeOptions ParseExplodeOptions(const std::u16string& params) {
  static constexpr std::u16string_view kDelim = u"-delim ", kFolder = u"-folder ";
  TExplodeOptions r;
  std::u16string rest = params;
  bool delimFound = false, folderFound = false, cutBehind = false;
  for (size_t p = rest.size(); p-- > 0;) {
    for (int word = 0; word < 2; ++word) {
      const std::u16string_view name = word == 0 ? kDelim : kFolder;
      bool& found = word == 0 ? delimFound : folderFound;
      // After a cut `rest` ends at `p`, so the length test fails for a word tried after it and the
      // subtraction never wraps. An option already found is skipped, so its last unescaped
      // occurrence counts.
      if (found || rest.size() - p < name.size() || IsEscapedAt(rest, p) ||
          !KeySameText(std::u16string_view(rest).substr(p, name.size()), name))
        continue;
      std::u16string value = UnescapeOptionText(std::u16string_view(rest).substr(p + name.size()));
      // The blank in front of the option cut off behind this one.
      if (cutBehind && !value.empty()) value.pop_back();
      if (word == 0) {
        r.Delimiters = std::move(value);
      } else {
        while (!value.empty() && value.back() <= u' ') value.pop_back();
        r.Folder = std::move(value);
      }
      found = true;
      cutBehind = true;
      rest.resize(p);
    }
  }
  r.Text = UnescapeOptionText(rest);
  return r;
}

TInsertMacros::TInsertMacros(TInsertPorts ports) : ports_(std::move(ports)) {}

void TInsertMacros::RegisterAll(TMacroHandlers& handlers) {
  // The handlers hold `this`, so the object must outlive them. A msgbox goes through `Insert` too,
  // as its answer is an autotext.
  handlers.Register(mrInsert, [this](TMacroCall& c) { return Insert(c); });
  handlers.Register(mrMsgBox, [this](TMacroCall& c) { return Insert(c); });
  handlers.Register(mrSetVar, [this](TMacroCall& c) { return SetVar(c); });
  handlers.Register(mrSetPhrase, [this](TMacroCall& c) { return SetPhrase(c); });
  handlers.Register(mrExplode, [this](TMacroCall& c) { return Explode(c); });
}

uint32_t TInsertMacros::RandomBelow(uint32_t bound) {
  if (bound == 0) return 0;
  if (ports_.Random) return ports_.Random(bound) % bound;
  static std::mt19937 generator(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<uint32_t>(0, bound - 1)(generator);
}

std::u16string TInsertMacros::ResolveInsertMacro(TMacroCall& call) {
  // Clears the error of an earlier macro, which `Insert` would otherwise take for a cancelled box.
  call.SetError(meNone);
  const std::u16string& params = call.Params();
  if (params.empty()) return {};
  if (!KeySameText(call.Keyword(), u"msgbox")) return params;
  const TMsgBoxOptions o = ParseMsgBoxOptions(params);
  int answer;
  {
    // `Insert` has checked the engine before. The scopes close before the answer is used, the
    // dialog first and the lock last.
    ITargetActivation& target = call.Engine()->Host().Target;
    TLockScope lock(target);
    TDialogScope dialog(target, true);
    answer = ports_.Choice.ShowMessageBox(o.Head.substr(0, kMaxBoxText), o.Text.substr(0, kMaxBoxText), MsgBoxFlags(o));
  }
  switch (answer) {
    case mbaOk: return o.Ok;
    case mbaYes: return o.Yes;
    case mbaNo: return o.No;
    default:
      // Any answer but OK, Yes and No lands here; with no phrase for Cancel, this error makes
      // `Insert` stop.
      if (o.Cancel.empty()) call.SetError(meUserCancelled);
      return o.Cancel;
  }
}

IMacroItem* TInsertMacros::ChoosePhrase(const std::vector<IMacroItem*>& items, int format, WindowHandle window,
                                        bool random, TMacroState& state, ITargetActivation* target) {
  // `MacroError` is not cleared here, so a caller must not come with an old one.
  state.MacroResult.clear();
  if (items.empty()) {
    state.MacroError = meUnknownMacro;
    return nullptr;
  }
  // A lone phrase needs no draw and takes the branch below. Otherwise an item is drawn first and,
  // in a folder, one of its direct children: with one phrase and one folder of four, the phrase
  // has a chance of 1/2 and each child 1/8.
  if (random && (items.size() > 1 || items[0]->Kind() == IMacroItem::ikFolder)) {
    IMacroItem* pick = items[RandomBelow(uint32_t(items.size()))];
    if (pick && pick->Kind() == IMacroItem::ikFolder) {
      const std::vector<IMacroItem*> children = pick->Children();
      pick = children.empty() ? nullptr : children[RandomBelow(uint32_t(children.size()))];
    }
    // A separator, a nested folder or an empty folder gives none, without an error. `MacroResult`
    // stays empty even for a phrase drawn here.
    return IsPhraseClass(pick) ? pick : nullptr;
  }
  if (items.size() == 1 && items[0]->Kind() != IMacroItem::ikFolder) {
    state.MacroResult = GetPhraseTextForInsert(*items[0], format);
    return items[0];
  }
  const std::vector<TChoiceEntry> entries = BuildChoiceEntries(items);
  if (entries.empty()) {
    state.MacroError = meNothingToChoose;
    return nullptr;
  }
  IMacroItem* chosen;
  if (target) {
    TDialogScope dialog(*target);
    chosen = ports_.Choice.ChooseFromMenu(entries, window);
  } else {
    chosen = ports_.Choice.ChooseFromMenu(entries, window);
  }
  if (!chosen) {
    state.MacroError = meUserCancelled;
    return nullptr;
  }
  state.MacroResult = GetPhraseTextForInsert(*chosen, format);
  return chosen;
}

// Returns false without an engine or a store or after the user cancels, but true when nothing was
// found or drawn.
bool TInsertMacros::Insert(TMacroCall& call) {
  IMacroEngineFrame* frame = call.Engine();
  if (!frame) return false;
  const TMacroHost& host = frame->Host();
  TMacroState& state = call.State();
  std::u16string autotext = ResolveInsertMacro(call);
  if (state.MacroError == meUserCancelled) return false;
  IMacroStore* store = host.Store;
  if (!store) return false;

  const bool random = TakeOption(autotext, u" -random");
  const bool inherit = TakeOption(autotext, u" -inherit");
  bool html = TakeOption(autotext, u" -html");
  if (frame->Mode() == omCollect && (frame->ParentKeyword() == u"mail" || frame->ParentKeyword() == u"email") &&
      frame->CallText().find(u" -html") != std::u16string::npos)
    html = true;
  // An option word the autotext of an insert macro holds itself was
  // written escaped (a message box's answers come unescaped already).
  if (!KeySameText(call.Keyword(), u"msgbox")) autotext = UnescapeOptionText(autotext);
  autotext = std::u16string(WideTrim(autotext));

  IMacroItem* chosen = nullptr;
  bool remembered = false;
  if (inherit)
    for (const auto& [known, item] : state.InheritChoices)
      if (KeySameText(known, autotext)) {
        chosen = item;
        remembered = true;
        break;
      }
  if (!remembered) {
    const std::vector<IMacroItem*> items = store->FindAllByAutotext(autotext);
    {
      // Destroyed in reverse order: the target is activated while the lock still holds, after a
      // menu, random or single choice alike.
      TLockScope lock(host.Target);
      struct Activate {
        ITargetActivation& target;
        ~Activate() { target.ActivateTarget(100); }
      } activate{host.Target};
      // Keys typed one by one may still be on their way to the target.
      if (frame->Mode() == omKeyByKey) host.Control.WaitMs(InsertMenuWaitMs(state.TypedCharCount));
      // Reset only after the wait, which is computed from this count.
      state.TypedCharCount = 0;
      chosen = ChoosePhrase(items, ifPlain, host.Target.GetTargetWindow(), random, state, &host.Target);
    }
    // Kept even when null: after a closed menu, the next "-inherit" insert of this autotext
    // inserts nothing and shows no menu.
    if (inherit) state.InheritChoices.emplace_back(autotext, chosen);
  }
  if (!chosen) return state.MacroError != meUserCancelled;

  if (frame->Mode() != omCollect) return frame->ExecutePhraseNested(*chosen);
  if (chosen->Kind() == IMacroItem::ikVariable) {
    frame->Contribute({DecimalText(chosen->Value()), false});
    chosen->Advance();
    return true;
  }
  if (chosen->Kind() != IMacroItem::ikPhrase) return true;
  // Its text becomes part of the text around it.
  if (std::find(state.TextSources.begin(), state.TextSources.end(), chosen) == state.TextSources.end())
    state.TextSources.push_back(chosen);
  if (html) {
    // Only the body is wanted, as this HTML is set inside other text; a phrase without HTML gives
    // its plain text.
    std::u16string body = chosen->Html();
    if (body.empty())
      body = chosen->PlainText(true);
    else
      ExtractHtmlBody(body);
    frame->Contribute(frame->ExpandNested(body, true));
  } else {
    frame->Contribute(frame->ExpandNested(chosen->PlainText(true), false));
  }
  return true;
}

bool TInsertMacros::SetVar(TMacroCall& call) {
  IMacroStore* store = call.Engine() ? call.Engine()->Host().Store : nullptr;
  if (!store) return false;
  const TSetVarOptions o = ParseSetVarOptions(call.Params());
  // Takes the first variable with this autotext and passes over other kinds of items that share
  // it; finding none still succeeds.
  for (IMacroItem* item : store->FindAllByAutotext(o.Var))
    if (item->Kind() == IMacroItem::ikVariable) {
      item->SetVariable(o.Value, o.Increment);
      break;
    }
  return true;
}

bool TInsertMacros::SetPhrase(TMacroCall& call) {
  IMacroStore* store = call.Engine() ? call.Engine()->Host().Store : nullptr;
  if (!store) return false;
  const TSetPhraseOptions o = ParseSetPhraseOptions(call.Params());
  IMacroItem* item = store->FindByAutotext(o.Autotext);
  if (item) {
    // An autotext held by another kind of item leaves the store as it is. For a phrase, empty
    // content means deletion, and "-folder" plays no part, since it is read only for new phrases.
    if (item->Kind() != IMacroItem::ikPhrase) return true;
    if (o.Content.empty())
      store->DeleteItem(*item);
    else
      item->SetPhrase(o.Description, o.Content);
    return true;
  }
  if (o.Content.empty()) return true;
  // Only a folder takes new phrases; any other item named leaves them in
  // the main phrase file.
  IMacroItem* folder = o.Folder.empty() ? nullptr : store->FindByAutotext(o.Folder);
  if (folder && folder->Kind() != IMacroItem::ikFolder) folder = nullptr;
  store->NewPhrase(folder, o.Description, o.Autotext, o.Content);
  return true;
}

bool TInsertMacros::Explode(TMacroCall& call) {
  IMacroStore* store = call.Engine() ? call.Engine()->Host().Store : nullptr;
  if (!store) return false;
  const TExplodeOptions o = ParseExplodeOptions(call.Params());
  // Without delimiters there are no pieces, but the folder below is still found or created.
  const std::vector<std::u16string> pieces =
      o.Delimiters.empty() ? std::vector<std::u16string>() : SplitAtChars(o.Text, o.Delimiters);
  IMacroItem* folder = nullptr;
  if (!o.Folder.empty()) {
    folder = store->FindByAutotext(o.Folder);
    // A missing folder is created; a name taken by another kind of item gives a null folder, as in
    // `SetPhrase`.
    if (!folder)
      folder = store->NewFolder(CleanControlChars(o.Folder), o.Folder);
    else if (folder->Kind() != IMacroItem::ikFolder)
      folder = nullptr;
  }
  // The pieces come last-first; each goes to the front.
  for (const std::u16string& piece : pieces) store->NewPhrase(folder, CleanControlChars(piece), {}, piece);
  return true;
}

}  // namespace qym::macros
