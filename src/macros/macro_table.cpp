#include "macros/macro_table.h"

#include <unordered_map>

#include "macros/key_names.h"
#include "macros/macro_syntax.h"
#include "base/wide_case.h"

namespace qym::macros {

namespace {

constexpr bool yes = true, no = false;

// clang-format off
const MacroDataRec kTable[kMacroCount] = {
  {1120, 1121, u"{#input [-head description][-def default value][-single]}", u"input", mkValue, "MacroInput", yes, yes},
  {1170, 1170, u"{#cursor}", u"cursor", mkCursor, nullptr, yes, no},
  {1122, 1123, u"{#asc [ascii code]}", u"asc", mkValue, "MacroAsc", yes, no},
  {1118, 1119, u"{#rnd [range]}", u"rnd", mkValue, "MacroRnd", yes, no},
  {1184, 1184, u"{#calc [expression]}", u"calc", mkValue, "MacroCalc", yes, no},
  {1148, 1149, u"{#adldap [variable name]}", u"adldap", mkValue, "MacroAdLdap", yes, yes},
  {1112, 1113, u"{#mail [-to email] [-cc email] [-bcc email] [-subject subject] [-body emailtext]}", u"mail", mkAction, "MacroMail", yes, no},
  {1134, 1135, u"{#clipboard [-copy/-paste]}", u"clipboard", mkValue, "MacroClipboard", yes, no},
  {1142, 1143, u"{#insertclipboard}", u"insertclipboard", mkValue, "MacroInsertClipboard", yes, yes},
  {1144, 1145, u"{#setclipboard text}", u"setclipboard", mkAction, "MacroSetClipboard", yes, no},
  {1128, 1129, u"{#insert [phrase autotext]}", u"insert", mkInsert, nullptr, yes, no},
  {1100, 1101, u"{#datetime [-f format]/[-d]/[-w] [-s shift]}", u"datetime", mkValue, "MacroDateTime", yes, no},
  {1102, 1103, u"{#date}", u"date", mkValue, "MacroDate", no, no},
  {1104, 1105, u"{#time}", u"time", mkValue, "MacroTime", no, no},
  {1180, 1180, u"{#calendar [-def default value]}", u"calendar", mkValue, "MacroCalendar", yes, yes},
  {1181, 1181, u"{#msgbox [-head text -msg text, button phrase]}", u"msgbox", mkInsert, nullptr, yes, no},
  {1182, 1182, u"{#setvar [-value new value -inc new increment -var autotext]}", u"setvar", mkInsert, nullptr, yes, no},
  {1183, 1183, u"{#setphrase [-folder autotext -description description -content content -autotext autotext]}", u"setphrase", mkInsert, nullptr, yes, no},
  {1108, 1109, u"{#run [path] [parameters] [working directory]}", u"run", mkAction, "MacroRun", yes, no},
  {1114, 1115, u"{#open [path]}", u"open", mkAction, "MacroOpen", yes, no},
  {1146, 1147, u"{#openfolder [path]}", u"openfolder", mkAction, "MacroOpenFolder", yes, no},
  {1110, 1111, u"{#url [hyperlink]}", u"url", mkAction, "MacroUrl", yes, no},
  {1106, 1107, u"{#env [variable name]}", u"env", mkValue, "MacroEnv", yes, yes},
  {1116, 1117, u"{#focus [window name]}", u"focus", mkAction, "MacroFocus", yes, no},
  {1124, 1125, u"{#sleep [ms]}", u"sleep", mkAction, "MacroSleep", yes, no},
  {1130, 1131, u"{#loop [body][-count]}", u"loop", mkLoop, "MacroLoop", yes, no},
  {1138, 1139, u"{#pasteoptions [-pastespeed x -method kbk/cb]}", u"pasteoptions", mkPasteOptions, nullptr, yes, no},
  {1136, 1137, u"{#textfile [filename]}", u"textfile", mkValue, "MacroTextFile", yes, yes},
  {1140, 1141, u"{#imgfile [filename]}", u"imgfile", mkImage, nullptr, yes, no},
  {1185, 1185, u"{#length [text]}", u"length", mkValue, "MacroLength", yes, no},
  {1186, 1186, u"{#substr [text -from -count]}", u"substr", mkValue, "MacroSubstr", yes, no},
  {1187, 1187, u"{#trim [text]}", u"trim", mkValue, "MacroTrim", yes, no},
  {1188, 1188, u"{#trimleft [text]}", u"trimleft", mkValue, "MacroTrimLeft", yes, no},
  {1189, 1189, u"{#trimright [text]}", u"trimright", mkValue, "MacroTrimRight", yes, no},
  {1190, 1190, u"{#replace [text -oldtext -newtext]}", u"replace", mkValue, "MacroReplace", yes, no},
  {1191, 1191, u"{#pos [text -substr]}", u"pos", mkValue, "MacroPos", yes, no},
  {1192, 1192, u"{#lowercase [text]}", u"lowercase", mkValue, "MacroLowerCase", yes, no},
  {1193, 1193, u"{#uppercase [text]}", u"uppercase", mkValue, "MacroUpperCase", yes, no},
  {1195, 1195, u"{#lowercasefirst [text]}", u"lowercasefirst", mkValue, "MacroLowerCaseFirst", yes, no},
  {1196, 1196, u"{#uppercasefirst [text]}", u"uppercasefirst", mkValue, "MacroUpperCaseFirst", yes, no},
  {1132, 1133, u"{#[simkey] [-chars text][-count]}", u"", mkKey, nullptr, yes, no},
  {1601, 1601, u"{#form [-text][-width]}", u"form", mkForm, nullptr, yes, no},
  {1602, 1602, u"{#formtext [-text]}", u"formtext", mkForm, nullptr, yes, no},
  {1603, 1603, u"{#formseparator}", u"formseparator", mkForm, nullptr, yes, no},
  {1604, 1604, u"{#formeditbox [-text][-def][-single]}", u"formeditbox", mkForm, nullptr, yes, no},
  {1605, 1605, u"{#formcheckbox [-text][-vals][-def]}", u"formcheckbox", mkForm, nullptr, yes, no},
  {1606, 1606, u"{#formradiogroup [-text][-items][-vals][-def]}", u"formradiogroup", mkForm, nullptr, no, no},
  {1607, 1607, u"{#formcombobox [-text][-items][-def]}", u"formcombobox", mkForm, nullptr, yes, no},
  {1172, 1172, u"{#setlayout [language identifier]}", u"setlayout", mkAction, "MacroSetLayout", yes, no},
  {1173, 1173, u"{#getlayout}", u"getlayout", mkValue, "MacroGetLayout", yes, no},
  {1173, 1173, u"{#convertlayout [text][layout]}", u"convertlayout", mkAction, "MacroConvertLayout", no, no},
  {1174, 1174, u"{#cond [-if][text][==][text][-then][text][-else][text]}", u"cond", mkValue, "MacroCond", yes, no},
  {1175, 1175, u"{#explode [text][-delim][text][-folder][text]}", u"explode", mkInsert, nullptr, no, no},
};
// clang-format on

}  // namespace

const MacroDataRec& MacroTable(int index) { return kTable[index]; }

std::optional<int> FindMacroRow(std::u16string_view keyword) {
  // Every token of an output asks: one look-up, not a walk of the table.
  static const std::unordered_map<std::u16string, int> rows = [] {
    std::unordered_map<std::u16string, int> map;
    for (int i = 0; i < kMacroCount; ++i)
      map.emplace(kTable[i].Keyword, i);
    return map;
  }();
  const std::u16string lower = WideLowerCase(keyword);
  if (const auto hit = rows.find(lower); hit != rows.end()) return hit->second;
  if (LookupKeyName(keyword)) return mrSimKey;
  if (lower == u"email") return mrMail;
  if (lower == u"phrase" || lower == u"var") return mrInsert;
  return std::nullopt;
}

TMacroKind GetKeywordKind(std::u16string_view keyword) {
  const auto row = FindMacroRow(keyword);
  return row ? kTable[*row].Kind : mkNone;
}

TMacroKind GetMacroKind(std::u16string_view token) {
  const size_t blank = token.find(u' ');
  return GetKeywordKind(blank == npos ? token : token.substr(0, blank));
}

int32_t ShellErrorToMacroError(int shellCode) {
  switch (shellCode) {
    case 2: return meFileNotFound;
    case 3: return mePathNotFound;
    case 11: return meBadFormat;
    case 5: return meAccessDenied;
    case 27:
    case 31: return meNoAssociation;
    default: return meShellFailed;
  }
}

}  // namespace qym::macros
