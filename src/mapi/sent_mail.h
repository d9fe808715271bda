// Learning from sent mail: the text of the mails the user sent, read from
// the sent-items folder of the mail client ("Outlook") and cleaned down to
// the user's own words, for the learn dialog to cut into sentences.
//
// The mail client is reached through a narrow interface of our own
// (`ISentMailClient`: installed or not, and the sent-items folder as a
// numbered list of items with their creation time and body); its Win32
// binding drives the client's automation (`win32/sent_mail_win32`), the
// tests give a fake folder or a stand-in client.
//
// A mail's text is someone else's: a body is cut to `kMaxBodyChars`
// characters before anything reads it, the whole collected text stops at
// `kMaxSentMailChars`, and an HTML body is read by a scanner that never
// looks back and takes every malformed piece as text or drops it. What the
// user did not write is left out: quoted replies (lines after "-----Original
// Message-----", a line of underscores, "On ... wrote:", quoted lines with
// ">" and blockquotes of HTML), the signature after "-- ", and lines that
// are headers, links or single words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace qym::mapi {

enum class TBodyFormat { Plain, Html };

struct TSentItem {
  // When the mail was made; 0 when the client did not say.
  TDateTime CreationTime = 0;
  TBodyFormat Format = TBodyFormat::Plain;
  std::u16string Body;
};

// The sent-items folder, open: closing it (its destruction) quits a client
// that opening it started.
class ISentItemsFolder {
 public:
  virtual ~ISentItemsFolder() = default;
  virtual int32_t Count() = 0;
  // Item `index`, from 1 to `Count`, its body at most `maxBody` characters.
  // Raises `Error` when the client fails.
  virtual TSentItem Item(int32_t index, size_t maxBody) = 0;
};

class ISentMailClient {
 public:
  virtual ~ISentMailClient() = default;
  // A mail client is installed (its automation server has a version).
  virtual bool Installed() = 0;
  // The sent-items folder of the default profile: a running client's, else
  // one started for it. Raises `Error` when the client cannot be reached.
  virtual std::unique_ptr<ISentItemsFolder> OpenSentItems() = 0;
};

inline constexpr size_t kMaxBodyChars = 256 * 1024;
inline constexpr size_t kMaxSentMailChars = 8 * 1024 * 1024;
// More items than this are read only when the user agrees.
inline constexpr int32_t kManySentItems = 2000;
inline constexpr int kDefaultMailAgeDays = 365;

// The words of a body: an HTML body read as text first, then its lines up
// to a quoted reply or the signature, each line that is not noise after a
// CR LF, and a CR LF at the end.
std::u16string CleanMailBody(std::u16string_view body, TBodyFormat format);
// The text of an HTML body: tags gone, blocks and line breaks as lines,
// entities decoded, runs of white space as one blank; scripts, styles,
// the head, comments and blockquotes (quoted replies) left out, a
// horizontal rule as a line of underscores.
std::u16string HtmlBodyText(std::u16string_view html);

struct TSentMailRun {
  int MaxAgeDays = kDefaultMailAgeDays;
  TDateTime Now = 0;
  size_t MaxBody = kMaxBodyChars;
  size_t MaxText = kMaxSentMailChars;
  // Asked when the folder holds more than `kManySentItems`; false ends.
  std::function<bool(int32_t count)> ConfirmMany;
  // The share read (0 to 100) before each item; false cancels.
  std::function<bool(int percent)> Progress;
};

struct TSentMailText {
  std::u16string Text;
  // Cancelled, or the many items refused: nothing is to be learned.
  bool Cancelled = false;
  int32_t ItemsRead = 0;
  // The text reached `MaxText`: the items after were not read.
  bool Truncated = false;
};

// The cleaned bodies of the items not older than the maximum age (in whole
// days before `Now`), in the folder's order.
TSentMailText ReadSentMail(ISentItemsFolder& folder, const TSentMailRun& run);

}  // namespace qym::mapi
