// The date, time, input and calendar macros.
#include <vector>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/standard_macros.h"

namespace qym::macros {

// Matches from the end of the text towards its start, so the options come out last first. Each hit
// cuts the text at its position, which makes the value of an earlier option stop where the later
// one began: " -f dd.mm -s 5D" gives " -s" with "5D", then " -f" with "dd.mm". The words must be
// lower case, since only the text is lowered. At one position the first fitting word wins.
std::vector<TFound> ScanDateOptions(std::u16string s, const std::vector<std::u16string_view>& words, bool strict) {
  std::vector<TFound> found;
  for (size_t p = s.size(); p-- > 0;) {
    size_t w = 0;
    for (std::u16string_view word : words) {
      const size_t end = p + word.size();
      bool hit = end <= s.size() && !IsEscapedAt(s, p + OptionStart(word));
      for (size_t k = 0; hit && k < word.size(); ++k) hit = WideCharLower(s[p + k]) == word[k];
      // Strict matching takes a word only at the end of the remaining text or before a space with
      // more text after it, so " -f" is not found in " -foo".
      if (hit && strict) hit = end == s.size() || (s[end] == u' ' && end + 1 < s.size());
      if (hit) {
        // The one character after the word is dropped as the separator. The view looks into s, so
        // the value must be copied out before the resize below cuts the text.
        const std::u16string_view after = end + 1 < s.size() ? std::u16string_view(s).substr(end + 1) : u"";
        found.push_back({w, std::u16string(WideTrim(UnescapeOptionText(after)))});
        s.resize(p);
        break;
      }
      ++w;
    }
  }
  return found;
}

namespace {

// A shift «5D», «-1M»: the number before the unit letter; unit 0 (no
// shift) when it is no whole number.
struct TShift {
  int32_t Count = 0;
  // ShiftDateTime returns the date unchanged for 0, so a failed parse needs no test before
  // Applied.
  char16_t Unit = 0;
  TDateTimeValue Applied(const TDateTimeValue& when) const { return ShiftDateTime(when, Count, Unit); }
};
TShift ParseShift(std::u16string_view value) {
  if (value.empty()) return {};
  // The last character is the unit, everything before it the number: "-1m" gives -1 and 'M'. The
  // letter is raised because ShiftDateTime compares with capitals; whether it is a known unit is
  // decided there.
  const auto count = ParseWholeNumber(std::u16string(WideTrim(value.substr(0, value.size() - 1))));
  if (!count) return {};
  return {*count, WideCharUpper(value.back())};
}

TDateTimeValue DateOnly(TDateTimeValue when) {
  when.Hour = when.Minute = when.Second = when.Millisecond = 0;
  return when;
}

// A remembered answer of the head; empty when there is none.
std::u16string Remembered(const std::vector<std::pair<std::u16string, std::u16string>>& answers, const std::u16string& head) {
  // An empty answer is passed over, so its question is asked again.
  for (const auto& [h, answer] : answers)
    if (SameAnswerHead(h, head) && !answer.empty()) return answer;
  return {};
}

}  // namespace

std::u16string FormatDateTimeMacro(const std::u16string& params, bool defaultWithTime, const TDateTimeValue& when,
                               const TFormatSettings& settings) {
  // The values are positions in the word list given to ScanDateOptions below, so both must keep
  // the same order.
  enum { kFormat, kShift, kDayOfYear, kWeek };
  std::u16string text = params;
  // The option words begin with a space, so an option at the very start of the parameters is found
  // only with one put before it.
  if (!text.empty() && text[0] != u' ') text.insert(0, 1, u' ');
  std::optional<std::u16string> format;
  TShift shift;
  int output = kFormat;
  for (const TFound& f : ScanDateOptions(text, {u" -f", u" -s", u" -d", u" -w"}, true)) {
    // When an option is repeated, the one nearest the start of the text is assigned last and
    // stays.
    if (f.Word == kFormat) format = f.Value;
    if (f.Word == kShift) shift = ParseShift(f.Value);
    // Of " -d" and " -w" the one nearer the start is found last and wins.
    if (f.Word == kDayOfYear || f.Word == kWeek) output = int(f.Word);
  }
  // A " -f" without a value counts as no format. "c" writes the short date and, except at
  // midnight, the long time; "ddddd" writes the short date alone.
  if (!format || format->empty()) format = defaultWithTime ? u"c" : u"ddddd";
  // The shift comes before all three outputs, so the day and week numbers are those of the shifted
  // date.
  const TDateTimeValue shifted = shift.Applied(when);
  if (output == kDayOfYear) return Widen(std::to_string(DayOfYear(shifted)));
  if (output == kWeek) return Widen(std::to_string(IsoWeekNumber(shifted)));
  return FormatDateTime(*format, shifted, settings);
}

bool TStandardMacros::MacroDateTime(TMacroCall& call) {
  call.SetResult(FormatDateTimeMacro(call.Params(), true, ports_.Clock.Now(), ports_.Formats));
  return true;
}

bool TStandardMacros::MacroDate(TMacroCall& call) {
  const TOptionScan options(call.Params(), {u"-f", u"-s"});
  std::u16string format = options.Value(0).empty() ? ports_.Formats.ShortDateFormat : options.Value(0);
  // Slashes and colons stand for themselves, not for the system's separators.
  format = WideStringReplace(WideStringReplace(format, u"/", u"\"/\"", rfReplaceAll), u":", u"\":\"", rfReplaceAll);
  TDateTimeValue when = ports_.Clock.Now();
  // Only days, months and years shift here; a value such as "5H" leaves the date as it is.
  if (const TShift shift = ParseShift(options.Value(1));
      shift.Unit == u'D' || shift.Unit == u'M' || shift.Unit == u'Y')
    when = shift.Applied(when);
  call.SetResult(FormatDateTime(format, when, ports_.Formats));
  return true;
}

bool TStandardMacros::MacroTime(TMacroCall& call) {
  call.SetResult(FormatDateTime(ports_.Formats.LongTimeFormat, ports_.Clock.Now(), ports_.Formats));
  return true;
}

bool TStandardMacros::MacroInput(TMacroCall& call) {
  const TOptionScan options(call.Params(), {u"-head", u"-def", u"-single"});
  const bool any = options.Has(0) || options.Has(1) || options.Has(2);
  // With none of the options present the whole parameter text is the head; once one is given, only
  // "-head" supplies it.
  const std::u16string head = any ? options.Value(0) : std::u16string(WideTrim(options.FreeText()));
  TMacroState& state = call.State();
  if (std::u16string answer = Remembered(state.InputAnswers, head); !answer.empty()) {
    call.SetResult(std::move(answer));
    return true;
  }
  TInputQuestion question;
  question.Caption = head.empty() ? ports_.GetString(kInputCaptionText) : head;
  // The question is the head, or without one the words of the phrase that
  // lead to it.
  question.Prompt = head.empty() ? std::u16string(WideTrim(state.OutputLine)) : head;
  question.Default = options.Value(1);
  question.SingleLine = options.Has(2);
  if (state.InputFormLeft != TMacroState::kNoPosition || state.InputFormTop != TMacroState::kNoPosition)
    question.SavedPosition = TScreenPoint{state.InputFormLeft, state.InputFormTop};
  const TInputAnswer answer = ports_.Dialogs.AskInput(question);
  // Stored before the check for cancelling, so a cancelled dialog updates the position too; an
  // answer without a position clears it.
  state.InputFormLeft = answer.SavePosition ? answer.SavePosition->X : TMacroState::kNoPosition;
  state.InputFormTop = answer.SavePosition ? answer.SavePosition->Y : TMacroState::kNoPosition;
  if (!answer.Ok) {
    call.SetResult({});
    call.SetError(meUserCancelled);
    return false;
  }
  // Kept under the head itself, not the caption shown, because the lookup above uses the head. A
  // cancelled question never gets here and leaves nothing remembered.
  state.InputAnswers.emplace_back(head, answer.Text);
  call.SetResult(answer.Text);
  return true;
}

bool TStandardMacros::MacroCalendar(TMacroCall& call) {
  // Positions in kWords. There " -def" must stay before " -d": this scan is not strict and would
  // otherwise take " -d" out of " -def".
  enum { kHead, kManual, kDefault, kShift, kWeek, kDayOfYear, kFormat };
  std::u16string text = call.Params();
  if (text.empty() || text[0] != u' ') text.insert(0, 1, u' ');
  static const std::vector<std::u16string_view> kWords = {u" -head", u" -manual", u" -def", u" -s",
                                                      u" -w",    u" -d",      u" -f"};
  std::u16string head, defaultText, outputOptions;
  TShift shift;
  bool shiftGiven = false, manual = false;
  for (const TFound& f : ScanDateOptions(text, kWords, false)) {
    switch (f.Word) {
      case kHead: head = f.Value; break;
      case kManual: manual = true; break;
      case kDefault: defaultText = f.Value; break;
      case kShift:
        shiftGiven = true;
        shift = ParseShift(f.Value);
        break;
      default:
        // The output options go on to the formatting; one without a value
        // ends its text, where the formatting still finds it.
        outputOptions += u" " + std::u16string(kWords[f.Word]);
        if (!f.Value.empty()) outputOptions += u" " + f.Value;
        break;
    }
  }
  TMacroState& state = call.State();
  if (!head.empty()) {
    // What is remembered is the formatted text, so a later call with the same head returns it
    // whatever shift or format that call asks for.
    if (std::u16string answer = Remembered(state.CalendarAnswers, head); !answer.empty()) {
      call.SetResult(std::move(answer));
      return true;
    }
  }
  const std::u16string defaultCaption = ports_.GetString(kCalendarCaptionText);
  const TDateTimeValue today = DateOnly(ports_.Clock.Now());
  TDateQuestion question;
  question.Caption = head.empty() ? defaultCaption : head;
  question.ManualInput = manual;
  // A given " -s" takes precedence over " -def", and one that does not parse proposes today. So
  // does a " -def" text that is no date.
  if (shiftGiven)
    question.Date = DateOnly(shift.Applied(ports_.Clock.Now()));
  else
    question.Date = ParseShortDate(defaultText, ports_.Formats, today).value_or(today);
  const std::optional<TDateTimeValue> chosen = ports_.Dialogs.AskDate(question);
  if (!chosen) {
    call.SetResult({});
    call.SetError(meUserCancelled);
    return false;
  }
  // The shift went into the proposed date and is not among the output options, so it is not added
  // again to the date the user chose.
  std::u16string result = FormatDateTimeMacro(outputOptions, false, DateOnly(*chosen), ports_.Formats);
  // An answer without a head, or under the default caption, is not stored.
  if (!head.empty() && head != defaultCaption) state.CalendarAnswers.emplace_back(head, result);
  call.SetResult(std::move(result));
  return true;
}

}  // namespace qym::macros
