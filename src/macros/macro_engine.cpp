#include "macros/macro_engine.h"

#include <algorithm>
#include <vector>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "services/key_case.h"
#include "services/logger.h"

namespace qym::macros {

namespace {

// Normalises line breaks and reports, for every position of `text`, where
// it went (`newIndex[i]`, size + 1 entries) when asked.
std::u16string NormalizeMapped(TOutputMode mode, std::u16string_view text, std::vector<size_t>* newIndex) {
  std::u16string out;
  if (newIndex) newIndex->assign(text.size() + 1, 0);
  if (mode == omCollect) {
    out.assign(text);
    if (newIndex)
      for (size_t i = 0; i <= text.size(); ++i) (*newIndex)[i] = i;
    return out;
  }
  out.reserve(text.size() + text.size() / 16);
  size_t i = 0;
  while (i < text.size()) {
    if (newIndex) (*newIndex)[i] = out.size();
    const char16_t c = text[i];
    const bool crlf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    if (crlf) {
      if (newIndex) (*newIndex)[i + 1] = out.size();
      out += mode == omClipboard ? u"\r\n" : u"\r";
      i += 2;
    } else if (c == u'\r' || c == u'\n') {
      out += mode == omClipboard ? u"\r\n" : u"\r";
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  if (newIndex) (*newIndex)[text.size()] = out.size();
  return out;
}

// The remaining text of one engine call: a buffer whose front part has been
// dealt with. Results of value macros are written in front of the rest; the
// parts that are read again are remembered as regions with the number of
// times their text was produced by a macro, which counts as nesting.
// Outside text is put in front of the rest too, but the token search
// starts after it.
class TScanText {
 public:
  explicit TScanText(std::u16string text) : buf_(std::move(text)) {}

  std::u16string_view Rest() const { return std::u16string_view(buf_).substr(pos_); }
  size_t Pos() const { return pos_; }
  const std::u16string& Buffer() const { return buf_; }
  // True when outside text lies in front of `upTo`.
  bool HasOutsideTextBefore(size_t upTo) const { return floor_ > pos_ && upTo > pos_; }

  // The next token [p, q] at or after the search floor; false when none.
  bool NextToken(size_t& p, size_t& q) const {
    const std::u16string_view view = std::u16string_view(buf_).substr(floor_);
    const size_t open = FindTag(view, kTokenOpen, 0);
    if (open == npos) return false;
    const size_t close = FindClosingTag(view, open);
    if (close == npos) return false;
    p = floor_ + open;
    q = floor_ + close;
    return true;
  }

  // How many times the text at `p` was produced by macros; regions before
  // `p` are forgotten.
  int GenerationAt(size_t p) {
    const size_t fromBack = buf_.size() - p;
    while (!regions_.empty() && regions_.back().EndFromBack >= fromBack) regions_.pop_back();
    return regions_.empty() ? 0 : regions_.back().Generation;
  }

  // Everything up to `end` is done.
  void Consume(size_t end) { pos_ = floor_ = end; }

  // The token ending at `q` is replaced by `text`. Text produced by a macro
  // is read again (generation `generation`); outside text is not.
  void Replace(size_t q, std::u16string_view text, bool outsideText, int generation) {
    size_t end = q + 1;
    const size_t tailLength = buf_.size() - end;
    while (!regions_.empty() && regions_.back().EndFromBack >= tailLength) regions_.pop_back();
    if (text.size() <= end) {
      std::copy(text.begin(), text.end(), buf_.begin() + static_cast<ptrdiff_t>(end - text.size()));
    } else {
      // Grow at the front with room for later results as long again.
      const size_t slack = std::max(text.size(), tailLength);
      std::u16string grown;
      grown.reserve(slack + text.size() + tailLength);
      grown.assign(slack, u' ');
      grown.append(text);
      grown.append(buf_, end, std::u16string::npos);
      buf_.swap(grown);
      end = slack + text.size();
    }
    pos_ = end - text.size();
    if (outsideText) {
      floor_ = end;
    } else {
      floor_ = pos_;
      if (!text.empty()) regions_.push_back({tailLength, generation});
    }
  }

  // Line breaks of the rest normalised for a new output mode.
  void NormalizeRest(TOutputMode mode) {
    std::vector<size_t> newIndex;
    const std::u16string_view rest = Rest();
    std::u16string normalized = NormalizeMapped(mode, rest, &newIndex);
    for (auto& r : regions_) {
      const size_t oldEnd = buf_.size() - r.EndFromBack;
      const size_t rel = oldEnd >= pos_ ? oldEnd - pos_ : 0;
      r.EndFromBack = normalized.size() - newIndex[std::min(rel, rest.size())];
    }
    buf_ = std::move(normalized);
    pos_ = floor_ = 0;
  }

 private:
  struct TRegion {
    size_t EndFromBack;  // distance of the region's end from the end of the buffer
    int Generation;
  };
  std::u16string buf_;
  size_t pos_ = 0;
  size_t floor_ = 0;
  std::vector<TRegion> regions_;
};

// Keeps `TargetChangeLock` raised for a scope.
class TTargetLockScope {
 public:
  explicit TTargetLockScope(const TMacroHost& host) : target_(host.Target) { target_.ChangeTargetChangeLock(+1); }
  ~TTargetLockScope() { Release(); }
  void Release() {
    if (held_) target_.ChangeTargetChangeLock(-1);
    held_ = false;
  }

 private:
  ITargetActivation& target_;
  bool held_ = true;
};

}  // namespace

// One call of the engine for one text.
class TEngineCall final : public IMacroEngineFrame {
 public:
  TEngineCall(TMacroEngine& engine, int depth, const TMacroTextArgs& args)
      : engine_(engine), host_(engine.host_), depth_(depth), args_(args), mode_(args.Mode) {}

  TCollected Run();

  // IMacroEngineFrame
  int Depth() const override { return tokenDepth_; }
  TOutputMode Mode() const override { return mode_; }
  bool UpperCase() const override { return args_.UpperCase; }
  const std::u16string& ParentKeyword() const override { return args_.ParentKeyword; }
  const std::u16string& CallText() const override { return args_.Text; }
  SimRec* KeyRecord() const override { return args_.KeyRecord; }
  const TMacroHost& Host() override { return host_; }
  TCollected ExpandNested(const std::u16string& text, bool isHtml) override {
    return Expand(text, args_.KeyRecord, {}, isHtml);
  }
  void Contribute(const TCollected& text) override {
    if (mode_ != omCollect || !engine_.Charge(static_cast<int64_t>(text.Text.size()))) return;
    result_.Text += text.Text;
    result_.HasOutsideText |= text.HasOutsideText;
  }
  bool ExecutePhraseNested(IMacroItem& item) override {
    const int saved = engine_.depthOffset_;
    struct Restore {
      int& offset;
      int value;
      ~Restore() { offset = value; }
    } restore{engine_.depthOffset_, saved};
    engine_.depthOffset_ = tokenDepth_ + 1;
    if (engine_.depthOffset_ > kMaxMacroDepth) return false;
    return host_.Output.ExecutePhrase(item, false, args_.UpperCase, {}, {});
  }
  void SendEndingFirst() override;
  void SendEndingBeforeStop() override;

 private:
  enum class TStep { Next, Stop };

  void Output(std::u16string_view piece, bool outsideText);
  bool PrepareForOutput(std::u16string& text);
  TStep RunToken(TScanText& scan, size_t p, size_t q);
  TCollected Expand(const std::u16string& text, SimRec* keyRecord, const std::u16string& keyword, bool isHtml);
  bool Cancelled() { return engine_.overBudget_ || host_.Control.IsOutputCancelled(); }

  TMacroEngine& engine_;
  const TMacroHost& host_;
  const int depth_;
  const TMacroTextArgs& args_;
  TOutputMode mode_;
  int tokenDepth_ = 0;
  TCollected result_;
  // The ending as it stands at the end of the output text, and whether it
  // went out ahead of an action (`SendEndingFirst`).
  std::u16string ending_;
  bool endingSent_ = false;
  // While an action's handler runs: the text and the end of its token.
  const std::u16string* actionText_ = nullptr;
  size_t actionEnd_ = 0;
};

void TEngineCall::SendEndingFirst() {
  if (mode_ == omCollect || ending_.empty() || endingSent_ || !actionText_) return;
  if (std::u16string_view(*actionText_).substr(actionEnd_ + 1) != ending_) return;
  endingSent_ = true;
  Output(ending_, false);
  host_.Target.TargetTakesOutput();
}

void TEngineCall::SendEndingBeforeStop() {
  if (mode_ == omCollect || ending_.empty() || endingSent_ || !actionText_) return;
  endingSent_ = true;
  Output(ending_, false);
  host_.Target.TargetTakesOutput();
}

void TEngineCall::Output(std::u16string_view piece, bool outsideText) {
  if (piece.empty()) return;
  switch (mode_) {
    case omCollect:
      result_.Text.append(piece);
      result_.HasOutsideText |= outsideText;
      break;
    case omClipboard:
      host_.Output.ClipboardPaste(std::u16string(piece), args_.UpperCase);
      break;
    default:
      host_.Output.KeyByKeyPaste(std::u16string(piece), args_.UpperCase);
      break;
  }
}

TCollected TEngineCall::Expand(const std::u16string& text, SimRec* keyRecord, const std::u16string& keyword, bool isHtml) {
  // The text is copied and read once more.
  if (!engine_.Charge(static_cast<int64_t>(text.size()))) return {};
  TMacroTextArgs nested;
  nested.Text = text;
  nested.Mode = omCollect;
  nested.KeyRecord = keyRecord;
  nested.ParentKeyword = keyword;
  nested.UpperCase = args_.UpperCase;
  nested.IsHtml = isHtml;
  TEngineCall call(engine_, tokenDepth_ + 1, nested);
  return call.Run();
}

// Steps before the tokens of an output text: ending, capital, leading text,
// line breaks, the form step and the new activation of the target. False
// when the call ends here.
bool TEngineCall::PrepareForOutput(std::u16string& text) {
  if (mode_ == omClipboard && args_.Ending == u"\r")
    text += u"\r\n";
  else
    text += args_.Ending;
  if (args_.CapitalizeFirst && !text.empty()) text[0] = WideCharUpper(text[0]);
  text.insert(0, args_.Leading);
  NormalizeLineBreaks(mode_, text);
  ending_ = NormalizeMapped(mode_, mode_ == omClipboard && args_.Ending == u"\r" ? u"\r\n" : args_.Ending, nullptr);
  if (!text.ends_with(ending_)) ending_.clear();
  if (text.find(kTokenOpen) == std::u16string::npos) {
    Output(text, false);
    return false;
  }
  TTargetLockScope lock(host_);
  std::vector<std::u16string> values;
  if (!host_.Forms.ExecuteFormMacros(text, values)) {
    // Cancelled: nothing is output, and the keyboard goes back to the target.
    host_.Target.ActivateTarget(100);
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const std::u16string placeholder = u"{#formvalue " + Widen(std::to_string(i)) + u"}";
    const size_t at = text.find(placeholder);
    // A value is what the user typed: it is never read as macros.
    if (at != std::u16string::npos) text.replace(at, placeholder.size(), EscapeMacroData(values[i]));
  }
  host_.Target.ActivateTarget(100);
  return true;
}

TCollected TEngineCall::Run() {
  if (depth_ > kMaxMacroDepth) return {};
  struct KeyDelayRestore {
    IOutputControl& control;
    int value;
    ~KeyDelayRestore() { control.SetKeyDelay(value); }
  } keyDelay{host_.Control, host_.Control.GetKeyDelay()};
  if (args_.Text.empty()) return {};

  std::u16string text = args_.Text;
  if (mode_ != omCollect && !PrepareForOutput(text)) return std::move(result_);

  TScanText scan(std::move(text));
  size_t p, q;
  while (scan.NextToken(p, q)) {
    if (Cancelled() || !engine_.Charge(kWorkPerMacro)) return std::move(result_);
    const std::u16string_view before = scan.Buffer();
    Output(before.substr(scan.Pos(), p - scan.Pos()), scan.HasOutsideTextBefore(p));
    if (RunToken(scan, p, q) == TStep::Stop) return std::move(result_);
  }
  std::u16string_view rest = scan.Rest();
  // The ending went out ahead of the action that ended the phrase.
  if (endingSent_ && rest.ends_with(ending_)) rest.remove_suffix(ending_.size());
  Output(rest, scan.HasOutsideTextBefore(scan.Buffer().size()));
  return std::move(result_);
}

TEngineCall::TStep TEngineCall::RunToken(TScanText& scan, size_t p, size_t q) {
  const int generation = scan.GenerationAt(p);
  tokenDepth_ = depth_ + generation;
  const std::u16string token = scan.Buffer().substr(p, q - p + 1);
  const TTokenParts parts = SplitToken(std::u16string_view(token).substr(2, token.size() - 3));
  const std::u16string& keyword = parts.Keyword;
  const auto row = FindMacroRow(keyword);
  const TMacroKind kind = row ? MacroTable(*row).Kind : mkNone;
  TMacroState& state = engine_.state_;
  const TMacroHandlers& handlers = engine_.handlers_;

  if (tokenDepth_ > kMaxMacroDepth) {
    // Text produced by macros again and again: the token produces nothing.
    Logger().Log(u"Macro nesting too deep: " + token, false, lcGeneral);
    scan.Consume(q + 1);
    return TStep::Next;
  }

  // A macro whose handler the program does not have yet stays as it is
  // written, so that the user sees it, and the output goes on; so does a
  // form element that no form step took, outside collected text.
  const bool needsHandler = kind == mkValue || kind == mkAction || kind == mkInsert;
  if ((needsHandler && !handlers.IsAvailable(*row)) || (kind == mkForm && mode_ != omCollect)) {
    Output(token, false);
    scan.Consume(q + 1);
    return TStep::Next;
  }

  if (kind == mkCursor) state.CursorReturnCount = 0;

  if (kind == mkPasteOptions) {
    TOutputMode newMode = mode_;
    int keyDelay = host_.Control.GetKeyDelay();
    ParsePasteOptions(parts.Params, newMode, keyDelay);
    host_.Control.SetKeyDelay(keyDelay);
    scan.Consume(q + 1);
    // Collected text stays collected: it belongs to the macro around it.
    if (mode_ != omCollect && newMode != mode_) {
      if (!engine_.Charge(static_cast<int64_t>(scan.Buffer().size() - q))) return TStep::Stop;
      mode_ = newMode;
      scan.NormalizeRest(mode_);
      ending_ = NormalizeMapped(mode_, ending_, nullptr);
    }
    return TStep::Next;
  }

  if (kind == mkLoop) {
    std::u16string body = parts.Params, countOption;
    ExtractLoopCount(body, countOption);
    const TCollected count = Expand(countOption, args_.KeyRecord, keyword, false);
    if (Cancelled()) return TStep::Stop;
    std::u16string repeated;
    if (handlers.Run(mrLoop, u"loop", body + u" " + count.Text, state, this)) repeated = std::move(state.MacroResult);
    if (!engine_.Charge(static_cast<int64_t>(repeated.size()))) return TStep::Stop;
    scan.Replace(q, repeated, false, generation + 1);
    return TStep::Next;
  }

  // A key macro gets a new record; inside another key macro's parameters it
  // becomes that record's nested key.
  std::unique_ptr<SimRec> ownRecord;
  SimRec* record = args_.KeyRecord;
  if (kind == mkKey) {
    if (args_.KeyRecord) {
      args_.KeyRecord->Next = std::make_unique<SimRec>();
      record = args_.KeyRecord->Next.get();
    } else {
      ownRecord = std::make_unique<SimRec>();
      record = ownRecord.get();
    }
  }

  const TCollected expanded = Expand(parts.Params, record, keyword, false);
  if (Cancelled()) return TStep::Stop;
  std::u16string params = UnescapeMacroText(expanded.Text);

  switch (kind) {
    case mkNone:
      Output(token, false);
      break;

    case mkValue: {
      // The keys the user types meanwhile wait for the output; a value
      // macro that asks shows its window as a question of the phrase.
      TTargetLockScope lock(host_);
      if (KeySameText(keyword, u"input")) host_.Control.WaitMs(70);
      if (args_.IsHtml) params = std::u16string(WideTrim(WideStringReplace(params, u"&nbsp;", u" ", rfReplaceAll)));
      const bool ok = handlers.Run(*row, keyword, params, state, this);
      if (!ok && state.MacroError == meUserCancelled) {
        host_.Control.SetCancelOutput(true);
        // The user goes on typing where the phrase was asked for.
        host_.Target.ActivateTarget(100);
        return TStep::Stop;
      }
      std::u16string value = ok ? state.MacroResult : std::u16string();
      host_.Target.ActivateTarget(100);
      lock.Release();
      // Outside text, or a result made from it, is never read as macros.
      const bool outside = MacroTable(*row).BringsOutsideText || expanded.HasOutsideText;
      if (outside) value = EscapeMacroData(value);
      if (!engine_.Charge(static_cast<int64_t>(value.size()))) return TStep::Stop;
      scan.Replace(q, value, outside, generation + 1);
      return TStep::Next;
    }

    case mkInsert: {
      handlers.Run(*row, keyword, params, state, this);
      if (state.MacroError == meUserCancelled) {
        host_.Control.SetCancelOutput(true);
        host_.Target.ActivateTarget(100);
        return TStep::Stop;
      }
      break;
    }

    case mkAction: {
      actionText_ = &scan.Buffer();
      actionEnd_ = q;
      const bool ok = handlers.Run(*row, keyword, params, state, this);
      actionText_ = nullptr;
      if (!ok && state.MacroError == meUserCancelled) {
        // The user refused what it would start: the output stops, quietly.
        host_.Control.SetCancelOutput(true);
        return TStep::Stop;
      }
      host_.Target.TargetMayChange();
      if (ok || !host_.Messages.IsOptionalDialogEnabled(3)) break;
      host_.Target.QuestionWindow(true);
      host_.Target.AskingQuestion(true);
      host_.Messages.ShowOptionalDialogText(
          3, state.MacroErrorText.empty() ? host_.Messages.GetString(state.MacroError) : state.MacroErrorText);
      host_.Target.AskingQuestion(false);
      host_.Target.QuestionWindow(false);
      host_.Control.SetCancelOutput(true);
      return TStep::Stop;
    }

    case mkKey:
      ParseSimKey(keyword + u" " + params, *record);
      if (!args_.KeyRecord) host_.Output.PlaySimKeys(*record);
      break;

    case mkImage:
      host_.Output.PasteImageFile(params);
      break;

    default:  // cursor, form elements
      break;
  }
  scan.Consume(q + 1);
  return TStep::Next;
}

bool TMacroEngine::Charge(int64_t amount) {
  if (overBudget_) return false;
  work_ += amount;
  if (work_ <= kMaxExpansionWork) return true;
  overBudget_ = true;
  Logger().Log(u"Macro expansion stopped: the macros made more than " + Widen(std::to_string(kMaxExpansionWork)) +
                   u" characters of work",
               false, lcGeneral);
  // Everything of this output stops, nested outputs too.
  host_.Control.SetCancelOutput(true);
  if (host_.Messages.IsOptionalDialogEnabled(3))
    host_.Messages.ShowOptionalDialogText(3, host_.Messages.GetString(kExpansionTooLargeText));
  return false;
}

TCollected TMacroEngine::Execute(const TMacroTextArgs& args) {
  struct ActiveScope {
    TMacroEngine& engine;
    ActiveScope(TMacroEngine& e) : engine(e) {
      if (engine.activeCalls_++ == 0) {
        engine.work_ = 0;
        engine.overBudget_ = false;
      }
    }
    ~ActiveScope() { --engine.activeCalls_; }
  } active{*this};
  // Outputs started from inside an output (nested phrases) count as nesting
  // too, however they were started.
  if (activeCalls_ > kMaxMacroDepth + 1) return {};
  TEngineCall call(*this, args.Depth + depthOffset_, args);
  return call.Run();
}

void TMacroEngine::ExecuteMacroText(int depth, const std::u16string& text, TOutputMode mode, SimRec* keyRecord,
                                    const std::u16string& parentKeyword, bool capitalizeFirst, bool upperCase,
                                    const std::u16string& ending, const std::u16string& leading, bool isHtml,
                                    std::u16string& result) {
  result.clear();
  TMacroTextArgs args;
  args.Depth = depth;
  args.Text = text;
  args.Mode = mode;
  args.KeyRecord = keyRecord;
  args.ParentKeyword = parentKeyword;
  args.CapitalizeFirst = capitalizeFirst;
  args.UpperCase = upperCase;
  args.Ending = ending;
  args.Leading = leading;
  args.IsHtml = isHtml;
  result = Execute(args).Text;
}

void NormalizeLineBreaks(TOutputMode mode, std::u16string& text) {
  if (mode == omCollect || text.find_first_of(u"\r\n") == std::u16string::npos) return;
  text = NormalizeMapped(mode, text, nullptr);
}

void ParsePasteOptions(const std::u16string& params, TOutputMode& mode, int& keyDelay) {
  const TOptionScan options(params, {u"-pastespeed", u"-method"});
  if (options.Has(0)) {
    const auto speed = ParseWholeNumber(options.Value(0));
    if (speed && *speed >= 0) keyDelay = *speed;
  }
  if (options.Has(1)) {
    if (KeySameText(options.Value(1), u"kbk"))
      mode = omKeyByKey;
    else if (KeySameText(options.Value(1), u"cb"))
      mode = omClipboard;
  }
}

void ExtractLoopCount(std::u16string& body, std::u16string& countOption) {
  countOption.clear();
  const size_t hit = FindLastExact(body, u"-count ", 2);
  if (hit == npos) return;
  countOption = body.substr(hit);
  body.resize(hit - 1);
}

}  // namespace qym::macros
