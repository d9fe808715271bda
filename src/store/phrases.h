// Phrases and variables. A phrase is what the program inserts: plain text,
// formatted text (RTF, or HTML whose pictures travel with it), a single
// picture, or an embedded document. A variable is a named number that
// macros read and advance.
//
// Pictures and embedded documents are kept as their file bytes and stored
// as archive entries of their own beside the XML. HTML pictures are held in
// the program's temporary folder under a store name made of the file's
// CRC-32 and extension; inside the HTML each picture source is a
// placeholder "[QYM_IMAGE/n]" for entry n of `HtmlImages`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/picture_port.h"
#include "store/trigger_items.h"

namespace qym {

enum TContentKind : uint8_t {
  ckPlain = 0,
  ckRtf = 1,
  ckPicture = 2,
  ckHtml = 3,
  ckDocument = 4,
};

class TCustomQymPhrase : public TQymData {
 public:
  // The phrase is plain text short enough to be typed rather than pasted.
  bool PlainOutput() const { return plainOutput_; }
  bool SetPlainFlag(bool value);
  void Assign(const TCustomQymData* source) override;
  // The hint of the item's menu entries.
  virtual std::u16string GetPreview() const = 0;

  void UpdateMenuItem() override;
  std::unique_ptr<IMenuEntry> CreateStandaloneMenuItem() const override;

 protected:
  using TQymData::TQymData;
  void SetPlainOutputRaw(bool value) { plainOutput_ = value; }

 private:
  bool plainOutput_ = true;
};

class TQymPhrase : public TCustomQymPhrase {
 public:
  TQymPhrase(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
             const std::u16string& description, const TSharedText& owner);
  ~TQymPhrase() override;

  // Phrases, the most numerous items by far (a load makes one after
  // another), live in a pool of their own.
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size) noexcept;

  // ---------------------------------------------------------- content
  const std::u16string& Text() const { return text_; }
  // The text, wrapped by the folders' adds when asked.
  std::u16string GetText(bool withFolderAdds) const;
  const std::u16string& GetRtf() const;
  // The HTML with its placeholders expanded to the pictures' files.
  std::u16string GetHtml() const;
  // The stored HTML, placeholders included.
  const std::u16string& Html() const;
  TContentKind GetContentKind() const;
  bool HasImage() const;
  bool HasOleObject() const;
  const std::u16string& ImagePath() const;
  const std::u16string& ImageFormat() const;
  const std::u16string& ImageFile() const;
  const std::string& ImageBytes() const;
  const std::u16string& OlePath() const;
  const std::string& OleBytes() const;
  const std::vector<std::u16string>& HtmlImages() const;
  const IPicture* Metafile() const;
  uint8_t ViewMode() const { return viewMode_; }
  bool Compressed() const { return compressed_; }
  bool TextSeen() const { return textSeen_; }

  // Why a content could not be kept in a phrase file (a value or an entry
  // larger than a phrase file is loaded with, stored_limits.h); empty when
  // it can.
  static std::string TooLargeToStore(std::u16string_view text, std::u16string_view rtf, std::u16string_view html,
                                     const std::string* imageBytes, const std::string* oleBytes);
  // The same, and why the phrase's file could not be loaded again with
  // this content in place of the phrase's (its values together beyond
  // what one file holds, stored_limits.h); empty when it can.
  std::string ContentTooLarge(std::u16string_view text, std::u16string_view rtf, std::u16string_view html,
                              const std::string* imageBytes, const std::string* oleBytes) const;
  // The same for a new phrase of `file` with this description and content,
  // asked before it is made, so that nothing is made of what is refused.
  static std::string NewContentTooLarge(const TCustomQymFile& file, std::u16string_view description,
                                        std::u16string_view text, std::u16string_view rtf, std::u16string_view html,
                                        const std::string* imageBytes);
  // Replaces the content (a picture and a document by their bytes; none
  // for not given). Nothing when all is the same; refused without the write
  // check, and refused (logged) when the phrase file could not be loaded
  // with it (ContentTooLarge). New pictures and documents get new store
  // names.
  bool SetContentFromStreams(const std::u16string& text, const std::u16string& rtf,
                             const std::u16string& html, const std::string* imageBytes,
                             const std::string* oleBytes, const std::u16string& imageFormat,
                             const std::u16string& imageFile);
  // The same with a picture object, saved by its own writer.
  bool SetContent(const std::u16string& text, const std::u16string& rtf,
                  const std::u16string& html, const IPicture* picture,
                  const std::string* oleBytes, const std::u16string& imageFormat,
                  const std::u16string& imageFile);
  // The editor's view of the phrase; no write check, not a modification.
  void SetViewMode(uint8_t value) { viewMode_ = value; }
  void UpdatePlainFlag();

  // ----------------------------------------------------- HTML pictures
  // Turns every picture source of `html` into a placeholder, copying the
  // pictures into the temporary folder.
  void ImportHtmlImages(std::u16string& html);
  // The placeholder of a picture file; empty when there is no temporary
  // folder.
  std::u16string AddHtmlImage(const std::u16string& fileName);
  // A store name a phrase file may name: hexadecimal digits, a dot and a
  // short extension of letters and digits. Nothing else is ever written to
  // or read from the temporary folder.
  static bool IsValidStoreName(std::u16string_view name);

  // ------------------------------------------------------ archive side
  // While the owner file has an archive open; errors are ignored.
  void ExtractImage();
  // The embedded document comes back with the phrase, so that the next save
  // writes it again.
  void ExtractOleObject();
  void ExtractHtmlImages();
  void StoreImage();
  void StoreOleObject();
  void StoreHtmlImages();

  // --------------------------------------------- reader stores
  void LoadText(std::u16string value);
  void LoadRtf(std::u16string value);
  void LoadHtml(std::u16string value);
  void LoadImageInfo(const std::u16string& path, const std::u16string& format,
                     const std::u16string& file);
  void LoadOlePath(const std::u16string& path);
  // The stored picture names joined by "|"; a name that is no valid store
  // name is kept as an empty entry, so the placeholders keep their numbers.
  void LoadHtmlImages(const std::u16string& joined);
  void LoadPictureBytes(const std::string& bytes, const std::u16string& format);
  void FreeMetafile();
  void SetCompressed(bool value) { compressed_ = value; }
  // Completes a phrase read without a "text" element: its text becomes the
  // description when it has no other content.
  void CompleteLoad();

  std::u16string GetPreview() const override;
  void Assign(const TCustomQymData* source) override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  void WriteXML(std::string& xml, bool withPermissions) override;
  void CountStored(TStoredFootprint& footprint, int depth) const override;
  // Whether the plain text has an element of its own: it is left out only
  // where it equals the description of a phrase without RTF, HTML, picture
  // or document (older versions take the description back only for such
  // phrases).
  bool TextWritten() const {
    return text_ != Description() || !GetRtf().empty() || !Html().empty() || HasImage() || HasOleObject();
  }
  void SaveToStream(std::string& xml, bool skipReadOnly) override;

  // "random_tick": a random number below 999999999 and the tick count.
  static std::u16string NewUniqueName();

 protected:
  std::u16string DefaultDescription() const override;

 private:
  struct TRichContent;
  // The phrase's own elements of the document (ReadXMLTag passes the rest
  // to the base classes).
  void ReadContentTag(const TXmlValue& value, TPhraseDocumentReader& reader);
  TRichContent& Rich();
  bool HasRich() const { return rich_ != nullptr; }
  bool SameContentRequest(const std::u16string& text, const std::u16string& rtf,
                          const std::u16string& html, bool pictureGiven, bool oleGiven) const;
  // Logs and answers true for a content refused as too large (`reason`
  // not empty).
  bool RefusedAsTooLarge(const std::string& reason);
  void ReplaceContent(const std::u16string& text, const std::u16string& rtf,
                      const std::u16string& html, const std::string* imageBytes,
                      const std::string* oleBytes, bool keepEmptyOle,
                      const std::u16string& imageFormat, const std::u16string& imageFile);
  void DropEmptyRich();

  // The small fields first: they fill the room the base classes leave at
  // their end, and a phrase (there are many) takes a size class less.
  uint8_t viewMode_ = 255;
  bool compressed_ = false;
  bool textSeen_ = false;
  std::u16string text_;
  std::unique_ptr<TRichContent> rich_;  // RTF, HTML, pictures, documents
};

class TQymVariable : public TCustomQymPhrase {
 public:
  TQymVariable(TQymMainFile* mainFile, TCustomQymFile* ownerFile, TCustomQymFolder* parent,
               const std::u16string& description, const TSharedText& owner);

  int32_t Value() const { return value_; }
  int32_t Increment() const { return increment_; }
  bool SetValue(int32_t value);
  bool SetIncrement(int32_t value);
  // Value + Increment, without a write check; nothing when the increment
  // is 0.
  void Advance();

  std::u16string GetPreview() const override;
  void Assign(const TCustomQymData* source) override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  void WriteXML(std::string& xml, bool withPermissions) override;
  void SaveToStream(std::string& xml, bool skipReadOnly) override;

 protected:
  std::u16string DefaultDescription() const override;

 private:
  int32_t value_ = 0;
  int32_t increment_ = 1;
};

}  // namespace qym
