// The phrase frame's decisions without windows: the view of each content,
// the commands of each view, the conversions between views with their
// questions, the rich text the frame writes, and the trigger rows for every
// combination of folder switches, rights, mode and inheritance.
#include "editor/phrase_frame_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text_convert.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

TEST(PhraseFrameRules, ViewOfEachContentKind) {
  struct Case {
    const char* name;
    TPhraseContentFacts facts;
    TContentView view;
  } const cases[] = {
      {"plain, no stored view", {false, false, false, false, 255}, cvPlain},
      {"plain, stored plain", {false, false, false, false, 0}, cvPlain},
      {"plain, stored rich", {false, false, false, false, 1}, cvRich},
      {"plain, stored HTML", {false, false, false, false, 3}, cvHtml},
      {"plain, stored out of range", {false, false, false, false, 9}, cvPlain},
      {"rich", {true, false, false, false, 0}, cvRich},
      {"rich with a picture", {true, false, true, false, 2}, cvRich},
      {"picture", {false, false, true, false, 0}, cvPicture},
      {"HTML with RTF", {true, true, false, false, 1}, cvHtml},
      {"HTML", {false, true, false, false, 255}, cvHtml},
      {"document beats everything", {true, true, true, true, 0}, cvDocument},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseContentView(c.facts), c.view) << c.name;
}

// A new phrase's description fills its text while the description is the
// default one and the text empty or the same; any other phrase keeps its
// text apart.
TEST(PhraseFrameRules, OnlyANewPhrasesDescriptionFillsItsText) {
  const struct {
    const char16_t* description;
    const char16_t* text;
    bool fills;
  } cases[] = {{u"New phrase", u"", true},
               {u"New phrase", u"New phrase", true},
               {u"New phrase", u"12 Baker Street", false},
               {u"My address", u"", false},
               {u"My address", u"My address", false}};
  for (const auto& c : cases)
    EXPECT_EQ(DescriptionFillsText(c.description, c.text, u"New phrase"), c.fills)
        << Narrow(c.description) << " / " << Narrow(c.text);
}

// Why a row takes no input, by the first rule that holds: inherited
// options, then the folder's switched-off autotexts or shortcuts; the
// filter line by the switches and by an inherited filter.
TEST(PhraseFrameRules, DisabledHintsOfEveryFrame) {
  const struct {
    bool doShortcuts, doAutotext, inheritsOptions, inheritsApps, withApps;
    TDisabledHints hints;
  } cases[] = {
      {true, true, false, false, true, {0, 0, 0}},
      {true, false, false, false, true, {0, 963, 0}},
      {false, true, false, false, true, {964, 0, 0}},
      {false, false, false, false, true, {964, 963, 966}},
      {true, true, true, false, true, {962, 962, 0}},
      {true, true, false, true, true, {0, 0, 965}},
      {false, false, false, true, false, {964, 963, 0}},  // an automatic list has no filter
  };
  for (const auto& c : cases) {
    TTriggerFacts facts;
    facts.DoShortcuts = c.doShortcuts;
    facts.DoAutotext = c.doAutotext;
    facts.InheritsAutotextOptions = c.inheritsOptions;
    facts.InheritsApps = c.inheritsApps;
    const TDisabledHints hints = DisabledHints(facts, c.withApps);
    EXPECT_EQ(hints, c.hints) << c.doShortcuts << c.doAutotext << c.inheritsOptions << c.inheritsApps;
  }
}

// A boundary list's hint: what the list is for, then what its entry lets
// stand there.
TEST(PhraseFrameRules, BoundaryListHints) {
  const auto text = [](int n) { return u"[" + Widen(std::to_string(n)) + (n == 187 ? u" %s]" : u"]"); };
  EXPECT_EQ(BoundaryListHint(true, 2, u"", text), u"[148][942]");
  EXPECT_EQ(BoundaryListHint(false, 11, u"", text), u"[149][951]");
  EXPECT_EQ(BoundaryListHint(false, 10, u"ab", text), u"[149][187 " + CharSetToDisplayText(u"ab") + u"]");
  EXPECT_EQ(BoundaryListHint(true, -1, u"", text), u"[148]") << "no entry chosen";
}

TEST(PhraseFrameRules, LabelAndCommandsOfEachView) {
  EXPECT_EQ(ContentLabelTextId(cvPlain, false), 151);
  EXPECT_EQ(ContentLabelTextId(cvRich, false), 152);
  EXPECT_EQ(ContentLabelTextId(cvPicture, true), 153);
  EXPECT_EQ(ContentLabelTextId(cvPicture, false), 152);
  EXPECT_EQ(ContentLabelTextId(cvHtml, false), 158);
  EXPECT_EQ(ContentLabelTextId(cvDocument, false), 0);

  //                        Plain  Rtf    Html   Source Font   Wrap   Undo   Macro  Import
  const TContentCommands plain{false, true, true, false, true, true, true, true, true};
  EXPECT_EQ(ContentCommands(cvPlain, true, true, true), plain);
  EXPECT_FALSE(ContentCommands(cvPlain, true, false, false).Font) << "the font menu is a hidden feature";
  EXPECT_FALSE(ContentCommands(cvPlain, true, true, false).ImportImage);
  const TContentCommands rich{true, false, true, false, false, true, true, true, false};
  EXPECT_EQ(ContentCommands(cvRich, true, true, true), rich);
  const TContentCommands picture{true, true, true, false, false, false, false, false, false};
  EXPECT_EQ(ContentCommands(cvPicture, true, true, true), picture);
  const TContentCommands html{true, true, false, true, false, false, false, true, false};
  EXPECT_EQ(ContentCommands(cvHtml, true, false, false), html);
  EXPECT_FALSE(ContentCommands(cvHtml, false, false, false).Source) << "\"View source code\" needs -edithtml";
  EXPECT_FALSE(ContentCommands(cvDocument, true, true, true).AddMacro);

  EXPECT_EQ(MacroKindsOfView(cvPlain), 1023);
  EXPECT_EQ(MacroKindsOfView(cvRich), 515);
  EXPECT_EQ(MacroKindsOfView(cvHtml), 515);
}

// The conversion table: from each view to each target, what the phrase
// holds afterwards and whether the user is asked first.
TEST(PhraseFrameRules, ConversionTable) {
  const std::u16string world = u"Grüße, 世界 ✓";
  TPhraseContent plainPhrase{world, u"", u"", false, false};
  TShownContent plainShown{cvPlain, world + u"\r\nline 2", u"", u"", u""};

  // Plain to rich: real RTF at once, nothing to lose, no question.
  TConversion toRich = PlanConversion(ctToRtf, plainPhrase, plainShown);
  EXPECT_FALSE(toRich.Asks);
  EXPECT_TRUE(toRich.ChangesContent);
  EXPECT_EQ(toRich.ViewMode, cvRich);
  EXPECT_EQ(toRich.Text, world + u"\r\nline 2");
  EXPECT_NE(toRich.Rtf.find(u"Gr\\u252?\\u223?e, \\u19990?\\u30028? \\u10003?\\par\r\nline 2"), std::u16string::npos)
      << WideStringToUTF8(toRich.Rtf);
  EXPECT_TRUE(toRich.Html.empty());

  // And back: the rich edit's text alone, after the question.
  TPhraseContent richPhrase{world, toRich.Rtf, u"", false, false};
  TShownContent richShown{cvRich, world, world, toRich.Rtf, u""};
  TConversion toPlain = PlanConversion(ctToPlain, richPhrase, richShown);
  EXPECT_TRUE(toPlain.Asks) << "rich to plain loses the formatting";
  EXPECT_TRUE(toPlain.ChangesContent);
  EXPECT_EQ(toPlain.ViewMode, cvPlain);
  EXPECT_EQ(toPlain.Text, world);
  EXPECT_TRUE(toPlain.Rtf.empty());

  // A rich view without any RTF yet loses nothing.
  TPhraseContent emptyRich{u"", u"", u"", false, false};
  EXPECT_FALSE(PlanConversion(ctToPlain, emptyRich, TShownContent{cvRich, u"", u"typed", u"", u""}).Asks);

  // Rich with a picture to plain: the picture goes, so it asks.
  TPhraseContent richPicture{world, toRich.Rtf, u"", true, false};
  EXPECT_TRUE(PlanConversion(ctToPlain, richPicture, richShown).Asks);

  // Plain to HTML: the text escaped, line breaks kept.
  TPhraseContent markup{u"a < b & c", u"", u"", false, false};
  TConversion toHtml = PlanConversion(ctToHtml, markup, TShownContent{cvPlain, u"a < b & c\r\nd", u"", u"", u""});
  EXPECT_FALSE(toHtml.Asks);
  EXPECT_EQ(toHtml.Html, u"a &lt; b &amp; c<br>\r\nd");
  EXPECT_EQ(toHtml.Text, u"a < b & c\r\nd");
  EXPECT_EQ(toHtml.ViewMode, cvHtml);

  // Rich to HTML keeps the RTF, shows the text, and asks.
  TConversion richToHtml = PlanConversion(ctToHtml, richPhrase, richShown);
  EXPECT_TRUE(richToHtml.Asks);
  EXPECT_EQ(richToHtml.Rtf, toRich.Rtf);

  // HTML to rich: the phrase's own RTF when it has one, else the body
  // text; the HTML goes after the question.
  TPhraseContent htmlPhrase{u"body", u"", u"<b>body</b>", false, false};
  TShownContent htmlShown{cvHtml, u"body", u"", u"", u"body"};
  TConversion htmlToRich = PlanConversion(ctToRtf, htmlPhrase, htmlShown);
  EXPECT_TRUE(htmlToRich.Asks);
  EXPECT_EQ(htmlToRich.Text, u"body");
  EXPECT_TRUE(htmlToRich.Html.empty());
  EXPECT_NE(htmlToRich.Rtf.find(u"body}"), std::u16string::npos);
  TPhraseContent htmlWithRtf{u"old", u"{\\rtf1 old}", u"<b>body</b>", false, false};
  EXPECT_EQ(PlanConversion(ctToRtf, htmlWithRtf, htmlShown).Rtf, u"{\\rtf1 old}");

  // The HTML source as plain text asks, since the markup's effect goes.
  TConversion source = PlanConversion(ctToSource, htmlPhrase, htmlShown);
  EXPECT_TRUE(source.Asks);
  EXPECT_EQ(source.Text, u"<b>body</b>");
  EXPECT_EQ(source.ViewMode, cvPlain);

  // The picture and document views keep their content: only the view mode
  // changes, and nothing is asked.
  TPhraseContent picture{u"", u"", u"", true, false};
  for (TConversionTarget target : {ctToPlain, ctToRtf, ctToHtml}) {
    for (TContentView view : {cvPicture, cvDocument}) {
      const TConversion c = PlanConversion(target, picture, TShownContent{view, u"", u"", u"", u""});
      EXPECT_FALSE(c.ChangesContent);
      EXPECT_FALSE(c.Asks);
    }
  }
}

TEST(PhraseFrameRules, RichTextTheFrameWritesIsAscii) {
  // A rich edit's stream with an 8-bit character and its own last
  // paragraph mark.
  const std::string streamed = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\r\n\\f0 Gr\xfc\xdf" "e \\u19990?\\b bold\\b0\\par\r\n}\r\n";
  const std::u16string kept = RichEditRtfToPhrase(streamed, false);
  EXPECT_EQ(kept, u"{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\r\n\\f0 Gr\\'fc\\'dfe \\u19990?\\b bold\\b0}\r\n");
  for (char16_t c : kept) EXPECT_LT(c, 0x80);
  // A text that ends with a line break keeps the mark.
  EXPECT_NE(RichEditRtfToPhrase(streamed, true).find(u"\\b0\\par"), std::u16string::npos);

  // Back into a rich edit: byte characters as they are, others escaped.
  EXPECT_EQ(PhraseRtfToRichEdit(u"{\\rtf1 \xe9\x4e16}"), std::string("{\\rtf1 \xe9\\u19990?}"));
  EXPECT_EQ(PhraseRtfToRichEdit(u"\xfffd"), "\\u-3?");
}

TEST(PhraseFrameRules, LinkedPicturePath) {
  EXPECT_EQ(LinkedPicturePath(u"  {#IMGFILE  C:\\a b.png }\r\n"), u"C:\\a b.png");
  EXPECT_EQ(LinkedPicturePath(u"{#imgfile C:\\a.png} more"), u"");
  EXPECT_EQ(LinkedPicturePath(u"{#imgfile}"), u"");
  EXPECT_EQ(LinkedPicturePath(u"text"), u"");
  // A path that holds a brace, as the program writes it.
  EXPECT_EQ(LinkedPicturePath(u"{#imgfile C:\\a\\\\\\}b.png}"), u"C:\\a}b.png");
}

// Every combination of the folder's switches, the rights, the mode and the
// inheritance of the autotext options and the application filter.
TEST(PhraseFrameRules, WhatADropOntoEachViewDoes) {
  using enum TFrameDropAction;
  TFrameDropOffer tree;
  tree.FromPhraseTree = true;
  tree.Text = true;  // the tree offers its nodes' text too
  TFrameDropOffer text;
  text.Text = true;
  TFrameDropOffer rich = text;
  rich.Rtf = true;
  TFrameDropOffer files;
  files.Files = {u"C:\\notes\\list.txt", u"C:\\Pics.d\\logo.PNG", u"C:\\b.bmp"};
  TFrameDropOffer noPictureFile;
  noPictureFile.Files = {u"C:\\pics.png\\readme", u"C:\\a.doc"};
  TFrameDropOffer bitmap;
  bitmap.Bitmap = true;
  TFrameDropOffer fileAndBitmap = noPictureFile;
  fileAndBitmap.Bitmap = true;
  struct Case {
    TContentView view;
    const TFrameDropOffer& offer;
    bool dragDrop, mayWrite;
    TFrameDrop expected;
  };
  const Case cases[] = {
      // A phrase from the tree: a reference in the plain text, also without
      // "-dragdrop"; no other view takes it, not even as text.
      {cvPlain, tree, false, true, {InsertReference, {}}},
      {cvPlain, tree, true, true, {InsertReference, {}}},
      {cvRich, tree, true, true, {}},
      {cvHtml, tree, true, true, {}},
      {cvPicture, tree, true, true, {}},
      {cvPlain, tree, true, false, {}},
      // Text from other programs, only with "-dragdrop".
      {cvPlain, text, false, true, {}},
      {cvPlain, text, true, true, {InsertText, {}}},
      {cvPlain, rich, true, true, {InsertText, {}}},
      {cvRich, text, true, true, {InsertText, {}}},
      {cvRich, rich, true, true, {InsertRtf, {}}},
      {cvHtml, rich, true, true, {InsertRtf, {}}},
      {cvHtml, text, true, true, {InsertText, {}}},
      {cvRich, rich, true, false, {}},
      {cvPicture, rich, true, true, {}},
      {cvDocument, rich, true, true, {}},
      // Pictures: the first picture file (any case), else a bitmap; only
      // the picture view takes them.
      {cvPicture, files, true, true, {TakePictureFile, u"C:\\Pics.d\\logo.PNG"}},
      {cvPicture, files, false, true, {}},
      {cvPicture, files, true, false, {}},
      {cvPicture, noPictureFile, true, true, {}},
      {cvPicture, bitmap, true, true, {TakeBitmap, {}}},
      {cvPicture, fileAndBitmap, true, true, {TakeBitmap, {}}},
      {cvPlain, files, true, true, {}},
      {cvRich, bitmap, true, true, {}},
      {cvDocument, files, true, true, {}},
  };
  for (const Case& c : cases) {
    const TFrameDrop got = FrameDropOf(c.view, c.offer, c.dragDrop, c.mayWrite);
    EXPECT_EQ(int(got.Action), int(c.expected.Action))
        << "view " << c.view << ", dragdrop " << c.dragDrop << ", may write " << c.mayWrite << ", case "
        << (&c - cases);
    EXPECT_EQ(got.File, c.expected.File) << "case " << (&c - cases);
  }
}

TEST(PhraseFrameRules, TriggerRowsForEveryCombination) {
  for (int bits = 0; bits < 64; ++bits) {
    TTriggerFacts f;
    f.MayWrite = bits & 1;
    f.ExpertMode = bits & 2;
    f.DoShortcuts = bits & 4;
    f.DoAutotext = bits & 8;
    f.InheritsAutotextOptions = bits & 16;
    f.InheritsApps = bits & 32;
    for (int postfix : {0, 2, 11}) {
      f.Postfix = postfix;
      const TTriggerLayout l = PhraseTriggerLayout(f);
      const std::string at = "case " + std::to_string(bits) + " postfix " + std::to_string(postfix);
      EXPECT_EQ(l.ShortVisible, f.DoShortcuts || f.ExpertMode) << at;
      EXPECT_EQ(l.ShortEnabled, f.MayWrite && f.DoShortcuts) << at;
      EXPECT_EQ(l.AbbrevVisible, f.DoAutotext || f.ExpertMode) << at;
      EXPECT_EQ(l.AbbrevEnabled, f.MayWrite && f.DoAutotext) << at;
      EXPECT_EQ(l.OptionsVisible, f.ExpertMode) << at;
      const bool free = f.MayWrite && f.DoAutotext && !f.InheritsAutotextOptions;
      EXPECT_EQ(l.OptionsEnabled, free) << at;
      EXPECT_EQ(l.RemCharEnabled, free && postfix == 2) << at << ": not for None or Refine";
      EXPECT_EQ(l.AppsVisible, f.ExpertMode) << at;
      EXPECT_EQ(l.AppsEnabled, f.MayWrite && !f.InheritsApps && (f.DoAutotext || f.DoShortcuts)) << at;
      if (f.InheritsAutotextOptions) {
        EXPECT_EQ(l.ShortcutHint, 962) << at;
        EXPECT_EQ(l.TriggerHint, 962) << at;
      } else {
        EXPECT_EQ(l.ShortcutHint, f.DoShortcuts ? 0 : 964) << at;
        EXPECT_EQ(l.TriggerHint, f.DoAutotext ? 0 : 963) << at;
      }
      EXPECT_EQ(l.AppsHint, !f.DoAutotext && !f.DoShortcuts ? 966 : f.InheritsApps ? 965 : 0) << at;
    }
  }
}

TEST(PhraseFrameRules, LowerPanelHeight) {
  TTriggerLayout none;
  EXPECT_EQ(LowerPanelHeight(none), 6) << "both rows hidden in simple mode";
  TTriggerLayout simple;
  simple.ShortVisible = simple.AbbrevVisible = true;
  EXPECT_EQ(LowerPanelHeight(simple), (25 + 15 + 6) + 12 + (23 + 15 + 6) + 15);
  TTriggerLayout expert = simple;
  expert.OptionsVisible = expert.AppsVisible = true;
  EXPECT_EQ(LowerPanelHeight(expert), LowerPanelHeight(simple) + 12 + (3 * 19 + 18) + 12 + (19 + 6));
}

TEST(PhraseFrameRules, ApplicationRowText) {
  EXPECT_EQ(AppsLabelTextId(false, true, true, true), 719);
  EXPECT_EQ(AppsLabelTextId(true, true, false, true), 720);
  EXPECT_EQ(AppsLabelTextId(true, true, false, false), 723);
  EXPECT_EQ(AppsLabelTextId(true, false, true, true), 721);
  EXPECT_EQ(AppsLabelTextId(true, false, true, false), 722);
  EXPECT_EQ(AppsLabelTextId(true, true, true, true), 723);
}

}  // namespace
}  // namespace qym
