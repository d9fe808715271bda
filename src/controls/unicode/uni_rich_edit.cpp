/*
 * Wraps the system's rich edit control as a memo with formatted text. Line and selection access
 * goes through TView, which turns calls into window messages; formatting and clipboard calls go
 * straight to the window. When the window is made again, SaveWindowState streams its contents out
 * and WindowCreated streams them back in. WndProc makes plain text come out with CR LF breaks and
 * decides, with TakesReturn, when the Return key breaks a line.
 */
#include "controls/unicode/uni_rich_edit.h"

#include <richedit.h>

#include <algorithm>
#include <utility>

#include "base/base_errors.h"
#include "base/sys_error.h"
#include "base/wide_strings.h"
#include "controls/unicode/edit_view.h"
#include "controls/unicode/rich_edit_lines.h"
#include "controls/unicode/uni_forms.h"

namespace qym {
namespace {

// The rich-edit library, loaded on first need and kept; a failed load is
// tried again next time.
void LoadRichEditLibrary() {
  static HMODULE library = nullptr;
  if (!library) library = LoadLibraryW(L"riched20.dll");
  if (!library) RaiseLastOSError();
}

// The control calls this with one piece after another; done reports the bytes taken, and zero as
// the result means no error.
DWORD CALLBACK StreamOutTo(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), size_t(count));
  *done = count;
  return 0;
}

struct TStreamSource {
  const std::string* bytes;
  size_t at;
};

DWORD CALLBACK StreamInFrom(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
  auto* source = reinterpret_cast<TStreamSource*>(cookie);
  // The position stays within the size, so the subtraction cannot wrap. With 10000 bytes and a
  // buffer of 4096 the calls give 4096, 4096 and 1808 bytes, then 0, which ends the stream.
  const size_t n = std::min(size_t(count), source->bytes->size() - source->at);
  std::copy_n(source->bytes->data() + source->at, n, buffer);
  source->at += n;
  *done = LONG(n);
  return 0;
}

}  // namespace

// The rich-edit window as its lines and positions see it.
class TUniCustomRichEdit::TView final : public TEditViewOf<IRichEditView> {
 public:
  explicit TView(TUniCustomRichEdit& edit) : TEditViewOf(edit), edit_(edit) {}
  int LineFromChar(int position) override { return int(Send(EM_EXLINEFROMCHAR, 0, LPARAM(position))); }
  void GetSel(int& start, int& end) override {
    CHARRANGE range{0, 0};
    Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    start = int(range.cpMin);
    end = int(range.cpMax);
  }
  void SetSel(int start, int end) override {
    CHARRANGE range{LONG(start), LONG(end)};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  void SetChangeNotices(bool on) override {
    // The mask is read first so that ENM_CHANGE alone is switched and the selection notices stay
    // as they are.
    const LRESULT mask = Send(EM_GETEVENTMASK);
    Send(EM_SETEVENTMASK, 0, on ? (mask | ENM_CHANGE) : (mask & ~LRESULT(ENM_CHANGE)));
  }
  // A count rather than a flag, so that nested calls work: after two switches off, Notify stays
  // silent until two switches on bring it back to zero.
  void SetSelectionNotices(bool on) override { edit_.selectionNoticesOff_ += on ? -1 : 1; }
  bool PlainText() override { return edit_.plainText_; }
  std::string RichText() override {
    std::string rtf;
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&rtf), 0, &StreamOutTo};
    Send(EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    return rtf;
  }
  void SetRichText(const std::string& rtf) override {
    TStreamSource source{&rtf, 0};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, &StreamInFrom};
    Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    if (stream.dwError) throw EReadError("The rich text could not be read");
  }

 private:
  TUniCustomRichEdit& edit_;
};

TUniCustomRichEdit::TUniCustomRichEdit() : view_(std::make_unique<TView>(*this)) {}
TUniCustomRichEdit::~TUniCustomRichEdit() = default;

std::unique_ptr<TUniStrings> TUniCustomRichEdit::CreateLines() { return std::make_unique<TRichEditLines>(*view_); }

void TUniCustomRichEdit::CreateParams(TCreateParams& params) {
  TUniCustomMemo::CreateParams(params);
  // Must come before the window is created, since loading the library registers the class named
  // below; a failed load raises out of here.
  LoadRichEditLibrary();
  params.SystemClass = L"RichEdit20W";
  if (WordWrap()) params.Style &= ~DWORD(WS_HSCROLL | ES_AUTOHSCROLL);
}

void TUniCustomRichEdit::WindowCreated() {
  TUniCustomMemo::WindowCreated();
  // Wrapped at the window's width, or not at all.
  SendMessageW(handle_, EM_SETTARGETDEVICE, 0, WordWrap() ? 0 : 1);
  // A window made again gets its formatted text back.
  if (!savedRichText_.empty()) view_->SetRichText(std::exchange(savedRichText_, {}));
  // Set last, so that putting the saved text back sends no change or selection notices.
  SendMessageW(handle_, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
}

void TUniCustomRichEdit::SaveWindowState() {
  TUniCustomMemo::SaveWindowState();
  // Saved as rich text because plain text would lose fonts and paragraph formats. WindowCreated
  // empties the string as it uses it.
  savedRichText_ = view_->RichText();
}

int TUniCustomRichEdit::SelStart() const { return handle_ ? RichSelection(*view_, WordWrap()).Start : 0; }

void TUniCustomRichEdit::SetSelStart(int start) { SetRichSelStart(*view_, start); }

int TUniCustomRichEdit::SelLength() const { return handle_ ? RichSelection(*view_, WordWrap()).Length : 0; }

void TUniCustomRichEdit::SetSelLength(int length) { SetRichSelLength(*view_, length, WordWrap()); }

std::wstring TUniCustomRichEdit::SelText() const {
  if (!handle_) return {};
  CHARRANGE range{0, 0};
  SendMessageW(handle_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // One character more for the closing NUL, which the result does not count. Selecting a, a break
  // and b gives a range of 3 and a buffer of 4; the control's single CR then becomes CR LF, so 4
  // characters are returned.
  std::wstring text(size_t(std::max<LONG>(range.cpMax - range.cpMin, 0)) + 1, L'\0');
  const LRESULT got = SendMessageW(handle_, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(std::clamp<LRESULT>(got, 0, LRESULT(text.size()))));
  return ToW(WideAdjustLineBreaks(FromW(text), lbsCRLF));
}

TFontStyles TUniCustomRichEdit::SelStyle() const {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  SendMessageW(const_cast<TUniCustomRichEdit*>(this)->Handle(), EM_GETCHARFORMAT, SCF_SELECTION,
               reinterpret_cast<LPARAM>(&format));
  TFontStyles style = 0;
  if (format.dwEffects & CFE_BOLD) style |= fsBold;
  if (format.dwEffects & CFE_ITALIC) style |= fsItalic;
  if (format.dwEffects & CFE_UNDERLINE) style |= fsUnderline;
  if (format.dwEffects & CFE_STRIKEOUT) style |= fsStrikeOut;
  return style;
}

void TUniCustomRichEdit::SetSelStyle(TFontStyles style) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  // The mask names four effects, so those missing from style are turned off: fsBold alone also
  // clears italic, underline and strikeout. Font, size and colour stay as they are.
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  format.dwEffects = ((style & fsBold) ? CFE_BOLD : 0) | ((style & fsItalic) ? CFE_ITALIC : 0) |
                     ((style & fsUnderline) ? CFE_UNDERLINE : 0) | ((style & fsStrikeOut) ? CFE_STRIKEOUT : 0);
  SendMessageW(Handle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

TAlignment TUniCustomRichEdit::ParagraphAlignment() const {
  PARAFORMAT2 format{};
  format.cbSize = sizeof format;
  SendMessageW(const_cast<TUniCustomRichEdit*>(this)->Handle(), EM_GETPARAFORMAT, 0,
               reinterpret_cast<LPARAM>(&format));
  switch (format.wAlignment) {
    case PFA_RIGHT: return taRightJustify;
    case PFA_CENTER: return taCenter;
    default: return taLeftJustify;
  }
}

void TUniCustomRichEdit::SetParagraphAlignment(TAlignment alignment) {
  PARAFORMAT2 format{};
  format.cbSize = sizeof format;
  format.dwMask = PFM_ALIGNMENT;
  format.wAlignment = alignment == taCenter ? PFA_CENTER : alignment == taRightJustify ? PFA_RIGHT : PFA_LEFT;
  SendMessageW(Handle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

void TUniCustomRichEdit::Undo() { SendMessageW(Handle(), EM_UNDO, 0, 0); }
void TUniCustomRichEdit::CutToClipboard() { SendMessageW(Handle(), WM_CUT, 0, 0); }
void TUniCustomRichEdit::CopyToClipboard() { SendMessageW(Handle(), WM_COPY, 0, 0); }
void TUniCustomRichEdit::PasteFromClipboard() { SendMessageW(Handle(), WM_PASTE, 0, 0); }

bool TUniCustomRichEdit::TakesReturn() const {
  // Without WantReturns only Ctrl+Return makes a break.
  if (WantReturns()) return true;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // Ctrl+Shift+Return and Ctrl+Alt+Return do not count as Ctrl+Return.
  const bool others = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0;
  return ctrl && !others;
}

LRESULT TUniCustomRichEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETTEXT: {
      // The text with CR LF breaks, whatever the window's own answer.
      GETTEXTEX get{};
      // wParam counts characters and cb bytes: room for 100 characters gives 200.
      get.cb = DWORD(wParam * sizeof(wchar_t));
      get.flags = GT_USECRLF;
      get.codepage = 1200;
      return Default(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), lParam);
    }
    case WM_GETTEXTLENGTH: {
      // Counts with the same CR LF breaks as WM_GETTEXT, so a buffer of this size plus a NUL holds
      // the text: two letters with a break between them count as 4, not 3.
      GETTEXTLENGTHEX get{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
      return Default(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&get), 0);
    }
    case WM_GETDLGCODE: {
      LRESULT code = TUniCustomMemo::WndProc(msg, wParam, lParam);
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      // lParam is null when the dialog asks in general, not about a key. DLGC_WANTMESSAGE makes
      // the dialog hand Return to this control rather than press its default button.
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN && TakesReturn()) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (wParam != VK_RETURN) break;
      if (!TakesReturn()) return 0;
      if (!WantReturns()) {
        // Ctrl+Return breaks the line even where a dialog's window would
        // leave Return to the default button.
        Default(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r"));
        return 0;
      }
      break;
    case WM_CHAR:
      // Return also arrives here as CR, and Ctrl+Return as LF. Both are dropped, or the break
      // already made at WM_KEYDOWN would be doubled.
      if ((wParam == L'\r' || wParam == L'\n') && !WantReturns()) return 0;
      break;
    default:
      break;
  }
  return TUniCustomMemo::WndProc(msg, wParam, lParam);
}

bool TUniCustomRichEdit::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == EN_SELCHANGE) {
    // A silenced notice still counts as handled and does not reach the base class.
    if (selectionNoticesOff_ == 0 && OnSelectionChange) OnSelectionChange(*this);
    result = 0;
    return true;
  }
  return TUniCustomMemo::Notify(msg, wParam, lParam, result);
}

}  // namespace qym
