// What the Extended MAPI wrapper (mapi_services.h) asks of the system's
// Extended MAPI: the subsystem, a session with its address book and
// message stores, folders, messages, attachments and a stream, each
// reduced to the calls the wrapper makes. Codes are MAPI's result codes
// (0 success, negative failures, positive warnings). The Win32 side binds
// them to "MAPI32.DLL" and its interfaces (win32/extended_mapi_win32);
// tests fake them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qym::mapi {

// The property tags the wrapper uses (the 8-bit string forms for texts).
inline constexpr uint32_t PR_ENTRYID = 0x0FFF0102;
inline constexpr uint32_t PR_DEFAULT_STORE = 0x3400000B;
inline constexpr uint32_t PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
inline constexpr uint32_t PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
inline constexpr uint32_t PR_SENTMAIL_ENTRYID = 0x0E0A0102;
inline constexpr uint32_t PR_SUBJECT = 0x0037001E;
inline constexpr uint32_t PR_BODY = 0x1000001E;
inline constexpr uint32_t PR_BODY_HTML = 0x1013001E;
inline constexpr uint32_t PR_DISPLAY_NAME = 0x3001001E;
inline constexpr uint32_t PR_ADDRTYPE = 0x3002001E;
inline constexpr uint32_t PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr uint32_t PR_ATTACH_NUM = 0x0E210003;
inline constexpr uint32_t PR_ATTACH_METHOD = 0x37050003;
inline constexpr uint32_t PR_ATTACH_FILENAME = 0x3704001E;
inline constexpr uint32_t PR_RENDERING_POSITION = 0x370B0003;
inline constexpr uint32_t PR_ATTACH_DATA_BIN = 0x37010102;

// Result codes the wrapper tells apart.
inline constexpr int32_t kMapiOk = 0;
inline constexpr int32_t MAPI_W_ERRORS_RETURNED = 0x00040380;
inline constexpr int32_t MAPI_W_PARTIAL_COMPLETION = 0x00040680;
inline constexpr int32_t kMapiFailure = int32_t(0x80004005);

// Flags of the calls, as MAPI defines them.
inline constexpr uint32_t MAPI_LOGON_UI = 0x1, MAPI_NEW_SESSION = 0x2, MAPI_EXTENDED = 0x20,
                          MAPI_USE_DEFAULT = 0x40, MAPI_NO_MAIL = 0x8000;
inline constexpr uint32_t kOpenStoreInboxFlags = 0x95;   // no dialog, write, best access, no spooler
inline constexpr uint32_t kOpenStoreOutboxFlags = 0x15;  // no dialog, write, best access
inline constexpr uint32_t kOpenFolderFlags = 0x11;       // modify, best access
inline constexpr uint32_t kSaveAttachmentFlags = 0x0C;

// A property value: a whole number, or bytes (an 8-bit text or a binary).
struct TMapiProp {
  uint32_t Tag = 0;
  std::variant<int32_t, std::string> Value;
  bool operator==(const TMapiProp&) const = default;
};
using TMapiRow = std::vector<TMapiProp>;

struct TMapiProblem {
  uint32_t Tag = 0;
  int32_t Code = 0;
};

// `GetLastError` of an object: the component that failed and its text.
struct TMapiErrorInfo {
  std::string Component;
  std::string Text;
};

class IMapiObject {
 public:
  virtual ~IMapiObject() = default;
  // The object's last error for a code; none when it has no information.
  virtual std::optional<TMapiErrorInfo> LastError(int32_t code) = 0;
  // `SetProps`: the code, and the problems it reported.
  virtual int32_t SetProps(const TMapiRow& values, std::vector<TMapiProblem>& problems) = 0;
  // A property of the object; none when it has none.
  virtual std::optional<TMapiProp> GetProp(uint32_t tag) = 0;
};

class IMapiStream {
 public:
  virtual ~IMapiStream() = default;
  virtual int32_t Write(const std::string& bytes) = 0;
  virtual int32_t Commit() = 0;
};

class IMapiAttach : public virtual IMapiObject {
 public:
  // Opens a property as a stream, created and writable.
  virtual int32_t OpenPropertyStream(uint32_t tag, std::unique_ptr<IMapiStream>& stream) = 0;
  virtual int32_t SaveChanges(uint32_t flags) = 0;
};

class IMapiMessage : public virtual IMapiObject {
 public:
  // The recipient table can be had.
  virtual bool HasRecipientTable() = 0;
  // `ModifyRecipients` with MODRECIP_ADD.
  virtual int32_t AddRecipients(const std::vector<TMapiRow>& recipients) = 0;
  virtual int32_t SubmitMessage() = 0;
  virtual int32_t CreateAttach(std::unique_ptr<IMapiAttach>& attach) = 0;
  // The numbers of the attachments (PR_ATTACH_NUM of the attachment
  // table's rows); none when the table cannot be had.
  virtual std::optional<std::vector<int32_t>> AttachmentNumbers() = 0;
  virtual int32_t OpenAttach(int32_t number, std::unique_ptr<IMapiAttach>& attach) = 0;
};

class IMapiFolder : public virtual IMapiObject {
 public:
  // The PR_ENTRYID of every row of the contents table; none when the
  // table cannot be had.
  virtual std::optional<std::vector<std::string>> ContentRows() = 0;
  virtual int32_t CreateMessage(std::unique_ptr<IMapiMessage>& message) = 0;
  virtual int32_t OpenMessage(const std::string& entryId, std::unique_ptr<IMapiMessage>& message) = 0;
  virtual int32_t DeleteMessages(const std::vector<std::string>& entryIds) = 0;
};

class IMapiStore : public virtual IMapiObject {
 public:
  virtual int32_t OpenFolder(const std::string& entryId, uint32_t flags, std::unique_ptr<IMapiFolder>& folder) = 0;
  // The entry identifier of the receive folder of a message class.
  virtual int32_t ReceiveFolder(const std::string& messageClass, std::string& entryId) = 0;
};

class IMapiAddressBook {
 public:
  virtual ~IMapiAddressBook() = default;
  // `ResolveName`: fills in the entries; with the resolution dialog when
  // `dialog`.
  virtual int32_t ResolveNames(std::vector<TMapiRow>& entries, bool dialog) = 0;
};

// A row of the message-stores table.
struct TStoreRow {
  std::string EntryId;
  bool IsDefault = false;
};

class IMapiSession : public virtual IMapiObject {
 public:
  virtual int32_t OpenAddressBook(std::unique_ptr<IMapiAddressBook>& book) = 0;
  virtual int32_t Logoff() = 0;
  // The stores table's rows; none when it cannot be had.
  virtual std::optional<std::vector<TStoreRow>> StoreRows() = 0;
  virtual int32_t OpenStore(const std::string& entryId, uint32_t flags, std::unique_ptr<IMapiStore>& store) = 0;
};

class IExtendedMapi {
 public:
  virtual ~IExtendedMapi() = default;
  virtual int32_t Initialize() = 0;
  virtual void Uninitialize() = 0;
  virtual int32_t LogonEx(const std::string& profile, uint32_t flags, std::unique_ptr<IMapiSession>& session) = 0;
};

}  // namespace qym::mapi
