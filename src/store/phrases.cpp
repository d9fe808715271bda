/*
 * Holds the content of phrases and variables: plain text, RTF, HTML, a picture, an embedded
 * document and the pictures the HTML refers to. New content is checked for write access and stored
 * size, then swapped in by one method that also refreshes the plain flag, the views and the
 * modified mark. The Load methods fill the fields without those checks, and CompleteLoad must run
 * after them to supply a text left out and fetch bytes from the archive. HTML is kept with
 * numbered placeholders, while the picture files lie in the program's temporary folder until
 * saving copies them into the archive.
 */
#include "store/phrases.h"

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/block_pool.h"
#include "base/native_path.h"
#include "base/text_convert.h"
#include "services/process_folders.h"
#include "store/stored_limits.h"
#include "services/key_case.h"
#include "services/macro_scan.h"
#include "store/folders.h"
#include "store/item_text.h"
#include "store/main_file.h"
#include "store/phrase_archive_port.h"
#include "store/phrase_file.h"

namespace qym {

// Everything beyond the plain text, held behind a pointer so that a phrase without such content
// pays only for the pointer. Rich creates it on first use and DropEmptyRich releases it.
struct TQymPhrase::TRichContent {
  std::u16string rtf;
  std::u16string html;
  std::u16string imagePath;
  std::u16string imageFormat;
  std::u16string imageFile;
  std::u16string olePath;
  // The bytes are held in memory, unlike HTML pictures, which are kept as files. A path may be set
  // while the bytes are empty, namely after loading when the archive gave nothing.
  std::string imageBytes;
  std::string oleBytes;
  // Store names of the HTML pictures. The position is the number used in the placeholders, so
  // entries must not be removed or reordered while the HTML refers to them.
  std::vector<std::u16string> htmlImages;
  std::unique_ptr<IPicture> metafile;

  // Has to name every field. One left out here would be lost as soon as DropEmptyRich found the
  // others empty.
  bool Empty() const {
    return rtf.empty() && html.empty() && imagePath.empty() && imageFormat.empty() &&
           imageFile.empty() && olePath.empty() && imageBytes.empty() && oleBytes.empty() &&
           htmlImages.empty() && !metafile;
  }
};

namespace {

// The getters answer references, so a phrase without rich content needs lasting empty objects to
// refer to.
const std::u16string kEmptyText;
const std::string kEmptyBytes;
const std::vector<std::u16string> kNoImages;

// A stored placeholder is this tag, a decimal index and "]", for example "[QYM_IMAGE/0]".
constexpr char16_t kPlaceholderTag[] = u"[QYM_IMAGE/";
// Only sources with this prefix are imported; a picture with a web address stays as it is in the
// HTML.
constexpr char16_t kSourceTag[] = u"src=\"file:///";
constexpr char16_t kHtmlImageFolder[] = u"html_images\\";

// An empty file is a success with no bytes; false means the file could not be opened or reading
// failed. Exceptions, including those from converting the name, are turned into false as well.
bool ReadFileBytes(const std::u16string& name, std::string& bytes) {
  try {
    std::ifstream in(NativePath(name), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (...) {
    return false;
  }
}

bool WriteFileBytes(const std::u16string& name, const std::string& bytes) {
  try {
    std::ofstream out(NativePath(name), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
  } catch (...) {
    return false;
  }
}

// The part of a path behind its last "\", "/" or ":".
std::u16string_view BareFileName(std::u16string_view path) {
  // The colon covers names relative to a drive: "C:pic.png" gives "pic.png".
  const size_t cut = path.find_last_of(u"\\/:");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Shared by StoreExtension, which builds names, and IsValidStoreName, which checks them, so that a
// name made here also passes the check.
constexpr size_t kMaxExtension = 10;

// The extension of a picture file with its dot, when it is one a store
// name may carry; empty otherwise.
std::u16string StoreExtension(std::u16string_view bareName) {
  // Takes the last dot: "a.tar.gz" gives ".gz". An extension with any other character than ASCII
  // letters and digits, or longer than ten, is dropped whole rather than shortened.
  const size_t dot = bareName.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  const std::u16string_view ext = bareName.substr(dot + 1);
  if (ext.empty() || ext.size() > kMaxExtension) return {};
  for (char16_t c : ext)
    if (!IsAlnum(c)) return {};
  return std::u16string(bareName.substr(dot));
}

std::u16string HexName(uint32_t crc) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s(32, u'0');
  // Fills the last eight places from the right, lowest digit first, and leaves the 24 leading
  // zeros. 0x1A2B thus ends in "00001A2B".
  for (int i = 31; i >= 24; --i) {
    s[size_t(i)] = kDigits[crc & 0xF];
    crc >>= 4;
  }
  return s;
}

bool ParseIndex(std::u16string_view digits, size_t& index) {
  // Nine digits at most keep the result at 999999999 or below, so the sum cannot overflow even a
  // 32-bit size_t.
  if (digits.empty() || digits.size() > 9) return false;
  index = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    index = index * 10 + size_t(c - u'0');
  }
  return true;
}

}  // namespace

// -------------------------------------------------------------- base class

bool TCustomQymPhrase::SetPlainFlag(bool value) {
  if (!CanWrite(false)) return false;
  // An unchanged flag counts as success without marking the file modified. A variable answers true
  // as well but keeps its flag as it is.
  if (value == plainOutput_ || IsVariable()) return true;
  plainOutput_ = value;
  MarkModified();
  return true;
}

void TCustomQymPhrase::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  if (source->IsPhrase() || source->IsVariable())
    SetPlainFlag(static_cast<const TCustomQymPhrase*>(source)->PlainOutput());
  TQymData::Assign(source);
}

void TCustomQymPhrase::UpdateMenuItem() {
  UpdateMenuColumns();
  if (MenuItem()) MenuItem()->SetHint(GetPreview());
}

std::unique_ptr<IMenuEntry> TCustomQymPhrase::CreateStandaloneMenuItem() const {
  std::unique_ptr<IMenuEntry> entry = TQymData::CreateStandaloneMenuItem();
  if (entry) entry->SetHint(GetPreview());
  return entry;
}

// ------------------------------------------------------------------ phrase

TQymPhrase::TQymPhrase(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
                       const std::u16string& description, const TSharedText& owner)
    : TCustomQymPhrase(ikPhrase, mainFile, ownerFile, parent, description, owner) {}

// Defined here because the unique_ptr needs the complete TRichContent to destroy it, and that type
// is known only in this source file.
TQymPhrase::~TQymPhrase() = default;

namespace {

TSharedBlockPool& PhrasePool() {
  // Never destroyed: a phrase may be freed after static destruction began.
  static TSharedBlockPool* const pool = new TSharedBlockPool(sizeof(TQymPhrase));
  return *pool;
}

}  // namespace

void* TQymPhrase::operator new(size_t size) {
  // The pool hands out blocks of one fixed size, so an object of a larger derived class takes the
  // ordinary heap. The delete below makes the same test on the size, which returns each block to
  // where it came from; the two tests must stay alike.
  if (size != sizeof(TQymPhrase)) return ::operator new(size);
  return PhrasePool().Allocate();
}

void TQymPhrase::operator delete(void* memory, size_t size) noexcept {
  if (size != sizeof(TQymPhrase)) return ::operator delete(memory);
  PhrasePool().Free(memory);
}

TQymPhrase::TRichContent& TQymPhrase::Rich() {
  if (!rich_) rich_ = std::make_unique<TRichContent>();
  return *rich_;
}

// Ends the life of the object that Rich returned, so a reference obtained earlier must not be used
// after this call.
void TQymPhrase::DropEmptyRich() {
  if (rich_ && rich_->Empty()) rich_.reset();
}

const std::u16string& TQymPhrase::GetRtf() const { return rich_ ? rich_->rtf : kEmptyText; }
const std::u16string& TQymPhrase::Html() const { return rich_ ? rich_->html : kEmptyText; }
const std::u16string& TQymPhrase::ImagePath() const { return rich_ ? rich_->imagePath : kEmptyText; }
const std::u16string& TQymPhrase::ImageFormat() const {
  return rich_ ? rich_->imageFormat : kEmptyText;
}
const std::u16string& TQymPhrase::ImageFile() const { return rich_ ? rich_->imageFile : kEmptyText; }
const std::string& TQymPhrase::ImageBytes() const { return rich_ ? rich_->imageBytes : kEmptyBytes; }
const std::u16string& TQymPhrase::OlePath() const { return rich_ ? rich_->olePath : kEmptyText; }
const std::string& TQymPhrase::OleBytes() const { return rich_ ? rich_->oleBytes : kEmptyBytes; }
const std::vector<std::u16string>& TQymPhrase::HtmlImages() const {
  return rich_ ? rich_->htmlImages : kNoImages;
}
const IPicture* TQymPhrase::Metafile() const { return rich_ ? rich_->metafile.get() : nullptr; }

std::u16string TQymPhrase::GetText(bool withFolderAdds) const {
  return withFolderAdds ? TCustomQymFolder::WrapWithFolderAdds(this, text_) : text_;
}

// Path, format and bytes must all be present. A picture whose bytes could not be fetched counts as
// none, though its path is still kept and saved.
bool TQymPhrase::HasImage() const {
  return rich_ && !rich_->imagePath.empty() && !rich_->imageFormat.empty() &&
         !rich_->imageBytes.empty();
}

bool TQymPhrase::HasOleObject() const {
  return rich_ && !rich_->olePath.empty() && !rich_->oleBytes.empty();
}

TContentKind TQymPhrase::GetContentKind() const {
  if (HasOleObject()) return ckDocument;
  const std::u16string& rtf = GetRtf();
  // RTF that merely repeats the plain text counts as no formatting.
  const bool noRtf = rtf.empty() || rtf == text_;
  const bool picture = HasImage();
  if (noRtf && Html().empty() && !picture) return ckPlain;
  if (rtf.empty() && Html().empty() && picture) return ckPicture;
  if (Html().empty() && !noRtf) return ckRtf;
  if (!Html().empty()) return ckHtml;
  // Reached only by a phrase that has a picture, no HTML, and RTF that is not empty but equal to
  // the text.
  return ckPlain;
}

void TQymPhrase::UpdatePlainFlag() {
  const int limit = StoreValues().TakeClbFrom;
  const std::u16string& rtf = GetRtf();
  // The limit is inclusive: with 20, a text of 20 units can be plain and one of 21 cannot. A
  // negative limit or a limit of 1 switches the flag off for every phrase, and 0 leaves it to
  // empty texts.
  SetPlainOutputRaw((rtf.empty() || rtf == text_) && Html().empty() && !HasOleObject() &&
                    !HasImage() && (limit >= 0 && text_.size() <= size_t(limit)) && limit != 1);
}

std::u16string TQymPhrase::NewUniqueName() {
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<uint32_t> pick(0, 999999998);
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  const uint32_t ticks =
      uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
  // The random number and the running milliseconds are joined by "_", giving names of the form
  // "123456789_5000". The millisecond part is cut to 32 bits and starts over after about 49 days.
  return Widen(std::to_string(pick(engine))) + u"_" + Widen(std::to_string(ticks));
}

bool TQymPhrase::SameContentRequest(const std::u16string& text, const std::u16string& rtf,
                                    const std::u16string& html, bool pictureGiven,
                                    bool oleGiven) const {
  // Pictures and documents are not compared byte by byte. As soon as one is given, or the phrase
  // already holds one, the request counts as a change.
  return text == text_ && rtf == GetRtf() && html == Html() && ImageBytes().empty() &&
         !pictureGiven && !oleGiven && OleBytes().empty();
}

std::string TQymPhrase::TooLargeToStore(std::u16string_view text, std::u16string_view rtf, std::u16string_view html,
                                        const std::string* imageBytes, const std::string* oleBytes) {
  // The first value over its limit decides the message. A missing picture or document is measured
  // as zero bytes.
  for (std::string reason : {ValueTooLarge("text", text), ValueTooLarge("formatted text", rtf),
                             ValueTooLarge("HTML", html), EntryTooLarge("picture", imageBytes ? imageBytes->size() : 0),
                             EntryTooLarge("document", oleBytes ? oleBytes->size() : 0)})
    if (!reason.empty()) return reason;
  return {};
}

std::string TQymPhrase::ContentTooLarge(std::u16string_view text, std::u16string_view rtf, std::u16string_view html,
                                        const std::string* imageBytes, const std::string* oleBytes) const {
  if (std::string reason = TooLargeToStore(text, rtf, html, imageBytes, oleBytes); !reason.empty()) return reason;
  const TCustomQymFile* file = OwnerFile();
  // A phrase outside a file has no document to overflow, so only the limits of the single values
  // apply.
  if (!file) return {};
  // The file as it is, this phrase's content replaced by the new one.
  TStoredFootprint footprint;
  file->CountDocument(footprint);
  const uint64_t now = DecodedTextBytes((TextWritten() ? text_.size() : 0) + GetRtf().size() + Html().size());
  // Applies to the new content the rule that TextWritten applies to the present one: a text equal
  // to the description, with nothing else beside it, is not stored and so costs nothing.
  const bool textWritten = text != Description() || !rtf.empty() || !html.empty() || imageBytes || oleBytes;
  const uint64_t then = DecodedTextBytes((textWritten ? text.size() : 0) + rtf.size() + html.size());
  TStoredFootprint changed;
  // Removes the present content from the file's total and adds the new. With 1000 used, 200 now
  // and 500 then, the result is 1300. The minimum keeps the unsigned subtraction from wrapping
  // below zero.
  changed.Decoded.Take(footprint.Decoded.Used() - std::min(now, footprint.Decoded.Used()) + then);
  // Replacing content adds no nesting, so the depth is carried over.
  changed.Depth = footprint.Depth;
  return FootprintTooLarge(changed);
}

std::string TQymPhrase::NewContentTooLarge(const TCustomQymFile& file, std::u16string_view description,
                                           std::u16string_view text, std::u16string_view rtf,
                                           std::u16string_view html, const std::string* imageBytes) {
  if (std::string reason = TooLargeToStore(text, rtf, html, imageBytes, nullptr); !reason.empty()) return reason;
  TStoredFootprint footprint;
  file.CountDocument(footprint);
  // The phrase does not exist yet, so nothing is subtracted, and its description is counted along
  // with the content.
  footprint.Decoded.Take(DecodedTextBytes(description.size() + text.size() + rtf.size() + html.size()));
  return FootprintTooLarge(footprint);
}

// True means refused. The reason goes to the owning file's log, while the caller learns only that
// nothing was changed.
bool TQymPhrase::RefusedAsTooLarge(const std::string& reason) {
  if (reason.empty()) return false;
  if (TCustomQymFile* file = OwnerFile())
    file->Log(u"Content not taken: \"" + Description() + u"\" " + UTF8ToWideString(reason), flInfo);
  return true;
}

bool TQymPhrase::SetContentFromStreams(const std::u16string& text, const std::u16string& rtf,
                                       const std::u16string& html, const std::string* imageBytes,
                                       const std::string* oleBytes,
                                       const std::u16string& imageFormat,
                                       const std::u16string& imageFile) {
  // A request that changes nothing succeeds even without write access. After that come the right
  // to write and then the size, and the phrase is not touched until both have passed.
  if (SameContentRequest(text, rtf, html, imageBytes != nullptr, oleBytes != nullptr)) return true;
  if (!CanWrite(false)) return false;
  if (RefusedAsTooLarge(ContentTooLarge(text, rtf, html, imageBytes, oleBytes))) return false;
  ReplaceContent(text, rtf, html, imageBytes, oleBytes, false, imageFormat, imageFile);
  return true;
}

bool TQymPhrase::SetContent(const std::u16string& text, const std::u16string& rtf,
                            const std::u16string& html, const IPicture* picture,
                            const std::string* oleBytes, const std::u16string& imageFormat,
                            const std::u16string& imageFile) {
  if (SameContentRequest(text, rtf, html, picture != nullptr, oleBytes != nullptr)) return true;
  if (!CanWrite(false)) return false;
  std::string pictureBytes;
  // A picture without a format cannot be stored and is left out, though the rest of the content is
  // still replaced.
  const bool withPicture = picture && !imageFormat.empty();
  // The picture is turned into bytes first, so that the size check sees exactly what would be
  // stored.
  if (withPicture) picture->SaveToBytes(pictureBytes);
  if (RefusedAsTooLarge(ContentTooLarge(text, rtf, html, withPicture ? &pictureBytes : nullptr, oleBytes)))
    return false;
  ReplaceContent(text, rtf, html, withPicture ? &pictureBytes : nullptr, oleBytes, true,
                 imageFormat, imageFile);
  return true;
}

void TQymPhrase::ReplaceContent(const std::u16string& text, const std::u16string& rtf,
                                const std::u16string& html, const std::string* imageBytes,
                                const std::string* oleBytes, bool keepEmptyOle,
                                const std::u16string& imageFormat,
                                const std::u16string& imageFile) {
  // The arguments may be this phrase's own fields: copy them first.
  std::u16string newText = text;
  std::u16string newRtf = rtf;
  std::u16string newHtml = html;
  std::string newImage = imageBytes ? *imageBytes : std::string();
  std::string newOle = oleBytes ? *oleBytes : std::string();
  std::u16string newFormat = imageFormat;
  std::u16string newFile = imageFile;

  text_ = std::move(newText);
  TRichContent& rich = Rich();
  rich.rtf = std::move(newRtf);
  // Unchanged HTML must not be imported again: the import starts by clearing the list of pictures,
  // and the placeholders already in the HTML would lose the names they point to.
  if (newHtml != rich.html) {
    rich.html = std::move(newHtml);
    ImportHtmlImages(rich.html);
  }
  rich.metafile.reset();
  rich.imageBytes.clear();
  if (imageBytes && !newImage.empty() && !newFormat.empty()) {
    rich.imageBytes = std::move(newImage);
    // The name is built from the format before the next line moves the format away. New bytes get
    // a new name each time, so the entry of the former picture is not reused.
    rich.imagePath = NewUniqueName() + newFormat;
    rich.imageFormat = std::move(newFormat);
    rich.imageFile = std::move(newFile);
  } else {
    rich.imageFormat.clear();
    rich.imagePath.clear();
    rich.imageFile.clear();
  }
  rich.oleBytes.clear();
  // With keepEmptyOle a document given without bytes still receives a name; otherwise it is
  // treated as no document at all.
  if (oleBytes && (keepEmptyOle || !newOle.empty())) {
    rich.oleBytes = std::move(newOle);
    rich.olePath = NewUniqueName() + u".stg";
  } else {
    rich.olePath.clear();
  }
  // From here on `rich` may refer to a released object. The plain flag comes next because it
  // depends on the finished content, and the tree and menu are refreshed only after that.
  DropEmptyRich();
  UpdatePlainFlag();
  UpdateTreeNode();
  UpdateMenuItem();
  MarkModified();
}

// ------------------------------------------------------------ HTML pictures

bool TQymPhrase::IsValidStoreName(std::u16string_view name) {
  // Cuts at the first dot, so "1.tar.gz" fails on its second dot, while "00AB.png" passes. A name
  // that passes consists of hex digits, at most one dot, letters and digits; it holds no path
  // separator and can be appended to a folder.
  const size_t dot = name.find(u'.');
  const std::u16string_view hex = name.substr(0, dot);
  if (hex.empty() || hex.size() > 32) return false;
  for (char16_t c : hex)
    if (!IsHexDigit(c)) return false;
  if (dot == std::u16string_view::npos) return true;
  const std::u16string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > kMaxExtension) return false;
  for (char16_t c : ext)
    if (!IsAlnum(c)) return false;
  return true;
}

// Rewrites the HTML in place, giving each local picture source a placeholder and an entry in the
// list. FindTag counts positions from 1 and answers 0 when nothing is found, hence the shifts by
// one between it and the string's own indexes.
void TQymPhrase::ImportHtmlImages(std::u16string& html) {
  if (rich_) rich_->htmlImages.clear();
  const std::u16string_view tag = kSourceTag;
  size_t from = 1;
  for (;;) {
    const size_t pos = size_t(FindTag(html, tag, int(from), int(html.size())));
    if (pos == 0) break;
    const size_t start = pos - 1 + tag.size();
    const size_t end = html.find(u'"', start);
    if (end == std::u16string::npos) break;
    std::u16string path = html.substr(start, end - start);
    if (path.find(kPlaceholderTag) != std::u16string::npos) {
      // `end` is the index of the closing quote counted from 0; adding 2 gives the position after
      // it counted from 1.
      from = end + 2;
      continue;
    }
    if (StoreEnvironment().ExpandLongPath) path = StoreEnvironment().ExpandLongPath(path);
    const std::u16string placeholder = AddHtmlImage(path);
    if (placeholder.empty()) {
      // No temporary folder: the picture keeps its own source.
      from = end + 2;
      continue;
    }
    html.replace(start, end - start, placeholder);
    // Continues behind the closing quote of the new, usually shorter, source. With `start` at 18
    // and the 13 characters of "[QYM_IMAGE/0]" the quote is at index 31, and the search goes on at
    // position 33.
    from = start + placeholder.size() + 2;
  }
}

std::u16string TQymPhrase::AddHtmlImage(const std::u16string& fileName) {
  const std::u16string& temp = ProgramTempDir();
  if (temp.empty()) return {};
  std::vector<std::u16string>& images = Rich().htmlImages;
  const std::u16string_view bare = BareFileName(fileName);
  size_t index = images.size();
  for (size_t i = 0; i < images.size(); ++i) {
    // Finds a picture that is already referred to by its store name, as in HTML that GetHtml
    // produced, so a second mention shares the first one's index. A source with another file name
    // gets an entry for each mention.
    if (images[i] == bare) {
      index = i;
      break;
    }
  }
  if (index == images.size()) {
    std::string bytes;
    const bool read = ReadFileBytes(fileName, bytes);
    const uint32_t crc = uint32_t(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    // The name comes from the CRC-32 of the bytes, so the same picture with the same extension
    // gets the same file. A file that cannot be opened has no bytes and a checksum of 0, but still
    // takes an entry, which keeps the placeholder's index within the list.
    const std::u16string storeName = HexName(crc) + StoreExtension(bare);
    // The source may be this very file when the HTML came from GetHtml. It has been read
    // completely by now, so emptying it before writing loses nothing.
    if (read) WriteFileBytes(temp + storeName, bytes);
    images.push_back(storeName);
  }
  return kPlaceholderTag + Widen(std::to_string(index)) + u"]";
}

// The reverse of ImportHtmlImages, done on a copy so that the stored HTML keeps its placeholders.
// The folder and the store name are joined directly, so the temporary folder's path has to end
// with a separator.
std::u16string TQymPhrase::GetHtml() const {
  const std::u16string& html = Html();
  if (html.empty()) return {};
  const std::u16string& temp = ProgramTempDir();
  const std::vector<std::u16string>& images = HtmlImages();
  const std::u16string_view tag = kPlaceholderTag;
  std::u16string out = html;
  size_t from = 1;
  for (;;) {
    const size_t pos = size_t(FindTag(out, tag, int(from), int(out.size())));
    if (pos == 0) break;
    const size_t start = pos - 1;
    const size_t close = out.find(u']', start + tag.size());
    if (close == std::u16string::npos) break;
    size_t index = 0;
    std::u16string replacement;
    // A placeholder with a malformed number, an index beyond the list or an unacceptable name is
    // replaced by nothing.
    if (ParseIndex(std::u16string_view(out).substr(start + tag.size(), close - start - tag.size()),
                   index) &&
        index < images.size() && IsValidStoreName(images[index]))
      replacement = temp + images[index];
    out.replace(start, close + 1 - start, replacement);
    // Goes on right behind the inserted path, so inserted text is never searched for placeholders
    // itself.
    from = start + replacement.size() + 1;
  }
  return out;
}

// ------------------------------------------------------------- archive side

void TQymPhrase::ExtractImage() {
  // Without an owning file or an archive there is nothing to read. A failed read keeps the path
  // and format and leaves the bytes as they were, so one damaged entry does not stop the loading
  // of a file.
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  if (!archive || ImagePath().empty() || ImageFormat().empty()) return;
  try {
    std::string bytes;
    if (archive->ReadEntry(ImagePath(), bytes)) Rich().imageBytes = std::move(bytes);
  } catch (...) {
  }
}

void TQymPhrase::ExtractOleObject() {
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  if (!archive || OlePath().empty()) return;
  try {
    std::string bytes;
    if (archive->ReadEntry(OlePath(), bytes)) Rich().oleBytes = std::move(bytes);
  } catch (...) {
  }
}

void TQymPhrase::ExtractHtmlImages() {
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  const std::u16string& temp = ProgramTempDir();
  // These pictures are written to disk, where other programs can open them, so they are unpacked
  // only if the phrase may be read.
  if (!archive || temp.empty() || HtmlImages().empty() || !CanRead()) return;
  for (const std::u16string& name : HtmlImages()) {
    // Skips the empty entries that LoadHtmlImages puts in place of unacceptable names.
    if (!IsValidStoreName(name)) continue;
    try {
      std::string bytes;
      if (archive->ReadEntry(kHtmlImageFolder + name, bytes)) WriteFileBytes(temp + name, bytes);
    } catch (...) {
    }
  }
}

void TQymPhrase::StoreImage() {
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  if (!archive || !HasImage()) return;
  try {
    // Runs during saving, called by WriteXML just before the path is written. An exception from
    // the archive ends here and does not interrupt the document.
    archive->AddEntry(ImagePath(), ImageBytes());
  } catch (...) {
  }
}

void TQymPhrase::StoreOleObject() {
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  if (!archive || !HasOleObject()) return;
  try {
    archive->AddEntry(OlePath(), OleBytes());
  } catch (...) {
  }
}

void TQymPhrase::StoreHtmlImages() {
  IPhraseArchive* archive = OwnerFile() ? OwnerFile()->Archive() : nullptr;
  const std::u16string& temp = ProgramTempDir();
  if (!archive || temp.empty()) return;
  for (const std::u16string& name : HtmlImages()) {
    if (!IsValidStoreName(name)) continue;
    try {
      std::string bytes;
      // The bytes come from the temporary folder, not from memory, so the files have to be there
      // still at the time of saving. A missing or empty one adds no entry.
      if (ReadFileBytes(temp + name, bytes) && !bytes.empty())
        archive->AddEntry(kHtmlImageFolder + name, bytes);
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------- reader stores

void TQymPhrase::LoadText(std::u16string value) {
  text_ = std::move(value);
  // Tells an empty text that was stored apart from one that was left out. Only in the second case
  // does CompleteLoad take the description.
  textSeen_ = true;
  UpdatePlainFlag();
}

void TQymPhrase::LoadRtf(std::u16string value) {
  // An empty value must not create the rich part just to drop it again; if that part exists, the
  // value is still stored so that it can clear the field.
  if (value.empty() && !rich_) return UpdatePlainFlag();
  Rich().rtf = std::move(value);
  DropEmptyRich();
  UpdatePlainFlag();
}

void TQymPhrase::LoadHtml(std::u16string value) {
  if (value.empty() && !rich_) return UpdatePlainFlag();
  // Stored as read, without ImportHtmlImages: the HTML already holds placeholders, and their names
  // arrive separately through LoadHtmlImages.
  Rich().html = std::move(value);
  DropEmptyRich();
  UpdatePlainFlag();
}

void TQymPhrase::LoadImageInfo(const std::u16string& path, const std::u16string& format,
                               const std::u16string& file) {
  TRichContent& rich = Rich();
  rich.imagePath = path;
  rich.imageFormat = format;
  rich.imageFile = file;
  DropEmptyRich();
}

void TQymPhrase::LoadOlePath(const std::u16string& path) {
  Rich().olePath = path;
  DropEmptyRich();
}

void TQymPhrase::LoadHtmlImages(const std::u16string& joined) {
  std::vector<std::u16string>& images = Rich().htmlImages;
  images.clear();
  // A name that fails the check becomes an empty entry instead of being dropped. In a list of
  // three with a bad second name, placeholder 2 still finds the third picture.
  for (std::u16string_view name : itemtext::Split(joined, u'|'))
    images.emplace_back(IsValidStoreName(name) ? name : std::u16string_view());
  DropEmptyRich();
}

void TQymPhrase::LoadPictureBytes(const std::string& bytes, const std::u16string& format) {
  TRichContent& rich = Rich();
  rich.imageBytes = bytes;
  rich.imageFormat = format;
  // The bytes come directly from the caller, so the picture gets a fresh name under which
  // StoreImage can add it to an archive later.
  rich.imagePath = NewUniqueName() + format;
  UpdatePlainFlag();
}

void TQymPhrase::FreeMetafile() {
  if (rich_) {
    rich_->metafile.reset();
    DropEmptyRich();
  }
  UpdatePlainFlag();
}

void TQymPhrase::CompleteLoad() {
  // A file leaves the plain text out when it equals the description; that
  // holds for formatted phrases, pictures and documents too (files written
  // by older versions left it out for them as well).
  if (!textSeen_ && text_.empty()) {
    text_ = Description();
    UpdatePlainFlag();
  }
  // Pictures, documents and HTML pictures are rich content.
  if (rich_) {
    // The three calls need the paths and names from the Load methods, so they come only now that
    // all fields have been read.
    ExtractImage();
    ExtractOleObject();
    ExtractHtmlImages();
  }
  if (MenuItem()) UpdateMenuItem();
}

// ------------------------------------------------------------------- views

std::u16string TQymPhrase::GetPreview() const {
  if (text_.empty() || text_ == Description()) return {};
  const std::u16string first = text_.substr(0, 128);
  // A start of 64 units without a space or line break is cut there, while other texts may show up
  // to 128 units. A text of 100 units with a space near its start is therefore shown whole,
  // without dots.
  if (first.size() > 64 && first.substr(0, 64).find_first_of(u" \r\n") == std::u16string::npos)
    return first.substr(0, 64) + u"...";
  if (text_.size() > 128) return first + u"...";
  return first;
}

std::u16string TQymPhrase::DefaultDescription() const {
  if (text_.empty()) return StoreText(txtNewPhrase);
  return CleanControlChars(std::u16string_view(text_).substr(0, 64));
}

void TQymPhrase::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  if (source->IsPhrase()) {
    const auto* s = static_cast<const TQymPhrase*>(source);
    // Takes GetHtml, not the raw HTML, because the placeholders number the source's own list; as
    // real paths the pictures are imported into this phrase's list. The byte pointers are never
    // null here, so the shortcut for equal content does not apply, and empty bytes are treated as
    // none further on.
    SetContentFromStreams(s->text_, s->GetRtf(), s->GetHtml(), &s->ImageBytes(), &s->OleBytes(),
                          s->ImageFormat(), s->ImageFile());
  }
  // Comes after the content, since replacing that computes the plain flag anew. The base call then
  // sets the flag to the source's value, which the other order would overwrite.
  TCustomQymPhrase::Assign(source);
}

// ---------------------------------------------------------------- variable

TQymVariable::TQymVariable(TQymMainFile* mainFile, TCustomQymFile* ownerFile,
                           TCustomQymFolder* parent, const std::u16string& description,
                           const TSharedText& owner)
    : TCustomQymPhrase(ikVariable, mainFile, ownerFile, parent, description, owner) {}

bool TQymVariable::SetValue(int32_t value) {
  if (!CanWrite(false)) return false;
  if (value == value_) return true;
  value_ = value;
  // The menu hint shows the value through GetPreview, so it has to follow a change. SetIncrement
  // needs no such step, as the increment is not shown there.
  UpdateMenuItem();
  MarkModified();
  return true;
}

bool TQymVariable::SetIncrement(int32_t value) {
  if (!CanWrite(false)) return false;
  if (value == increment_) return true;
  increment_ = value;
  MarkModified();
  return true;
}

void TQymVariable::Advance() {
  if (increment_ == 0) return;
  // The sum is made in unsigned arithmetic because overflow of signed integers is undefined. It
  // wraps instead: 2147483647 with an increment of 1 becomes -2147483648.
  value_ = int32_t(uint32_t(value_) + uint32_t(increment_));
  if (MainFile())
    if (IMainFileEvents* events = MainFile()->Events()) events->OnItemChanged(*this);
  MarkModified();
}

std::u16string TQymVariable::GetPreview() const { return Widen(std::to_string(value_)); }

std::u16string TQymVariable::DefaultDescription() const { return StoreText(txtNewVariable); }

void TQymVariable::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  if (source->IsVariable()) {
    const auto* s = static_cast<const TQymVariable*>(source);
    // Each setter checks write access and marks the file only if its number really changes, so
    // assigning an equal variable leaves these two untouched.
    SetValue(s->value_);
    SetIncrement(s->increment_);
  }
  TCustomQymPhrase::Assign(source);
}

}  // namespace qym
