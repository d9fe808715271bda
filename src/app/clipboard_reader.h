// Reading what the user copied: the clipboard's text, its formatted forms
// (RTF and the fragment of "HTML Format") and, when asked, its picture, as
// the clipboard history and a new phrase from the selection take them.
//
// The CF_HTML data is UTF-8 by its definition and is decoded as such; the
// fragment is the part between the "<!--StartFragment-->" and
// "<!--EndFragment-->" marks (word-processor HTML keeps its document head,
// which holds the styles). Data without the marks falls back on the byte
// offsets of the description header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_port.h"

namespace qym {

struct TClipboardContent {
  std::u16string Text;
  std::u16string Rtf;
  std::u16string Html;
  // A picture's file bytes and their extension (".wmf" for an enhanced
  // metafile, ".bmp" for a bitmap).
  std::string Picture;
  std::u16string PictureExt;

  // The program that copied it asked for it never to be recorded (a
  // password manager's copy): nothing of it was read.
  bool Private = false;

  bool Empty() const { return Text.empty() && Rtf.empty() && Html.empty() && Picture.empty(); }
};

struct TClipboardReadOptions {
  bool WantPicture = false;
  bool WantRich = true;
  // "SaveMeta": the enhanced metafile of formatted text is kept, and
  // preferred to the bitmap.
  bool SaveMeta = false;
  // The registered numbers of "Rich Text Format" and "HTML Format".
  uint32_t RtfFormat = 0;
  uint32_t HtmlFormat = 0;
  // The system's code page, in which CF_TEXT and RTF are 8-bit text.
  unsigned CodePage = 1252;
  // The registered numbers of the marks of content that must not be
  // recorded: "ExcludeClipboardContentFromMonitorProcessing" and
  // "Clipboard Viewer Ignore" by their presence, "CanIncludeInClipboardHistory"
  // by a 32-bit 0.
  std::vector<uint32_t> PrivateFormats;
  uint32_t HistoryFormat = 0;
};

// `ReadClipboard`: opens the clipboard (closed again on every path) and
// reads it; content marked private is not read (`Private`). False when the clipboard could not be opened. A failure while
// reading leaves what was read so far and puts its message into `error`.
bool ReadClipboard(IClipboard& clipboard, const TClipboardReadOptions& options, TClipboardContent& content,
                   std::string& error);

// `ReadHtmlFragment`: the fragment of CF_HTML data, as UTF-16.
std::u16string ReadHtmlFragment(std::string_view data);

// A device-independent bitmap as the bytes of a ".bmp" file.
std::string BitmapFileBytes(std::string_view dib);

}  // namespace qym
