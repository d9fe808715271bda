/*
 * Sends mail and reads mail folders over Extended MAPI, reporting failures as exceptions with a
 * readable text or, for some calls, as an empty or false result. A connection starts the
 * subsystem, logs on and opens the address book; a folder object then looks up the session's
 * default store and opens its folder there; a mail item wraps one message of that folder. Items
 * keep a plain pointer to their folder and folders a reference to their connection, so each must
 * go before what it was made from. A new item takes changes until it is submitted or marked
 * deleted.
 */
#include "mapi/mapi_services.h"

#include <cstdio>

#include "base/file_paths.h"
#include "base/streams.h"
#include "base/text_convert.h"

namespace qym::mapi {

namespace {

// Pads to eight lower-case digits, so 0x1f gives "0000001f"; with the closing null that is nine of
// the sixteen characters.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.8x", value);
  return text;
}

// `text` with its "%s" and "%.8x" placeholders filled in order.
std::string Formatted(std::string text, const std::vector<std::string>& values) {
  // `at` moves past each inserted value, so a "%s" inside a profile or recipient name is not taken
  // for the next placeholder.
  size_t at = 0;
  for (const std::string& value : values) {
    const size_t s = text.find("%s", at), x = text.find("%.8x", at);
    // npos is the largest size_t, so the minimum is the nearer placeholder and becomes npos only
    // when neither is left. In "0x%.8x for %s" the first value replaces four characters and the
    // second two.
    const size_t next = std::min(s, x);
    if (next == std::string::npos) break;
    const size_t length = next == x ? 4 : 2;
    text.replace(next, length, value);
    at = next + value.size();
  }
  return text;
}

// The values must come in the order of the text's placeholders and already be strings, which is
// why codes go through Hex8 first.
[[noreturn]] void Raise(int id, const std::vector<std::string>& values = {}) {
  throw EMapiError(Formatted(MapiErrorText(id), values));
}

// Ends with the opening quotation mark; whoever appends the text must close it.
constexpr char kMapiErrorHead[] = "MAPI Error:\r\n\r\n\"";

}  // namespace

std::string MapiErrorText(int id) {
  switch (id) {
    case kMapiInitText: return "An unknown error occurred initializing the extended MAPI subsystem.";
    case kMapiDeletedText:
      return "The properties of this mail item cannot be retrieved as this item has been deleted.";
    case kMapiReadOnlyText:
      return "An attempt has been made to update the properties of a mail item which has been marked as \"read "
             "only\".";
    case kMapiResendText:
      return "An attempt has been made to send a mail item which has been marked as \"read only\" and therefore is "
             "not allowed to be resent.";
    case kMapiLogonText:
      return "An unknown error (0x%.8x) occurred logging into the extended MAPI subsystem via the Microsoft "
             "Exchange server for \"%s\".";
    case kMapiContentsText:
      return "A connection was successfully made to the MAPI subsystem, however an unknown error occurred "
             "connecting to the table of contents associated with this mailbox.";
    case kMapiMailboxText:
      return "A connection was successfully made to the MAPI subsystem, however an unknown error occurred locating "
             "one of the mailboxes for profile \"%s\".";
    case kMapiResolveFailedText:
      return "Name resolution for one or more of the following recipients failed:\r\n \r\n\"%s\"\r\n \r\n\"%s\"";
    case kMapiResolveText:
      return "An error occurred attempting to resolve one or more of the recipients associated with this mail "
             "item.";
    case kMapiRecipientsText:
      return "An unknown error occurred retrieving the recipients table for this mail item. No TO, CC or BCC "
             "destinations could be added to this item.";
    case kMapiAddressBookText: return "An unexpected error occurred accessing the global address list.";
    // An unknown number gives an empty text, not a failure.
    default: return {};
  }
}

// The last error is fetched and copied into the text while the object still exists, so the
// exception keeps no pointer to it. The method is static because the constructor needs its result
// before the base class is built.
std::string EMapiProperty::Message(const std::string& text, int32_t code, IMapiObject* object, const char* missing) {
  std::string message = kMapiErrorHead + text + "\"\r\n";
  if (!object) return message + missing;
  const std::optional<TMapiErrorInfo> info = object->LastError(code);
  if (!info) return message + "No MAPI error information available.";
  return message + "Component \"" + info->Component + "\" failed.\r\n" + info->Text;
}

EMapiProperty::EMapiProperty(const std::string& text, int32_t code, IMapiObject* object)
    : EMapiError(Message(text, code, object, "No MAPI property available for interrogation.")) {}

namespace {

// One line per refused property: code -1 on tag 0x10 reads "Error 0xffffffff (-1) for property
// 0x00000010".
std::string ProblemsMessage(const std::string& text, const std::vector<TMapiProblem>& problems) {
  std::string message = kMapiErrorHead + text + "\"\r\n";
  if (problems.empty()) return message + "No error information available for interrogation.";
  for (const TMapiProblem& p : problems)
    message += "Error 0x" + Hex8(uint32_t(p.Code)) + " (" + std::to_string(p.Code) + ") for property 0x" +
               Hex8(p.Tag) + "\r\n";
  return message;
}

void SetProperty(IMapiObject& object, const TMapiProp& value, const std::string& what) {
  std::vector<TMapiProblem> problems;
  // SetProps can fail in two ways: as a whole, with a negative code, or with a code that is not
  // negative while `problems` names properties that were not set. Both must be checked, or a
  // refused property would go unnoticed.
  const int32_t code = object.SetProps({value}, problems);
  if (code < 0) throw EMapiProperty(what, code, &object);
  if (!problems.empty()) throw EMapiProperty(what, problems);
}

}  // namespace

EMapiProperty::EMapiProperty(const std::string& text, const std::vector<TMapiProblem>& problems)
    : EMapiError(ProblemsMessage(text, problems)) {}

std::string MapiText(const std::u16string& text) { return WideStringToUTF8(text); }

void SetStringProperty(IMapiObject& object, uint32_t tag, const std::string& text) {
  SetProperty(object, {tag, text}, "Unable to set property " + Hex8(tag) + " to " + text);
}

// The value travels as a std::string just as a text does, and the tag tells MAPI which it is. The
// error gives the tag without the bytes.
void SetBinaryProperty(IMapiObject& object, uint32_t tag, const std::string& value) {
  SetProperty(object, {tag, value}, "Unable to set \"binary\" property " + Hex8(tag));
}

// ------------------------------------------------------------ connection

TMapiConnection::TMapiConnection(IExtendedMapi& mapi, std::string profile, bool useSharedSession)
    : mapi_(mapi), profile_(std::move(profile)), useSharedSession_(useSharedSession) {
  // The destructor does not run for an object whose constructor throws, so the cleanup has to be
  // called here. Virtual calls made during construction reach this class's own methods, not an
  // override in a derived class.
  try {
    Initialize();
  } catch (...) {
    // A failed logon leaves the subsystem as it found it.
    Finalize();
    throw;
  }
}

TMapiConnection::~TMapiConnection() { Finalize(); }

void TMapiConnection::Initialize() {
  if (mapi_.Initialize() < 0) Raise(kMapiInitText);
  // Set before the logon, so that Finalize knows the subsystem was started even when Logon throws.
  initialized_ = true;
  Logon();
}

void TMapiConnection::Logon() {
  // Drops an earlier session first, so Logon may be called again on a live connection.
  Logoff();
  const uint32_t flags =
      MAPI_LOGON_UI | MAPI_EXTENDED | MAPI_USE_DEFAULT | MAPI_NO_MAIL | (useSharedSession_ ? 0 : MAPI_NEW_SESSION);
  const int32_t code = mapi_.LogonEx(profile_, flags, session_);
  // A success code without a session counts as a failure too.
  if (code < 0 || !session_) {
    session_.reset();
    Raise(kMapiLogonText, {Hex8(uint32_t(code)), profile_});
  }
  // MAPI_W_ERRORS_RETURNED is a warning: the address book opened although some of its providers
  // did not, so it is accepted. When this step raises, the session stays open until Logoff or
  // Finalize closes it.
  const int32_t book = session_->OpenAddressBook(addressBook_);
  if ((book != kMapiOk && book != MAPI_W_ERRORS_RETURNED) || !addressBook_)
    Raise(kMapiAddressBookText, {Hex8(uint32_t(book)), profile_});
}

// The address book came from the session, so it is released before the session is logged off.
// Without a session nothing happens, which makes repeated calls harmless.
void TMapiConnection::Logoff() {
  if (!session_) return;
  addressBook_.reset();
  session_->Logoff();
  session_.reset();
}

// Runs both from the constructor's failure path and from the destructor. Logging off comes first
// because the session needs the running subsystem, and clearing `initialized_` keeps a second call
// from uninitializing twice.
void TMapiConnection::Finalize() {
  Logoff();
  if (initialized_ && !useSharedSession_) mapi_.Uninitialize();
  initialized_ = false;
}

// ------------------------------------------------------------ folders

TCustomMapiFolder::~TCustomMapiFolder() {
  FreeRows();
  folder_.reset();
  store_.reset();
}

// OpenStore reports most failures only by leaving `folder_` null, and the check after it turns
// that into an exception. Since it is virtual, Open has to be called from the constructor of the
// concrete class, when its override is in place.
void TCustomMapiFolder::Open() {
  index_ = -1;
  OpenStore();
  if (!folder_) Raise(kMapiMailboxText, {connection_.Profile()});
  OpenContents();
}

void TCustomMapiFolder::OpenContents() {
  // This read only proves that the contents can be listed; the rows are not kept, and LoadRows
  // reads them again.
  if (!folder_->ContentRows()) Raise(kMapiContentsText);
  contents_ = true;
}

void TCustomMapiFolder::LoadRows() {
  // The old rows go first, so a failed read leaves an empty list and not a stale one.
  FreeRows();
  if (auto rows = folder_->ContentRows()) rows_ = std::move(*rows);
}

std::unique_ptr<TMapiMailItem> TCustomMapiFolder::GetItem(int index) {
  if (index < 0 || size_t(index) >= rows_.size()) return nullptr;
  std::unique_ptr<IMapiMessage> message;
  if (folder_->OpenMessage(rows_[size_t(index)], message) < 0 || !message) return nullptr;
  auto item = std::make_unique<TMapiMailItem>(this, std::move(message), true);
  // DeleteItem finds the message by this identifier, so it has to be stored with the item.
  item->SetEntryId(rows_[size_t(index)]);
  return item;
}

bool TCustomMapiFolder::DeleteItem(TMapiMailItem& item) {
  const int32_t code = folder_->DeleteMessages({item.EntryId()});
  // A partial completion is accepted like a full success, and any other result leaves the item
  // unmarked.
  if (code != kMapiOk && code != MAPI_W_PARTIAL_COMPLETION) return false;
  item.MarkDeleted();
  return true;
}

// Reads the contents anew each time, so a walk starts from the current state of the folder.
std::unique_ptr<TMapiMailItem> TCustomMapiFolder::First() {
  LoadRows();
  if (rows_.empty()) {
    index_ = -1;
    return nullptr;
  }
  index_ = 0;
  return GetItem(0);
}

std::unique_ptr<TMapiMailItem> TCustomMapiFolder::Next() {
  // Without a successful First the index is -1 and there is nothing to continue. With three rows,
  // First gives row 0, Next gives 1 and 2, and then none while the index stays at 2.
  if (index_ < 0 || size_t(index_ + 1) >= rows_.size()) return nullptr;
  // The index moves before the message is opened, so a row that cannot be opened gives none, yet
  // the following call goes on to the row after it.
  return GetItem(++index_);
}

TInbox::TInbox(TMapiConnection& connection) : TCustomMapiFolder(connection) { Open(); }

void TInbox::OpenStore() {
  IMapiSession* session = connection_.Session();
  if (!session) return;
  const std::optional<std::vector<TStoreRow>> rows = session->StoreRows();
  std::string entryId;
  // The result may be ignored because Open looks at `folder_` afterwards.
  if (rows && FindDefaultStore(*rows, entryId)) OpenFolder(entryId);
}

// Stops at the first marked row; when there is none, `entryId` is left as it was.
bool TInbox::FindDefaultStore(const std::vector<TStoreRow>& rows, std::string& entryId) {
  for (const TStoreRow& row : rows)
    if (row.IsDefault) {
      entryId = row.EntryId;
      return true;
    }
  return false;
}

bool TInbox::OpenFolder(const std::string& storeEntryId) {
  if (connection_.Session()->OpenStore(storeEntryId, kOpenStoreInboxFlags, store_) < 0 || !store_) return false;
  std::string inbox;
  // The store itself names the folder that receives this message class, so no folder name is
  // needed.
  if (store_->ReceiveFolder("\"IPM.NOTE\"", inbox) < 0) return false;
  return store_->OpenFolder(inbox, kOpenFolderFlags, folder_) >= 0 && folder_;
}

// TDeferOpen keeps the TInbox constructor from calling Open. There the virtual OpenFolder would
// still be the Inbox's, while from this constructor it is the Outbox's.
TOutbox::TOutbox(TMapiConnection& connection) : TInbox(connection, TDeferOpen{}) { Open(); }

TOutbox::~TOutbox() { sentItems_.reset(); }

bool TOutbox::OpenFolder(const std::string& storeEntryId) {
  const int32_t code = connection_.Session()->OpenStore(storeEntryId, kOpenStoreOutboxFlags, store_);
  // Unlike the Inbox, a store that cannot be opened raises at once, with the session's own account
  // of the error.
  if (code < 0 || !store_) throw EMapiProperty("Unable to open Outbox", code, connection_.Session());
  // A missing property, or one of another type, gives an empty identifier.
  const auto binary = [&](uint32_t tag) {
    const std::optional<TMapiProp> prop = store_->GetProp(tag);
    const std::string* bytes = prop ? std::get_if<std::string>(&prop->Value) : nullptr;
    return bytes ? *bytes : std::string();
  };
  const std::string outbox = binary(PR_IPM_OUTBOX_ENTRYID);
  sentItemsId_ = binary(PR_IPM_SENTMAIL_ENTRYID);
  if (store_->OpenFolder(outbox, kOpenFolderFlags, folder_) < 0) folder_.reset();
  // The sent items are optional: Open insists on `folder_` alone, and CreateMailItem does without
  // them when this pointer is null.
  if (store_->OpenFolder(sentItemsId_, kOpenFolderFlags, sentItems_) < 0) sentItems_.reset();
  return folder_ || sentItems_;
}

std::unique_ptr<TMapiMailItem> TOutbox::CreateMailItem() {
  std::unique_ptr<IMapiMessage> message;
  const int32_t code = folder_->CreateMessage(message);
  if (code < 0 || !message) throw EMapiProperty("Unable to create a message in the Outbox", code, folder_.get());
  auto item = std::make_unique<TMapiMailItem>(this, std::move(message), false);
  // MAPI files the sent copy under the identifier in this property, so it is set only when that
  // folder could be opened.
  if (sentItems_) SetBinaryProperty(*item->Message(), PR_SENTMAIL_ENTRYID, sentItemsId_);
  return item;
}

// ------------------------------------------------------------ attachments

TMapiMailAttachment::TMapiMailAttachment(IMapiMessage& message, const std::string& name, const std::string& bytes) {
  const int32_t code = message.CreateAttach(attach_);
  if (code < 0 || !attach_) throw EMapiProperty("Unable to create an attachment", code, &message);
  // The data is written and committed before the properties are set, and SaveChanges comes last
  // because MAPI keeps an attachment's changes only once it is saved.
  WriteData(bytes);
  std::vector<TMapiProblem> problems;
  const int32_t set = attach_->SetProps(
      {{PR_ATTACH_FILENAME, name}, {PR_ATTACH_METHOD, int32_t(1)}, {PR_RENDERING_POSITION, int32_t(-1)}}, problems);
  if (set < 0) throw EMapiProperty("Unable to set the properties of attachment " + name, set, attach_.get());
  attach_->SaveChanges(kSaveAttachmentFlags);
}

void TMapiMailAttachment::WriteData(const std::string& bytes) {
  std::unique_ptr<IMapiStream> stream;
  const int32_t code = attach_->OpenPropertyStream(PR_ATTACH_DATA_BIN, stream);
  if (code < 0 || !stream) throw EMapiProperty("Unable to open the attachment's data", code, attach_.get());
  // The stream's own code is not kept, so the general failure code is passed to the error.
  if (stream->Write(bytes) < 0 || stream->Commit() < 0)
    throw EMapiProperty("Unable to write the attachment's data", kMapiFailure, attach_.get());
}

TMapiMailAttachments::TMapiMailAttachments(IMapiMessage* message) : message_(message) {
  // A null message, or one whose attachments cannot be listed, leaves `table_` false, and
  // LoadAttachments then yields an empty list.
  table_ = message_ && message_->AttachmentNumbers().has_value();
}

void TMapiMailAttachments::LoadAttachments() {
  list_.clear();
  if (!table_) return;
  const auto numbers = message_->AttachmentNumbers();
  if (!numbers) return;
  for (int32_t number : *numbers) {
    std::unique_ptr<IMapiAttach> attach;
    if (message_->OpenAttach(number, attach) < 0 || !attach) continue;
    const std::optional<TMapiProp> method = attach->GetProp(PR_ATTACH_METHOD);
    const int32_t* value = method ? std::get_if<int32_t>(&method->Value) : nullptr;
    // Keeps only attachments with method 1, the value the creating constructor writes; others, and
    // those that fail to open, are skipped.
    if (value && *value == 1) list_.push_back(std::make_unique<TMapiMailAttachment>(std::move(attach)));
  }
}

TMapiMailAttachment& TMapiMailAttachments::Add(const std::string& name, const std::string& bytes) {
  // The attachment is built before it is listed, so a failure adds no entry. Each lives on the
  // heap, so the returned reference survives later additions, until LoadAttachments clears the
  // list.
  list_.push_back(std::make_unique<TMapiMailAttachment>(*message_, name, bytes));
  return *list_.back();
}

// ------------------------------------------------------------ mail item

TMapiMailItem::TMapiMailItem(TCustomMapiFolder* folder, std::unique_ptr<IMapiMessage> message, bool readOnly)
    : folder_(folder), message_(std::move(message)), readOnly_(readOnly) {
  attachments_ = std::make_unique<TMapiMailAttachments>(message_.get());
}

TMapiMailItem::~TMapiMailItem() {
  // The attachments point into the message and must go before it.
  attachments_.reset();
  message_.reset();
}

void TMapiMailItem::AssertWritable(int readOnlyText) const {
  // MarkDeleted sets both flags, so deletion is tested first; otherwise a deleted item would be
  // reported as read-only.
  if (deleted_) Raise(kMapiDeletedText);
  if (readOnly_) Raise(readOnlyText);
}

void TMapiMailItem::SetText(uint32_t tag, const std::u16string& text) {
  // Must come before `message_` is used, since Submit releases the message and leaves the item
  // read-only.
  AssertWritable(kMapiReadOnlyText);
  SetStringProperty(*message_, tag, MapiText(text));
}

void TMapiMailItem::SetSubject(const std::u16string& text) { SetText(PR_SUBJECT, text); }
void TMapiMailItem::SetBody(const std::u16string& text) { SetText(PR_BODY, text); }
void TMapiMailItem::SetHtmlBody(const std::u16string& text) { SetText(PR_BODY_HTML, text); }

void TMapiMailItem::AddRecipients(TRecipientKind kind, const std::vector<std::u16string>& list, bool resolve) {
  if (list.empty()) return;
  // Indexed by TRecipientKind, which counts the other way round from MAPI: rkTo is 2 and gives 1,
  // rkBcc is 0 and gives 3.
  static constexpr int32_t kTypes[] = {3, 2, 1, 0};  // MAPI_BCC, MAPI_CC, MAPI_TO, MAPI_ORIG
  std::string listText;
  for (const std::u16string& entry : list) listText += (listText.empty() ? "" : "\r\n") + MapiText(entry);
  // Failures raised inside this block are caught below and raised again with the whole recipient
  // list, one per line, followed by the inner text.
  try {
    if (!message_->HasRecipientTable()) Raise(kMapiRecipientsText);
    std::vector<TMapiRow> entries;
    for (const std::u16string& entry : list) {
      const std::string name = MapiText(entry);
      // An entry with an "@" is resolved as an Internet address, any other as an Exchange name.
      entries.push_back({{PR_DISPLAY_NAME, name},
                         {PR_RECIPIENT_TYPE, kTypes[kind]},
                         {PR_ADDRTYPE, std::string(name.find('@') != std::string::npos ? "SMTP" : "EX")}});
    }
    IMapiAddressBook* book = folder_ ? folder_->Connection().AddressBook() : nullptr;
    if (!book || book->ResolveNames(entries, resolve) < 0) Raise(kMapiResolveText);
    if (message_->AddRecipients(entries) < 0) Raise(kMapiResolveText);
  } catch (const std::exception& e) {
    Raise(kMapiResolveFailedText, {listText, e.what()});
  }
}

bool TMapiMailItem::Submit(bool deleteAfter) {
  if (deleted_) Raise(kMapiDeletedText);
  if (readOnly_) return false;
  // After a failed submission the item stays writable and keeps its message.
  if (message_->SubmitMessage() < 0) return false;
  readOnly_ = true;
  if (deleteAfter && folder_) folder_->DeleteItem(*this);
  // A submitted message must not be used again, so it is released here. Attachments() and
  // Message() have nothing to give from now on.
  attachments_.reset();
  message_.reset();
  return true;
}

void TMapiMailItem::Delete() {
  if (folder_) folder_->DeleteItem(*this);
  MarkDeleted();
}

// ------------------------------------------------------------ the mail macro's road

void SubmitThroughOutbox(IExtendedMapi& mapi, const TMailMessage& mail) {
  // The order of these three objects matters: they are destroyed in reverse, item first, then
  // folder, then connection.
  TMapiConnection connection(mapi, {}, false);
  TOutbox outbox(connection);
  std::unique_ptr<TMapiMailItem> item = outbox.CreateMailItem();
  item->AddRecipients(TMapiMailItem::rkTo, mail.To, true);
  item->AddRecipients(TMapiMailItem::rkCc, mail.Cc, true);
  item->AddRecipients(TMapiMailItem::rkBcc, mail.Bcc, true);
  item->SetSubject(mail.Subject);
  if (mail.Html) item->SetHtmlBody(mail.Body);
  else item->SetBody(mail.Body);
  for (const std::u16string& path : mail.Attachments) {
    TUniMemoryStream stream;
    stream.LoadFromFile(path);
    item->Attachments().Add(MapiText(WideExtractFileName(path)),
                            std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())));
  }
  // The item was created writable, so false here means that MAPI refused the submission.
  if (!item->Submit(false)) throw EMapiError("The mail could not be submitted from the Outbox.");
}

}  // namespace qym::mapi
