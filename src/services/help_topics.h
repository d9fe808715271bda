// The help: the topics of the manual and where the manual is. A Help
// button, F1 or a help command names a topic by its keyword (a tree's
// nodes by a context number); the topic is the anchor "#" + keyword of the
// manual "docs6\<language>\manual.htm" in the program's folder, the
// language being the interface language's id in hexadecimal ("409" for
// English). Without that file the online manual of the same language opens
// at the same anchor (`kOnlineManualRoot`). Every keyword the program asks
// for is a row of the table below, and the manual has an anchor for every
// row (the manual's test reads both).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qym {

struct THelpTopic {
  int context;              // the number a tree's node answers (unique, above 0)
  const char16_t* keyword;  // the manual's anchor
  const char* about;        // what the topic is, for the developer
};

// Every topic the program asks for.
std::span<const THelpTopic> HelpTopics();
// The topic of a context number; empty for one the table does not hold.
std::u16string HelpKeywordOf(int context);
// The context number of a keyword; 0 for one the table does not hold.
int HelpContextOf(std::u16string_view keyword);

// The topics named in code.
inline constexpr char16_t kHelpContents[] = u"contents";  // the manual's first page
inline constexpr char16_t kHelpEditor[] = u"edit";        // the editor, its Help button and menu
inline constexpr char16_t kHelpOptions[] = u"options";
inline constexpr char16_t kHelpStatistics[] = u"statistics";
inline constexpr char16_t kHelpServer[] = u"server";
inline constexpr char16_t kHelpFindReplace[] = u"findreplace";
inline constexpr char16_t kHelpApplications[] = u"applications";
inline constexpr char16_t kHelpPermissions[] = u"permissions";
inline constexpr char16_t kHelpTextAddition[] = u"textaddition";
inline constexpr char16_t kHelpDialogs[] = u"dialogs";
inline constexpr char16_t kHelpPhrases[] = u"phrases";
inline constexpr char16_t kHelpFolders[] = u"folders";
inline constexpr char16_t kHelpPhraseFiles[] = u"phrasefiles";
inline constexpr char16_t kHelpClipboardHistory[] = u"clipboardhistory";
inline constexpr char16_t kHelpAutoLearn[] = u"autolearn";
inline constexpr char16_t kHelpAutomaticLists[] = u"automaticlists";

// The online manual, opened when the manual is not installed beside the
// program: this root + language + "/manual.htm#" + topic.
inline constexpr char16_t kOnlineManualRoot[] = u"https://quillorymatic.example/manual/";

// The manual of a language below the program's folder (which ends in "\").
std::u16string ManualPath(std::u16string_view programDir, std::u16string_view languageHex);
// The manual file's address at a topic: "file:///" + the path with "/" for
// "\" and the characters that would end or break the address (blank, "#",
// "%", quotes) escaped, "#" + the topic. An empty or unknown keyword is the
// first page.
std::u16string ManualFileAddress(std::u16string_view manualPath, std::u16string_view keyword);
// The online manual's address at a topic.
std::u16string OnlineManualAddress(std::u16string_view languageHex, std::u16string_view keyword);
// The topic a keyword opens: itself when the table holds it, else the
// first page.
std::u16string HelpTopicFor(std::u16string_view keyword);

}  // namespace qym
