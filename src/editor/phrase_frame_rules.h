// What the phrase frame decides without its windows: which of the five
// views shows a phrase, which content commands each view offers, what a
// conversion between views makes of the content and whether it must ask
// first, the rich text the frame writes, and which trigger and option
// controls show, take input and explain themselves by a hint.
//
// Conversions never drop content silently: one that loses formatting,
// HTML, a picture or a document asks (optional confirmation 2) before it
// changes anything. Rich text the frame writes is plain ASCII, every other
// character as "\uN?" or "\'hh", so that it survives any code page and the
// byte-per-character form in which phrases keep RTF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macro_menus.h"

namespace qym {

enum TContentView : int { cvPlain = 0, cvRich = 1, cvPicture = 2, cvHtml = 3, cvDocument = 4 };

struct TPhraseContentFacts {
  bool HasRtf = false;
  bool HasHtml = false;
  bool HasPicture = false;
  bool HasDocument = false;
  uint8_t StoredViewMode = 255;  // 255: none
};

// `ShowContent`'s choice: a formatted phrase shows by its content (document,
// HTML, RTF, picture, in that order); a plain one by its stored view mode.
TContentView ChooseContentView(const TPhraseContentFacts& facts);
// The text number of the content label (151 plain, 152 formatted, 153
// picture, 158 HTML); 0 for the document view, which says "Word document".
int ContentLabelTextId(TContentView view, bool hasPicture);

// The editor's rule for a new phrase: while its description is still the
// default one (text 1001) and its text is empty or that description, the
// description typed fills the text too, so that a phrase made by typing
// its name only outputs that name; the text goes its own way once it is
// edited by hand or the phrase is stored.
bool DescriptionFillsText(std::u16string_view description, std::u16string_view text,
                          std::u16string_view defaultDescription);

// What the content half offers in a view.
struct TContentCommands {
  bool Plain = false, Rtf = false, Html = false, Source = false;
  bool Font = false, Wrap = false, Undo = false, AddMacro = false, ImportImage = false;
  bool operator==(const TContentCommands&) const = default;
};
TContentCommands ContentCommands(TContentView view, bool editHtml, bool hiddenFeatures, bool linkedPicture);
// The macro kinds the add-macro menu offers in a view.
macros::TMacroKinds MacroKindsOfView(TContentView view);

// ------------------------------------------------------------ conversions

enum TConversionTarget { ctToPlain, ctToRtf, ctToHtml, ctToSource };

// What the phrase holds.
struct TPhraseContent {
  std::u16string Text, Rtf, Html;
  bool HasPicture = false;
  bool HasDocument = false;
};
// What the shown view holds now.
struct TShownContent {
  TContentView View = cvPlain;
  std::u16string MemoText;       // the plain-text editor (always filled)
  std::u16string RichPlainText;  // view 1
  std::u16string RichRtf;        // view 1, as the frame writes it
  std::u16string BodyText;       // view 3: the document's text
};
struct TConversion {
  bool Asks = false;            // confirmation 2 first
  bool ChangesContent = false;  // else only the view mode changes
  std::u16string Text, Rtf, Html;
  uint8_t ViewMode = 0;
};
TConversion PlanConversion(TConversionTarget target, const TPhraseContent& phrase, const TShownContent& shown);

// ------------------------------------------------------------ rich text

// Plain text as rich text: line breaks as paragraphs, every character
// outside ASCII as "\uN?".
std::u16string PlainTextToRtf(std::u16string_view text);
// Plain text as an HTML document body: markup characters escaped, line
// breaks as "<br>".
std::u16string PlainTextToHtml(std::u16string_view text);
// The RTF a rich edit streamed out, as the phrase keeps it: the paragraph
// mark the edit adds after the last line is dropped unless the text ends
// with a line break, and bytes above 127 become "\'hh".
std::u16string RichEditRtfToPhrase(std::string_view streamed, bool textEndsWithLineBreak);
// The phrase's RTF as bytes for a rich edit: characters the byte form
// cannot carry go as "\uN?".
std::string PhraseRtfToRichEdit(std::u16string_view rtf);

// `GetLinkedPicturePath`'s form: "{#imgfile path}" alone (trimmed, the
// keyword in any case); the path trimmed, or empty. Whether the file
// exists is the caller's question.
std::u16string LinkedPicturePath(std::u16string_view text);

// ------------------------------------------------------------ drops

// What a drag brings onto the content views.
struct TFrameDropOffer {
  // A phrase dragged out of the editor's own tree.
  bool FromPhraseTree = false;
  bool Text = false;  // UTF-16 or 8-bit text
  bool Rtf = false;
  bool Bitmap = false;
  std::vector<std::u16string> Files;
};
enum class TFrameDropAction {
  None,
  InsertReference,  // the dragged phrase's insert macro into the plain text
  InsertText,       // the text at the caret of the plain or formatted text
  InsertRtf,        // the formatted text at the caret of the rich or HTML view
  TakePictureFile,  // the file becomes the phrase's picture
  TakeBitmap,       // the bitmap becomes the phrase's picture
};
struct TFrameDrop {
  TFrameDropAction Action = TFrameDropAction::None;
  std::u16string File;  // the picture file taken
  bool operator==(const TFrameDrop&) const = default;
};
// What a drop onto the shown view does. A phrase that may not be written
// takes nothing. A phrase from the tree goes into the plain text as a
// reference, in any mode; everything from other programs needs
// `dragDropEnabled`: text into the plain, rich and HTML views (formatted
// text keeps its formatting in the rich and HTML views), a picture into
// the picture view (the first picture file, else a bitmap). Nothing else is
// taken; the embedded document takes nothing.
TFrameDrop FrameDropOf(TContentView view, const TFrameDropOffer& offer, bool dragDropEnabled, bool mayWrite);
// Whether a file is a picture the picture view shows, by its extension
// (any case).
bool IsPictureFileName(std::u16string_view path);

// ------------------------------------------------------------ triggers

struct TTriggerFacts {
  bool MayWrite = true;
  bool ExpertMode = false;
  bool DoShortcuts = true;   // of the phrase's folder
  bool DoAutotext = true;    // of the phrase's folder
  bool InheritsAutotextOptions = false;
  bool InheritsApps = false;
  int Postfix = 2;  // the boundary mode chosen in the postfix list
};
struct TTriggerLayout {
  bool ShortVisible = false, ShortEnabled = false;
  bool AbbrevVisible = false, AbbrevEnabled = false;
  bool OptionsVisible = false, OptionsEnabled = false;  // the lists, case and paste
  bool RemCharEnabled = false;
  bool AppsVisible = false, AppsEnabled = false;
  // Hints over disabled controls: text numbers, 0 for none.
  int ShortcutHint = 0, TriggerHint = 0, AppsHint = 0;
  bool operator==(const TTriggerLayout&) const = default;
};
TTriggerLayout PhraseTriggerLayout(const TTriggerFacts& facts);
// The hints over the disabled controls of every frame with triggers (text
// numbers, 0 for none): why the shortcut row, the autotext row with its
// options, and the application filter take no input. An automatic list
// has no filter (`withApps` false).
struct TDisabledHints {
  int Shortcut = 0, Trigger = 0, Apps = 0;
  bool operator==(const TDisabledHints&) const = default;
};
TDisabledHints DisabledHints(const TTriggerFacts& facts, bool withApps = true);
// The hint of a boundary list (prefix or postfix): text 148 or 149, then
// for "Custom" (10) text 187 with the characters as the user reads them,
// for any other entry n text 940 + n.
std::u16string BoundaryListHint(bool prefix, int entry, std::u16string_view characters,
                                const std::function<std::u16string(int)>& text);
// The lower panel's height at 96 dpi for the rows that show.
int LowerPanelHeight(const TTriggerLayout& layout);

// The application row's text number (719 to 723); a long list falls back
// to the short text when it does not fit.
int AppsLabelTextId(bool restricted, bool hasAllowed, bool hasDeclined, bool fits);

}  // namespace qym
