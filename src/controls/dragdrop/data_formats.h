// Clipboard formats, data formats and the format map of the drag-and-drop
// set (see drag_effects.h for the whole set).
//
// A clipboard format knows one registered format and its byte layout; it
// reads its data out of an OLE medium and writes it into one (those two
// steps are Win32, in win32/format_media.cpp). A data format holds data in
// one abstract form and trades it with its compatible clipboard formats by
// double dispatch (`Assign`, `AssignTo`). The format map says which
// clipboard format classes serve which data format class, in which order,
// for sources, targets or both; a data format asks it for its clipboard
// formats when it is made. The registry of data format classes lets an
// adapter attach a data format to a component by its class name.
//
// Classes are described at run time by `TClipboardFormatClass` and
// `TDataFormatClass`: a name, the parent class and a factory; a class
// "derives from" another when the other is on its parent chain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "controls/dragdrop/drag_effects.h"

// The system's types a format reads and writes; defined by the Win32
// headers and used only by the Win32 side.
struct IDataObject;
struct tagSTGMEDIUM;

namespace qym::dragdrop {

// Kinds of storage medium (one bit each).
inline constexpr uint32_t kTymedNull = 0;
inline constexpr uint32_t kTymedHGlobal = 1;
inline constexpr uint32_t kTymedFile = 2;
inline constexpr uint32_t kTymedIStream = 4;
inline constexpr uint32_t kTymedIStorage = 8;
inline constexpr uint32_t kTymedGdi = 16;
inline constexpr uint32_t kTymedMfPict = 32;
inline constexpr uint32_t kTymedEnhMf = 64;
inline constexpr uint32_t kAspectContent = 1;

// Predefined clipboard formats.
inline constexpr uint16_t kCfText = 1;
inline constexpr uint16_t kCfBitmap = 2;
inline constexpr uint16_t kCfMetafilePict = 3;
inline constexpr uint16_t kCfOemText = 7;
inline constexpr uint16_t kCfDib = 8;
inline constexpr uint16_t kCfPalette = 9;
inline constexpr uint16_t kCfUnicodeText = 13;
inline constexpr uint16_t kCfEnhMetafile = 14;
inline constexpr uint16_t kCfHDrop = 15;
inline constexpr uint16_t kCfLocale = 16;

// A format with its medium kinds, laid out as the system's FORMATETC.
struct TFormatEtc {
  uint16_t cfFormat = 0;
  void* ptd = nullptr;
  uint32_t dwAspect = kAspectContent;
  int32_t lindex = -1;
  uint32_t tymed = kTymedNull;
};

// A clipboard format is read from a source's data object (ddGet) or
// written into it by a target (ddSet).
enum TDataDirection { ddGet, ddSet };
using TDataDirections = TSmallSet<TDataDirection>;
// A map entry serves data formats owned by sources, by targets, or both.
enum TFormatScope { scSource, scTarget };
using TFormatScopes = TSmallSet<TFormatScope>;

class TClipboardFormat;
class TCustomDataFormat;
class TDragDropComponent;

// The run-time description of a clipboard format class. `create` is null
// for classes the map cannot make.
struct TClipboardFormatClass {
  const char* name;
  const TClipboardFormatClass* parent;
  std::unique_ptr<TClipboardFormat> (*create)();
  bool InheritsFrom(const TClipboardFormatClass& base) const;
};

// The run-time description of a data format class.
struct TDataFormatClass {
  const char* name;
  const TDataFormatClass* parent;
  std::unique_ptr<TCustomDataFormat> (*create)(TDragDropComponent* owner);
  bool InheritsFrom(const TDataFormatClass& base) const;
};

template <class T>
std::unique_ptr<TClipboardFormat> CreateClipboardFormat() {
  return std::make_unique<T>();
}
template <class T>
std::unique_ptr<TCustomDataFormat> CreateDataFormat(TDragDropComponent* owner) {
  return std::make_unique<T>(owner);
}

// In a class body: the class's description and the virtual that gives it.
#define QYM_CLIPBOARD_FORMAT_CLASS()                                                  \
 public:                                                                              \
  static const ::qym::dragdrop::TClipboardFormatClass& Class();                      \
  const ::qym::dragdrop::TClipboardFormatClass& ClassType() const override { return Class(); }
#define QYM_DATA_FORMAT_CLASS()                                                       \
 public:                                                                              \
  static const ::qym::dragdrop::TDataFormatClass& Class();                           \
  const ::qym::dragdrop::TDataFormatClass& ClassType() const override { return Class(); }

// In a source file: the description of a class; its parent, and whether
// the map can make it (a concrete class with a constructor without
// arguments, or with the owner for data formats).
#define QYM_DEFINE_CLIPBOARD_FORMAT(Type, Parent)                                               \
  const ::qym::dragdrop::TClipboardFormatClass& Type::Class() {                                \
    static const ::qym::dragdrop::TClipboardFormatClass c{#Type, &Parent::Class(),             \
                                                          &::qym::dragdrop::CreateClipboardFormat<Type>}; \
    return c;                                                                                   \
  }
#define QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(Type, Parent)                               \
  const ::qym::dragdrop::TClipboardFormatClass& Type::Class() {                         \
    static const ::qym::dragdrop::TClipboardFormatClass c{#Type, &Parent::Class(), nullptr}; \
    return c;                                                                            \
  }
#define QYM_DEFINE_DATA_FORMAT(Type, Parent)                                                             \
  const ::qym::dragdrop::TDataFormatClass& Type::Class() {                                              \
    static const ::qym::dragdrop::TDataFormatClass c{#Type, &Parent::Class(),                           \
                                                     &::qym::dragdrop::CreateDataFormat<Type>};          \
    return c;                                                                                            \
  }

// Misuse of the set's classes (a missing implementation, a read-only
// format, a wrong owner, an unknown data format name).
class EDataFormatError : public Error {
 public:
  using Error::Error;
};

// One registered clipboard format with its FORMATETC.
class TClipboardFormat {
 public:
  static const TClipboardFormatClass& Class();
  virtual const TClipboardFormatClass& ClassType() const { return Class(); }

  // With a medium mask: cfFormat from GetClipboardFormat, no target device,
  // the content aspect, lindex -1.
  explicit TClipboardFormat(uint32_t mediumMask);
  // A copy of a given FORMATETC.
  explicit TClipboardFormat(const TFormatEtc& formatEtc);
  virtual ~TClipboardFormat();
  TClipboardFormat(const TClipboardFormat&) = delete;
  TClipboardFormat& operator=(const TClipboardFormat&) = delete;

  // The id of the format: fixed for predefined formats; registered by name
  // on first use for the others. The base raises "Internal error: %s.%s
  // needs implementation".
  virtual uint16_t GetClipboardFormat();
  virtual void SetClipboardFormat(uint16_t value);
  // The registered name of the format.
  virtual std::string FormatName();
  // Raises "%s.ClipboardFormat is read-only" unless the class allows it.
  virtual void SetClipboardFormatName(std::string_view name);

  // The format's FORMATETC (its cfFormat filled in on first use).
  const TFormatEtc& FormatEtc();
  TFormatEtc& MutableFormatEtc();
  TDataDirections Directions() const { return directions_; }
  void SetDirections(TDataDirections d) { directions_ = d; }
  TCustomDataFormat* DataFormat() const { return dataFormat_; }
  void SetDataFormat(TCustomDataFormat* d) { dataFormat_ = d; }

  // Same cfFormat and aspect, no target device, a medium kind in common.
  virtual bool AcceptFormat(const TFormatEtc& formatEtc);

  // Win32: whether the data object offers the format in one of its medium
  // kinds (asked lowest bit first); fetching the data; reading a received
  // medium (which is always released); writing into a medium; writing into
  // a data object (a target's feedback).
  virtual bool HasValidFormats(IDataObject* dataObject);
  virtual bool GetData(IDataObject* dataObject);
  bool GetDataFromMedium(IDataObject* source, tagSTGMEDIUM& medium);
  bool SetDataToMedium(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium);
  bool SetData(IDataObject* dataObject, const TFormatEtc& formatEtc, tagSTGMEDIUM& medium);
  // The medium steps of a class: reading a medium that matches the
  // format's kinds; writing into a new medium of a requested kind.
  virtual bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium);
  virtual bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium);

  // Data taken from a data format and given to one.
  virtual bool Assign(TCustomDataFormat& dataFormat);
  virtual bool AssignTo(TCustomDataFormat& dataFormat);

  virtual void Clear() = 0;
  virtual bool HasData() { return true; }

 private:
  TFormatEtc formatEtc_;
  bool formatKnown_ = false;
  TDataDirections directions_{ddGet};
  TCustomDataFormat* dataFormat_ = nullptr;
};

// The registered id of a format name, and the name of an id (the system's
// table under Win32; a table of the process natively).
uint16_t RegisterClipboardFormatName(std::string_view name);
std::string ClipboardFormatName(uint16_t id);

// A clipboard format whose id is registered by name on first use.
#define QYM_REGISTERED_FORMAT_ID(Name)                            \
  uint16_t GetClipboardFormat() override {                       \
    static const uint16_t id = ::qym::dragdrop::RegisterClipboardFormatName(Name); \
    return id;                                                    \
  }

// An ordered list of clipboard formats; an owning list frees them and
// makes the data format they belong to theirs.
class TClipboardFormats {
 public:
  TClipboardFormats(TCustomDataFormat* dataFormat, bool ownsFormats)
      : dataFormat_(dataFormat), ownsFormats_(ownsFormats) {}
  ~TClipboardFormats() { Clear(); }
  TClipboardFormats(const TClipboardFormats&) = delete;
  TClipboardFormats& operator=(const TClipboardFormats&) = delete;

  // Appends and keeps the format; an owning list makes it its data
  // format's.
  TClipboardFormat& Add(std::unique_ptr<TClipboardFormat> format);
  // The first format of the class or of a class derived from it.
  TClipboardFormat* FindFormat(const TClipboardFormatClass& type) const;
  bool Contain(const TClipboardFormatClass& type) const { return FindFormat(type) != nullptr; }
  int Count() const { return int(items_.size()); }
  TClipboardFormat& Formats(int index) const { return *items_[size_t(index)]; }
  // Frees owned formats from the last to the first, then empties the list.
  void Clear();
  bool OwnsFormats() const { return ownsFormats_; }
  TCustomDataFormat* DataFormat() const { return dataFormat_; }

 private:
  TCustomDataFormat* dataFormat_;
  bool ownsFormats_;
  std::vector<TClipboardFormat*> items_;
  std::vector<std::unique_ptr<TClipboardFormat>> owned_;
};

// Data in one abstract form, with the clipboard formats it converts to
// and from.
class TCustomDataFormat {
 public:
  static const TDataFormatClass& Class();
  virtual const TDataFormatClass& ClassType() const { return Class(); }
  virtual ~TCustomDataFormat();
  TCustomDataFormat(const TCustomDataFormat&) = delete;
  TCustomDataFormat& operator=(const TCustomDataFormat&) = delete;

  TDragDropComponent* Owner() const { return owner_; }
  TClipboardFormats& CompatibleFormats() { return compatibleFormats_; }
  // Fired before the data changes (every setter and Clear call Changing).
  std::function<void(TCustomDataFormat&)> OnChanging;
  virtual void Changing();

  virtual void Clear() = 0;
  // Double dispatch: the clipboard format's AssignTo(this), resp. Assign.
  virtual bool Assign(TClipboardFormat& format);
  virtual bool AssignTo(TClipboardFormat& format);
  // Reads the data object through the compatible formats in order, as long
  // as data is still needed.
  bool GetData(IDataObject* dataObject);
  virtual bool HasData() = 0;
  virtual bool NeedsData() { return !HasData(); }
  bool HasValidFormats(IDataObject* dataObject);
  bool AcceptFormat(const TFormatEtc& formatEtc);

 protected:
  // Takes the clipboard formats of `type` for the owner's scope from the
  // map; an owner that is neither a multi-format source nor target raises
  // "%s is not a valid owner for %s. Owner must be derived from %s".
  TCustomDataFormat(const TDataFormatClass& type, TDragDropComponent* owner);

 private:
  TDragDropComponent* owner_;
  TClipboardFormats compatibleFormats_;
};

// The data formats of one component, without duplicates and without
// ownership.
class TDataFormats {
 public:
  virtual ~TDataFormats() = default;
  virtual int Add(TCustomDataFormat& format);
  int IndexOf(const TCustomDataFormat& format) const;
  void Remove(TCustomDataFormat& format);
  int Count() const { return int(items_.size()); }
  TCustomDataFormat& Formats(int index) const { return *items_[size_t(index)]; }

 private:
  std::vector<TCustomDataFormat*> items_;
};

class TDataFormatAdapter;

// What sources and targets have in common: their data formats. A
// multi-format source makes the formats of its data formats from the map's
// source entries, a multi-format target from its target entries; any other
// component cannot own data formats.
class TDragDropComponent {
 public:
  virtual ~TDragDropComponent();
  TDragDropComponent(const TDragDropComponent&) = delete;
  TDragDropComponent& operator=(const TDragDropComponent&) = delete;

  TDataFormats& DataFormats() { return *dataFormats_; }
  std::optional<TFormatScope> DataFormatScope() const { return scope_; }
  // A data format made for this component by another object (an adapter),
  // kept and freed with the component.
  TCustomDataFormat& Adopt(std::unique_ptr<TCustomDataFormat> format);
  // Frees an adopted data format; false when it is not one.
  bool FreeAdopted(TCustomDataFormat& format);
  virtual const char* ComponentClassName() const = 0;

 protected:
  TDragDropComponent(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats);
  // Frees the adopted data formats and tells the adapters (a component
  // calls it first thing in its destructor, while it is still whole).
  void ReleaseDataFormats();

 private:
  friend class TDataFormatAdapter;
  std::optional<TFormatScope> scope_;
  std::unique_ptr<TDataFormats> dataFormats_;
  std::vector<std::unique_ptr<TCustomDataFormat>> adopted_;
  std::vector<TDataFormatAdapter*> adapters_;
};

// The registry of data format classes that an adapter can find by name.
class TDataFormatClasses {
 public:
  void Add(const TDataFormatClass& type);
  void Remove(const TDataFormatClass& type);
  int Count() const { return int(items_.size()); }
  const TDataFormatClass& Formats(int index) const { return *items_[size_t(index)]; }

 private:
  std::vector<const TDataFormatClass*> items_;
};

// Which clipboard format classes serve which data format class.
class TDataFormatMap {
 public:
  struct Entry {
    const TDataFormatClass* dataFormat;
    const TClipboardFormatClass* clipboardFormat;
    int32_t priority;
    TFormatScopes scopes;
    TDataDirections directions;
  };

  // Adds or renews a pairing; entries of one data format class stay
  // together, ascending by priority, the latest first among equals.
  void Add(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat, int32_t priority,
           TFormatScopes scopes, TDataDirections directions);
  // The first entry whose classes are the given ones or derive from them.
  int FindEntry(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat) const;
  void DeleteByDataFormat(const TDataFormatClass& type);
  void DeleteByClipboardFormat(const TClipboardFormatClass& type);
  // Clears `list` and fills it, in map order, with a new clipboard format
  // for each entry of the class (or a class it derives from) in `scope`.
  void GetClipboardFormats(const TDataFormatClass& dataFormat, TClipboardFormats& list, TFormatScope scope) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The process-wide map and registry, holding the set's own formats from
// their first use on.
TDataFormatMap& DataFormatMap();
TDataFormatClasses& DataFormatClasses();
void RegisterDataFormat(const TDataFormatClass& type);
void RegisterFormatConversion(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat,
                              int32_t priority, TFormatScopes scopes, TDataDirections directions);
void UnregisterDataFormat(const TDataFormatClass& type);
void UnregisterClipboardFormat(const TClipboardFormatClass& type);

// Attaches a data format, chosen by its class name, to a component.
class TDataFormatAdapter {
 public:
  TDataFormatAdapter() = default;
  ~TDataFormatAdapter();
  TDataFormatAdapter(const TDataFormatAdapter&) = delete;
  TDataFormatAdapter& operator=(const TDataFormatAdapter&) = delete;

  TDragDropComponent* DragDropComponent() const { return component_; }
  void SetDragDropComponent(TDragDropComponent* component);
  // The registered class of that name (case is ignored); the empty name
  // chooses none. An unknown name raises "The %s data format has not been
  // registered by any of the used units" and keeps the class chosen.
  std::string DataFormatName() const;
  void SetDataFormatName(std::string_view name);
  // True makes the data format (with a component and a class); false
  // frees it.
  bool Enabled() const { return dataFormat_ != nullptr; }
  void SetEnabled(bool value);
  TCustomDataFormat* DataFormat() const { return dataFormat_; }

 private:
  friend class TDragDropComponent;
  void ComponentDestroyed();

  TDragDropComponent* component_ = nullptr;
  const TDataFormatClass* class_ = nullptr;
  TCustomDataFormat* dataFormat_ = nullptr;
};

// Keeps one medium of any clipboard format exactly as received (the
// medium copy lives on the Win32 side).
struct TMediumCopy;
struct TMediumCopyDelete {
  void operator()(TMediumCopy* copy) const;
};
class TRawClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  explicit TRawClipboardFormat(const TFormatEtc& formatEtc);
  ~TRawClipboardFormat() override;
  uint16_t GetClipboardFormat() override { return MutableFormatEtc().cfFormat; }
  void SetClipboardFormatName(std::string_view name) override;
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;
  bool Assign(TCustomDataFormat& dataFormat) override;
  bool AssignTo(TCustomDataFormat& dataFormat) override;
  void Clear() override {}
  bool HasData() override;
  // Releases the held medium.
  void ReleaseMedium();

 private:
  std::unique_ptr<TMediumCopy, TMediumCopyDelete> medium_;
};

// The data format of raw formats added at run time.
class TRawDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TRawDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;
};

// What a source offers: whether one compatible format of any of the data
// formats accepts a FORMATETC; and the formats it lists for a direction
// (of each data format with data, each compatible format of that
// direction, one per class).
bool AnyFormatAccepts(TDataFormats& formats, const TFormatEtc& formatEtc);
std::vector<TFormatEtc> OfferedFormats(TDataFormats& formats, TDataDirection direction);

// Registers every data format and conversion of the set (done once; the
// process-wide map does it on first use).
void RegisterStandardFormats();

}  // namespace qym::dragdrop
