// The Extended MAPI wrapper: a MAPI session (`TMapiConnection`), a folder
// of the default message store with its contents (`TCustomMapiFolder`,
// `TInbox`, `TOutbox`), a message (`TMapiMailItem`) with its attachments
// (`TMapiMailAttachments`, `TMapiMailAttachment`), and their failures
// (`EMapiError`, `EMapiProperty`). The mail macro puts a new message into
// the Outbox of the default profile's default store and submits it
// without showing anything (`SubmitThroughOutbox`).
//
// The system's Extended MAPI is reached through extended_mapi_port.h. Every
// object the wrapper opens is released when its owner goes, in reverse
// order of opening.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "mapi/extended_mapi_port.h"
#include "mapi/mail_message.h"

namespace qym::mapi {

// Texts of the wrapper's failures, by their numbers.
inline constexpr int kMapiInitText = 64931, kMapiDeletedText = 64932, kMapiReadOnlyText = 64933,
                     kMapiResendText = 64934, kMapiLogonText = 64935, kMapiContentsText = 64936,
                     kMapiMailboxText = 64937, kMapiResolveFailedText = 64938, kMapiResolveText = 64939,
                     kMapiRecipientsText = 64940, kMapiAddressBookText = 64941;
// The English text of a number.
std::string MapiErrorText(int id);

class EMapiError : public Error {
 public:
  using Error::Error;
};

// "MAPI Error:", the text in quotation marks, then what MAPI tells of the
// failure: an object's or session's last error for the code, or the
// problems of a property write.
class EMapiProperty : public EMapiError {
 public:
  EMapiProperty(const std::string& text, int32_t code, IMapiObject* object);
  EMapiProperty(const std::string& text, const std::vector<TMapiProblem>& problems);
  static std::string Message(const std::string& text, int32_t code, IMapiObject* object, const char* missing);
};

// An 8-bit text for MAPI: the characters of the system's code page the
// Win32 side would send; here the UTF-8 form, which the port converts.
std::string MapiText(const std::u16string& text);

void SetStringProperty(IMapiObject& object, uint32_t tag, const std::string& text);
void SetBinaryProperty(IMapiObject& object, uint32_t tag, const std::string& value);

class TMapiConnection {
 public:
  TMapiConnection(IExtendedMapi& mapi, std::string profile, bool useSharedSession);
  virtual ~TMapiConnection();
  virtual void Initialize();
  virtual void Logon();
  virtual void Logoff();
  virtual void Finalize();

  IMapiSession* Session() const { return session_.get(); }
  IMapiAddressBook* AddressBook() const { return addressBook_.get(); }
  const std::string& Profile() const { return profile_; }

 private:
  IExtendedMapi& mapi_;
  std::string profile_;
  bool useSharedSession_;
  bool initialized_ = false;
  std::unique_ptr<IMapiSession> session_;
  std::unique_ptr<IMapiAddressBook> addressBook_;
};

class TMapiMailItem;

class TCustomMapiFolder {
 public:
  virtual ~TCustomMapiFolder();
  TCustomMapiFolder(const TCustomMapiFolder&) = delete;
  TCustomMapiFolder& operator=(const TCustomMapiFolder&) = delete;

  // The item of a row, read-only; none for a bad index or on failure.
  virtual std::unique_ptr<TMapiMailItem> GetItem(int index);
  virtual void LoadRows();
  virtual void FreeRows() { rows_.clear(); }
  virtual bool DeleteItem(TMapiMailItem& item);
  virtual std::unique_ptr<TMapiMailItem> First();
  virtual std::unique_ptr<TMapiMailItem> Next();

  int Index() const { return index_; }
  IMapiFolder* Folder() const { return folder_.get(); }
  TMapiConnection& Connection() const { return connection_; }

 protected:
  explicit TCustomMapiFolder(TMapiConnection& connection) : connection_(connection) {}
  // Opens the store and the folder (`OpenStore`), then its contents; called
  // by the constructors of the concrete folders.
  void Open();
  virtual void OpenStore() = 0;
  virtual void OpenContents();

  TMapiConnection& connection_;
  std::unique_ptr<IMapiStore> store_;
  std::unique_ptr<IMapiFolder> folder_;
  std::vector<std::string> rows_;
  bool contents_ = false;
  int index_ = -1;
};

class TInbox : public TCustomMapiFolder {
 public:
  explicit TInbox(TMapiConnection& connection);

 protected:
  struct TDeferOpen {};
  TInbox(TMapiConnection& connection, TDeferOpen) : TCustomMapiFolder(connection) {}
  void OpenStore() override;
  // The entry identifier of the first store whose default flag is set.
  virtual bool FindDefaultStore(const std::vector<TStoreRow>& rows, std::string& entryId);
  virtual bool OpenFolder(const std::string& storeEntryId);
};

class TOutbox : public TInbox {
 public:
  explicit TOutbox(TMapiConnection& connection);
  ~TOutbox() override;
  // A new message of the Outbox whose sent copy goes to the sent items.
  std::unique_ptr<TMapiMailItem> CreateMailItem();

 protected:
  bool OpenFolder(const std::string& storeEntryId) override;
  std::unique_ptr<IMapiFolder> sentItems_;
  std::string sentItemsId_;
};

class TMapiMailAttachment {
 public:
  explicit TMapiMailAttachment(std::unique_ptr<IMapiAttach> attach) : attach_(std::move(attach)) {}
  // A new attachment of the message holding `bytes` under `name`.
  TMapiMailAttachment(IMapiMessage& message, const std::string& name, const std::string& bytes);
  IMapiAttach* Attach() const { return attach_.get(); }

 private:
  void WriteData(const std::string& bytes);
  std::unique_ptr<IMapiAttach> attach_;
};

class TMapiMailAttachments {
 public:
  explicit TMapiMailAttachments(IMapiMessage* message);
  void LoadAttachments();
  TMapiMailAttachment& Add(const std::string& name, const std::string& bytes);
  size_t Count() const { return list_.size(); }

 private:
  IMapiMessage* message_;
  bool table_ = false;
  std::vector<std::unique_ptr<TMapiMailAttachment>> list_;
};

class TMapiMailItem {
 public:
  // Kinds of `AddRecipients`.
  enum TRecipientKind { rkBcc = 0, rkCc = 1, rkTo = 2, rkOriginator = 3 };

  TMapiMailItem(TCustomMapiFolder* folder, std::unique_ptr<IMapiMessage> message, bool readOnly);
  virtual ~TMapiMailItem();

  void SetSubject(const std::u16string& text);
  void SetBody(const std::u16string& text);
  void SetHtmlBody(const std::u16string& text);
  // One recipient per entry; resolved through the address book, with its
  // dialog for ambiguous names when `resolve`.
  void AddRecipients(TRecipientKind kind, const std::vector<std::u16string>& list, bool resolve);
  bool Submit(bool deleteAfter);
  virtual void Delete();

  TMapiMailAttachments& Attachments() { return *attachments_; }
  bool ReadOnly() const { return readOnly_; }
  bool Deleted() const { return deleted_; }
  const std::string& EntryId() const { return entryId_; }
  void SetEntryId(std::string id) { entryId_ = std::move(id); }
  IMapiMessage* Message() const { return message_.get(); }
  void MarkDeleted() { deleted_ = readOnly_ = true; }

 private:
  void AssertWritable(int readOnlyText) const;
  void SetText(uint32_t tag, const std::u16string& text);

  TCustomMapiFolder* folder_;
  std::unique_ptr<IMapiMessage> message_;
  std::unique_ptr<TMapiMailAttachments> attachments_;
  std::string entryId_;
  bool readOnly_;
  bool deleted_ = false;
};

// The mail macro's road: a new session of the default profile, the Outbox
// of its default store, a new item with the recipients (resolved, with the
// dialog for ambiguous names), the subject, the body (as HTML with
// `mail.Html`) and the attachments read from their files, submitted.
// Raises `EMapiError` (or `Error` for a file that cannot be read).
void SubmitThroughOutbox(IExtendedMapi& mapi, const TMailMessage& mail);

}  // namespace qym::mapi
