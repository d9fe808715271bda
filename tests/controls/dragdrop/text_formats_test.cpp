/*
 * Checks how one text data format turns its text into clipboard blocks, and how blocks dropped on
 * it fill its separate forms. Built with a source component it offers formats: a test sets the
 * text, then Render assigns it to one of the compatible formats and takes the block that format
 * writes. Built with nullptr it acts as a target: a format reads a block, and Assign copies the
 * result into the matching form. The expected blocks show which forms are derived from others and
 * which are offered only when set. A small tree data format that records no more than the presence
 * of its data is tested at the end.
 */
#include "controls/dragdrop/text_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "controls/dragdrop/code_page_text.h"

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

// Passing scSource makes a text format attached to it behave as a source. The tests declare it
// before the text format that gets its address, so it is destroyed after it.
class TFakeSource : public TDragDropComponent {
 public:
  TFakeSource() : TDragDropComponent(scSource, nullptr) {}
  const char* ComponentClassName() const override { return "TFakeSource"; }
};

// What a source renders for each of its text formats: the data format
// gives the format its data, and the format writes its block.
std::optional<std::string> Render(TTextDataFormat& text, const TClipboardFormatClass& type) {
  // The format found belongs to the text's own list, so it isn't freed here and the next call for
  // the same type gets the same object.
  TClipboardFormat* format = text.CompatibleFormats().FindFormat(type);
  if (!format) return std::nullopt;
  // Nothing to offer shows up as nullopt, whether the assignment is refused or the format stays
  // without data. The tests use this to tell a format not offered from an empty block.
  if (!text.AssignTo(*format) || !format->HasData()) return std::nullopt;
  auto* simple = dynamic_cast<TCustomSimpleClipboardFormat*>(format);
  return simple ? simple->WriteBlock() : std::nullopt;
}

std::string Wide(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

std::string DescriptorWithName(std::u16string_view name, bool wide) {
  return MakeFileGroupDescriptor({std::u16string(name)}, wide);
}

TEST(TextFormats, ASourceOffersItsFormatsInTheMapsOrder) {
  TFakeSource source;
  TTextDataFormat text(&source);
  std::vector<std::string> names;
  // The order of the list is part of what is checked, not just its members.
  for (int i = 0; i < text.CompatibleFormats().Count(); ++i)
    names.push_back(text.CompatibleFormats().Formats(i).ClassType().name);
  EXPECT_EQ(names, (std::vector<std::string>{"TLocaleClipboardFormat", "TCSVClipboardFormat",
                                              "TOEMTextClipboardFormat", "TRichTextClipboardFormat",
                                              "TUnicodeTextClipboardFormat", "TTextClipboardFormat",
                                              "THTMLClipboardFormat", "TFileGroupDescritorWClipboardFormat",
                                              "TFileGroupDescritorClipboardFormat",
                                              "TFileContentsClipboardFormat"}));
  // A target reads no descriptors.
  TTextDataFormat target(nullptr);
  EXPECT_FALSE(target.CompatibleFormats().Contain(TFileGroupDescritorClipboardFormat::Class()));
  // The contents format is there for a target too. Only the descriptors depend on having a source.
  EXPECT_TRUE(target.CompatibleFormats().Contain(TFileContentsClipboardFormat::Class()));
}

TEST(TextFormats, TheNineFormatsOfATextByteExact) {
  TFakeSource source;
  TTextDataFormat text(&source);
  text.SetText("abc");
  const uint32_t locale = ThreadLocale();
  // A locale of 0 counts as none set, and the locale block would then be missing from the table
  // below.
  ASSERT_NE(locale, 0u);
  struct Case {
    const TClipboardFormatClass& type;
    std::optional<std::string> block;
  } cases[] = {
      {TTextClipboardFormat::Class(), "abc\0"s},
      {TUnicodeTextClipboardFormat::Class(), Wide(u"abc\0"s)},
      {TRichTextClipboardFormat::Class(), "{\\rtf1\\ansi abc}\0"s},
      {TOEMTextClipboardFormat::Class(), WideToOem(u"abc") + "\0"s},
      {TCSVClipboardFormat::Class(), "abc\r\n\0"s},
      {TLocaleClipboardFormat::Class(),
       std::string{char(locale & 0xFF), char(locale >> 8 & 0xFF), char(locale >> 16 & 0xFF), char(locale >> 24)}},
      {TFileGroupDescritorClipboardFormat::Class(), DescriptorWithName(u"Text scrap.txt", false)},
      {TFileGroupDescritorWClipboardFormat::Class(), DescriptorWithName(u"Text scrap.txt", true)},
      {TFileContentsClipboardFormat::Class(), "abc\0"s},
  };
  // All nine blocks come from the single SetText: the RTF is wrapped around the text, the CSV
  // block is its one line with CR LF, and the locale is the thread's, low byte first. The two
  // descriptors name the virtual file whose bytes the contents format gives.
  for (const Case& c : cases) EXPECT_EQ(Render(text, c.type), c.block) << c.type.name;
  // HTML is offered only when the program gave some.
  EXPECT_EQ(Render(text, THTMLClipboardFormat::Class()), std::nullopt);
  // HTML goes out as given, with only the closing zero added. Nothing is derived from the plain
  // text.
  text.SetHTML("Version:1.0\r\n<b>abc</b>");
  EXPECT_EQ(Render(text, THTMLClipboardFormat::Class()), "Version:1.0\r\n<b>abc</b>\0"s);
}

TEST(TextFormats, TextOfOtherFormsFallsBackInTheAnsiCodePage) {
  TFakeSource source;
  TTextDataFormat text(&source);
  text.SetUnicodeText(u"\u00E9t\u00E9\r\n{a}\\b \u4E2D");
  // The expected bytes come from the same conversion, so the test holds whatever the machine's
  // ANSI code page can represent.
  EXPECT_EQ(Render(text, TTextClipboardFormat::Class()), WideToAnsi(u"\u00E9t\u00E9\r\n{a}\\b \u4E2D") + "\0"s);
  EXPECT_EQ(Render(text, TUnicodeTextClipboardFormat::Class()), Wide(u"\u00E9t\u00E9\r\n{a}\\b \u4E2D\0"s));
  // RTF escapes its own characters, breaks lines as paragraphs and keeps
  // every character of the UTF-16 text.
  EXPECT_EQ(Render(text, TRichTextClipboardFormat::Class()),
            "{\\rtf1\\ansi \\u233?t\\u233?\\par\r\n\\{a\\}\\\\b \\u20013?}\0"s);
  // The virtual file holds the text all the same.
  EXPECT_EQ(Render(text, TFileContentsClipboardFormat::Class()), WideToAnsi(u"\u00E9t\u00E9\r\n{a}\\b \u4E2D") + "\0"s);
  // Nothing in 8 bits of its own: no OEM text and no lines.
  EXPECT_EQ(Render(text, TOEMTextClipboardFormat::Class()), std::nullopt);
  EXPECT_EQ(Render(text, TCSVClipboardFormat::Class()), std::nullopt);
  // No locale was set.
  EXPECT_EQ(Render(text, TLocaleClipboardFormat::Class()), std::nullopt);
}

TEST(TextFormats, RtfTextIsOfferedAsItStands) {
  TFakeSource source;
  TTextDataFormat text(&source);
  // The RTF opening is recognised in capitals too. Otherwise the text would be wrapped again and
  // its braces escaped.
  text.SetText("{\\RTF1 x}");
  EXPECT_EQ(Render(text, TRichTextClipboardFormat::Class()), "{\\RTF1 x}\0"s);
  // Rich text set on its own wins over the RTF still held as plain text.
  text.SetRichText("{\\rtf1 own}");
  EXPECT_EQ(Render(text, TRichTextClipboardFormat::Class()), "{\\rtf1 own}\0"s);
}

TEST(TextFormats, LocaleIsTakenWithTheTextOnlyWhileNoneIsSet) {
  TFakeSource source;
  TTextDataFormat text(&source);
  // Setting 0 returns the locale to unset, so the next SetText takes the thread's.
  text.SetLocale(0);
  text.SetText("a");
  EXPECT_EQ(text.Locale(), ThreadLocale());
  text.SetLocale(0x407);
  text.SetText("b");
  EXPECT_EQ(text.Locale(), 0x407u);
}

TEST(TextFormats, DroppedBlocksFillTheirForms) {
  TTextDataFormat target(nullptr);
  struct Case {
    const TClipboardFormatClass& type;
    std::string block;
  } cases[] = {
      {TTextClipboardFormat::Class(), "abc\0def"s},
      {TUnicodeTextClipboardFormat::Class(), Wide(u"abc\0def\0\0\0"s)},
      {TRichTextClipboardFormat::Class(), "{\\rtf1 r}\0"s},
      {TCSVClipboardFormat::Class(), "1,2\r\n3,4"s},
      {THTMLClipboardFormat::Class(), "Version:1.0\0"s},
      {TLocaleClipboardFormat::Class(), "\x07\x04\0\0"s},
  };
  for (const Case& c : cases) {
    TClipboardFormat* format = target.CompatibleFormats().FindFormat(c.type);
    ASSERT_NE(format, nullptr) << c.type.name;
    auto& simple = dynamic_cast<TCustomSimpleClipboardFormat&>(*format);
    ASSERT_TRUE(simple.ReadBlock(c.block)) << c.type.name;
    // One target takes all the blocks in turn, and each Assign must fill its own form and leave
    // the others alone, since the values are checked only after the loop.
    ASSERT_TRUE(target.Assign(*format)) << c.type.name;
  }
  EXPECT_EQ(target.Text(), "abc");
  EXPECT_EQ(target.UnicodeText(), u"abc") << "UTF-16 text ends at its first zero";
  EXPECT_EQ(target.RichText(), "{\\rtf1 r}");
  // The block is split into lines and joined again, which is why a CR LF that wasn't in it appears
  // after 3,4.
  EXPECT_EQ(target.CSVText(), "1,2\r\n3,4\r\n") << "the last character stays without a closing zero";
  EXPECT_EQ(target.HTML(), "Version:1.0");
  // The bytes 07 04 00 00 are read low byte first.
  EXPECT_EQ(target.Locale(), 0x407u);
  // NeedsData stays true while a form is still unfilled, even though the target already has data.
  EXPECT_TRUE(target.NeedsData()) << "no OEM text yet";
  target.Clear();
  EXPECT_FALSE(target.HasData());
  EXPECT_EQ(target.Locale(), 0u);
}

TEST(TextFormats, HtmlAloneIsTextATargetAccepts) {
  TTextDataFormat target(nullptr);
  TFormatEtc html = THTMLClipboardFormat().FormatEtc();
  // Names global memory as the medium, so that acceptance is asked for HTML in that medium alone,
  // with no plain text beside it.
  html.tymed = kTymedHGlobal;
  EXPECT_TRUE(target.AcceptFormat(html));
}

TEST(TextFormats, DataTreeDataIsOnlyDetected) {
  TDTDataFormat tree(nullptr);
  ASSERT_EQ(tree.CompatibleFormats().Count(), 1);
  auto& format = dynamic_cast<TDTClipboardDataFormat&>(tree.CompatibleFormats().Formats(0));
  // The bytes follow no layout: any content will do here, because only its presence is recorded.
  EXPECT_TRUE(format.ReadBlock("\x01\x02 whatever"s));
  EXPECT_TRUE(tree.Assign(format));
  EXPECT_TRUE(tree.HasData());
  TTextClipboardFormat text;
  // Refusing a foreign format also resets the earlier detection, so a failed Assign does change
  // the object.
  EXPECT_FALSE(tree.Assign(text));
  EXPECT_FALSE(tree.HasData());
}

}  // namespace
}  // namespace qym::dragdrop
