/*
 * Turns a help keyword or context number into the address of a manual page, using one constant
 * table of number, anchor and description. Lookups scan the table from the top, so a number or
 * keyword has to be unique for its row to be reachable. ManualPath builds the path of the
 * installed manual, ManualFileAddress turns such a path into a file address, and
 * OnlineManualAddress builds the web counterpart. Both addresses send the keyword through
 * HelpTopicFor, so one the table does not hold lands on the contents page. Nothing here opens a
 * file or keeps state, so calls can come in any order.
 */
#include "services/help_topics.h"

#include <iterator>

namespace qym {
namespace {

// The numbers stay as given: a tree's nodes answer them.
constexpr THelpTopic kTopics[] = {
    {1, kHelpContents, "the manual's first page"},
    {2, u"gettingstarted", "the tray, a first phrase, typing it"},
    {3, u"tray", "the tray icon and its menu"},
    {4, u"autotext", "autotexts and how they expand"},
    {5, u"boundaries", "the characters before and after an autotext"},
    {6, u"hotkeys", "hotkeys of phrases and of the program"},
    {7, u"phrasemenu", "the phrase menu at the caret"},
    {8, kHelpEditor, "the editor"},
    {9, u"frames", "the editor's frames of a phrase"},
    {10, kHelpPhrases, "a phrase's text and options"},
    {11, kHelpFolders, "folders"},
    {12, u"macros", "the macros, overview"},
    {13, kHelpOptions, "the options dialog"},
    {14, kHelpStatistics, "the statistics"},
    {15, kHelpServer, "the phrase server dialog"},
    {16, kHelpFindReplace, "find and replace"},
    {17, kHelpApplications, "the applications a phrase works in"},
    {18, kHelpPermissions, "permissions of folders and phrases"},
    {19, kHelpTextAddition, "adding text to many phrases"},
    {20, kHelpDialogs, "the program's questions and optional confirmations"},
    {21, kHelpClipboardHistory, "the clipboard history"},
    {22, kHelpAutoLearn, "auto-learn"},
    {23, kHelpAutomaticLists, "the automatic lists"},
    {24, kHelpPhraseFiles, "phrase files"},
    {25, u"encrypted", "encrypted phrase files"},
    {26, u"shared", "phrase files shared on a server"},
    {27, u"online", "online phrase files"},
    {28, u"import", "importing phrases"},
    {29, u"export", "exporting phrases"},
    {30, u"dragdrop", "drag and drop"},
    {31, u"commandline", "the command-line switches"},
    {32, u"files", "where files are kept"},
    {33, u"troubleshooting", "when something does not work"},
    // The macro dialogs, one topic each (several dialogs share one).
    {40, u"input", "the input macro's dialog"},
    {41, u"asc", "the character macro's dialog"},
    {42, u"rnd", "the random number macro's dialog"},
    {43, u"calc", "the calculation macro's dialog"},
    {44, u"adldap", "the directory value macro's dialog"},
    {45, u"clipboard", "the clipboard macro's dialog"},
    {46, u"date", "the date and time macro's dialog"},
    {47, u"calendar", "the calendar macro's dialog"},
    {48, u"env", "the environment macro's dialog"},
    {49, u"focus", "the window focus macro's dialog"},
    {50, u"sleep", "the pause macro's dialog"},
    {51, u"pasteoptions", "the paste options macro's dialog"},
    {52, u"setlayout", "the keyboard layout macro's dialog"},
    {53, u"stringoperations", "the text macros' dialogs"},
    {54, u"cond", "the condition macro's dialog"},
    {55, u"phrase", "the phrase macro's dialog"},
    {56, u"msgbox", "the message box macro's dialog"},
    {57, u"setvar", "the variable macro's dialog"},
    {58, u"setphrase", "the set-phrase and explode macros' dialogs"},
    {59, u"run", "the run macro's dialog"},
    {60, u"open", "the open macros' dialogs"},
    {61, u"openfolder", "the open-folder macro's dialog"},
    {62, u"url", "the web address macro's dialog"},
    {63, u"email", "the mail macro's dialog"},
    {64, u"key", "the simulated keys macro's dialog"},
    {65, u"form", "the form macros' dialogs"},
};

// Writes only the low byte of c, as two hex digits: a blank (0x20) gives "%20", "#" (0x23) gives
// "%23". Callers must pass characters below 0x100; the ones ManualFileAddress picks all are.
void EscapeInto(std::u16string& out, char16_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += u'%';
  out += char16_t(kHex[(c >> 4) & 15]);
  out += char16_t(kHex[c & 15]);
}

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const THelpTopic> HelpTopics() { return kTopics; }

std::u16string HelpKeywordOf(int context) {
  for (const THelpTopic& topic : kTopics)
    if (topic.context == context) return topic.keyword;
  return {};
}

// The comparison is exact, including case: "tray" gives 3, "Tray" gives 0. A row numbered 0 would
// look like a miss here and in HelpTopicFor, which is why contexts start above 0.
int HelpContextOf(std::u16string_view keyword) {
  for (const THelpTopic& topic : kTopics)
    if (keyword == topic.keyword) return topic.context;
  return 0;
}

std::u16string HelpTopicFor(std::u16string_view keyword) {
  return HelpContextOf(keyword) ? std::u16string(keyword) : std::u16string(kHelpContents);
}

// Only builds text; whether the file exists is for the caller to find out. "C:\Prog" and "409"
// give "C:\Prog\docs6\409\manual.htm".
std::u16string ManualPath(std::u16string_view programDir, std::u16string_view languageHex) {
  std::u16string path(programDir);
  // A folder that already ends in either kind of slash gets no second one; an empty folder gives a
  // relative path instead of one that starts at the drive's root.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + u"docs6\\" + std::u16string(languageHex) + u"\\manual.htm";
}

std::u16string ManualFileAddress(std::u16string_view manualPath, std::u16string_view keyword) {
  std::u16string address = u"file:///";
  for (char16_t c : manualPath) {
    // "%" has to be escaped as well: a folder really named "a%20b" becomes "a%2520b", while left
    // alone it would be read back as "a b".
    if (c == u'\\')
      address += u'/';
    else if (c == u' ' || c == u'#' || c == u'%' || c == u'"' || c == u'?' || c < 0x20)
      EscapeInto(address, c);
    else
      address += c;
  }
  // The "#" is added after the loop so that it stays a real anchor mark; any "#" in the path has
  // been escaped by then.
  return address + u'#' + HelpTopicFor(keyword);
}

std::u16string OnlineManualAddress(std::u16string_view languageHex, std::u16string_view keyword) {
  return std::u16string(kOnlineManualRoot) + std::u16string(languageHex) + u"/manual.htm#" + HelpTopicFor(keyword);
}

}  // namespace qym
