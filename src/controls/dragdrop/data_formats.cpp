/*
 * Pairs abstract data formats with the clipboard formats that carry them. A data format under
 * construction asks the process-wide map for new clipboard formats suited to its owner's scope,
 * then enters itself in the owner's list. Reading runs through those formats in map order, handing
 * the data over by double dispatch, and offering walks the same lists to collect FORMATETCs.
 * Adapters look up a class by name in the registry and have the component own what they create.
 * Class descriptions are compared by address, so each class needs exactly one.
 */
#include "controls/dragdrop/data_formats.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace qym::dragdrop {

namespace {

// Replaces each "%s" with the next argument; once the arguments run out, a further "%s" is copied
// as it stands. Inserted text is not scanned again, so a name containing "%s" does no harm.
std::string Format(const char* pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
      out += *arg++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts keep negative char values out of tolower, where they would be undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

TDataFormatMap& MapStorage() {
  static TDataFormatMap map;
  return map;
}

TDataFormatClasses& ClassStorage() {
  static TDataFormatClasses classes;
  return classes;
}

// Runs the standard registration once, before the map or registry is first handed out. The
// registration must not call DataFormatMap or DataFormatClasses, since that would enter the same
// once flag again.
void EnsureStandardFormats() {
  static std::once_flag once;
  std::call_once(once, RegisterStandardFormats);
}

}  // namespace

// Walks up the parent chain, starting with the class itself, so a class counts as derived from
// itself. The root's null parent ends the walk.
bool TClipboardFormatClass::InheritsFrom(const TClipboardFormatClass& base) const {
  for (const TClipboardFormatClass* c = this; c; c = c->parent)
    if (c == &base) return true;
  return false;
}

bool TDataFormatClass::InheritsFrom(const TDataFormatClass& base) const {
  for (const TDataFormatClass* c = this; c; c = c->parent)
    if (c == &base) return true;
  return false;
}

// ---- clipboard format

const TClipboardFormatClass& TClipboardFormat::Class() {
  static const TClipboardFormatClass c{"TClipboardFormat", nullptr, nullptr};
  return c;
}

TClipboardFormat::TClipboardFormat(uint32_t mediumMask) { formatEtc_.tymed = mediumMask; }

// Marks the id as known, so FormatEtc does not ask GetClipboardFormat for it. TRawClipboardFormat
// depends on this: its GetClipboardFormat reads the FORMATETC back, and with an unknown id the two
// would call each other without end.
TClipboardFormat::TClipboardFormat(const TFormatEtc& formatEtc) : formatEtc_(formatEtc), formatKnown_(true) {}

TClipboardFormat::~TClipboardFormat() = default;

uint16_t TClipboardFormat::GetClipboardFormat() {
  throw EDataFormatError(Format("Internal error: %s.%s needs implementation", {ClassType().name, "GetClipboardFormat"}));
}

void TClipboardFormat::SetClipboardFormat(uint16_t value) {
  formatEtc_.cfFormat = value;
  formatKnown_ = true;
}

std::string TClipboardFormat::FormatName() { return ClipboardFormatName(FormatEtc().cfFormat); }

void TClipboardFormat::SetClipboardFormatName(std::string_view) {
  throw EDataFormatError(Format("%s.ClipboardFormat is read-only", {ClassType().name}));
}

const TFormatEtc& TClipboardFormat::FormatEtc() { return MutableFormatEtc(); }

// The id is filled in here and not in the constructor, because a virtual call made there would not
// reach the derived class's GetClipboardFormat.
TFormatEtc& TClipboardFormat::MutableFormatEtc() {
  if (!formatKnown_) {
    formatEtc_.cfFormat = GetClipboardFormat();
    formatKnown_ = true;
  }
  return formatEtc_;
}

// The medium kinds need one bit in common: with own kinds 1 and 4 (mask 5), a request for 4
// matches and one for 2 does not. lindex is not compared.
bool TClipboardFormat::AcceptFormat(const TFormatEtc& formatEtc) {
  const TFormatEtc& own = FormatEtc();
  return formatEtc.cfFormat == own.cfFormat && formatEtc.ptd == nullptr && formatEtc.dwAspect == own.dwAspect &&
         (formatEtc.tymed & own.tymed) != 0;
}

bool TClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
// The defaults refuse the exchange; for AssignTo, false makes TCustomDataFormat::GetData go on to
// the next clipboard format.
bool TClipboardFormat::Assign(TCustomDataFormat&) { return false; }
bool TClipboardFormat::AssignTo(TCustomDataFormat&) { return false; }

// ---- lists

TClipboardFormat& TClipboardFormats::Add(std::unique_ptr<TClipboardFormat> format) {
  TClipboardFormat& added = *format;
  items_.push_back(&added);
  // The flag decides only about this back pointer; owned_ takes the format in either case.
  if (ownsFormats_ && dataFormat_) added.SetDataFormat(dataFormat_);
  owned_.push_back(std::move(format));
  return added;
}

TClipboardFormat* TClipboardFormats::FindFormat(const TClipboardFormatClass& type) const {
  for (TClipboardFormat* f : items_)
    if (f->ClassType().InheritsFrom(type)) return f;
  return nullptr;
}

void TClipboardFormats::Clear() {
  // The plain pointers go first, so the list never shows a format that is already destroyed.
  items_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

int TDataFormats::Add(TCustomDataFormat& format) {
  // A format that is already listed keeps its place, and its index is returned.
  const int at = IndexOf(format);
  if (at >= 0) return at;
  items_.push_back(&format);
  return Count() - 1;
}

int TDataFormats::IndexOf(const TCustomDataFormat& format) const {
  auto it = std::find(items_.begin(), items_.end(), &format);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TDataFormats::Remove(TCustomDataFormat& format) {
  auto it = std::find(items_.begin(), items_.end(), &format);
  if (it != items_.end()) items_.erase(it);
}

// ---- data format

const TDataFormatClass& TCustomDataFormat::Class() {
  static const TDataFormatClass c{"TCustomDataFormat", nullptr, nullptr};
  return c;
}

// The class comes in as an argument because ClassType, called during this constructor, would still
// give the base's description. Without an owner the target scope applies.
TCustomDataFormat::TCustomDataFormat(const TDataFormatClass& type, TDragDropComponent* owner)
    : owner_(owner), compatibleFormats_(this, true) {
  TFormatScope scope = scTarget;
  if (owner) {
    if (!owner->DataFormatScope())
      throw EDataFormatError(Format("%s is not a valid owner for %s. Owner must be derived from %s",
                                    {owner->ComponentClassName(), type.name,
                                     "TCustomDropMultiSource or TCustomDropMultiTarget"}));
    scope = *owner->DataFormatScope();
  }
  DataFormatMap().GetClipboardFormats(type, compatibleFormats_, scope);
  // Entering the owner's list comes last: if an earlier step throws, the destructor does not run
  // and could not take the format off again.
  if (owner) owner->DataFormats().Add(*this);
}

TCustomDataFormat::~TCustomDataFormat() {
  compatibleFormats_.Clear();
  if (owner_) owner_->DataFormats().Remove(*this);
}

void TCustomDataFormat::Changing() {
  // Calling an empty std::function would throw, so an unset handler is skipped.
  if (OnChanging) OnChanging(*this);
}

bool TCustomDataFormat::Assign(TClipboardFormat& format) { return format.AssignTo(*this); }
bool TCustomDataFormat::AssignTo(TClipboardFormat& format) { return format.Assign(*this); }

bool TCustomDataFormat::GetData(IDataObject* dataObject) {
  bool got = false;
  // NeedsData is asked again before each format. By default the first format that delivers ends
  // the loop, while TRawDataFormat goes on until all its formats hold data. If nothing is needed
  // at the start, nothing is read and the result is false.
  for (int i = 0; i < compatibleFormats_.Count() && NeedsData(); ++i) {
    TClipboardFormat& format = compatibleFormats_.Formats(i);
    format.Clear();
    if (format.GetData(dataObject) && format.HasData() && Assign(format)) {
      // The data has been handed over, so the clipboard format's copy can go. For raw formats
      // Clear does nothing, which is what keeps their medium here.
      format.Clear();
      got = true;
    }
  }
  return got;
}

bool TCustomDataFormat::HasValidFormats(IDataObject* dataObject) {
  for (int i = 0; i < compatibleFormats_.Count(); ++i)
    if (compatibleFormats_.Formats(i).HasValidFormats(dataObject)) return true;
  return false;
}

bool TCustomDataFormat::AcceptFormat(const TFormatEtc& formatEtc) {
  for (int i = 0; i < compatibleFormats_.Count(); ++i)
    if (compatibleFormats_.Formats(i).AcceptFormat(formatEtc)) return true;
  return false;
}

// ---- component

TDragDropComponent::TDragDropComponent(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats)
    : scope_(scope), dataFormats_(formats ? std::move(formats) : std::make_unique<TDataFormats>()) {}

TDragDropComponent::~TDragDropComponent() { ReleaseDataFormats(); }

// Adapters are told first, so they drop their pointers before the data formats are freed. Each
// freed format removes itself from DataFormats(), which must therefore still exist. A second call,
// from the base destructor, finds both lists empty.
void TDragDropComponent::ReleaseDataFormats() {
  for (TDataFormatAdapter* adapter : std::vector<TDataFormatAdapter*>(adapters_)) adapter->ComponentDestroyed();
  adapters_.clear();
  while (!adopted_.empty()) adopted_.pop_back();
}

TCustomDataFormat& TDragDropComponent::Adopt(std::unique_ptr<TCustomDataFormat> format) {
  adopted_.push_back(std::move(format));
  return *adopted_.back();
}

bool TDragDropComponent::FreeAdopted(TCustomDataFormat& format) {
  auto it = std::find_if(adopted_.begin(), adopted_.end(), [&](auto& p) { return p.get() == &format; });
  if (it == adopted_.end()) return false;
  // Erasing destroys the format, and its destructor takes it off the component's list.
  adopted_.erase(it);
  return true;
}

// ---- registry and map

void TDataFormatClasses::Add(const TDataFormatClass& type) {
  if (std::find(items_.begin(), items_.end(), &type) == items_.end()) items_.push_back(&type);
}

void TDataFormatClasses::Remove(const TDataFormatClass& type) {
  items_.erase(std::remove(items_.begin(), items_.end(), &type), items_.end());
}

void TDataFormatMap::Add(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat,
                         int32_t priority, TFormatScopes scopes, TDataDirections directions) {
  Entry entry{&dataFormat, &clipboardFormat, priority, scopes, directions};
  const int found = FindEntry(dataFormat, clipboardFormat);
  if (found >= 0) {
    // Renewing a pairing widens its scopes and directions but replaces its priority. A pairing
    // registered for sources and then again for targets serves both.
    entry.scopes = entries_[size_t(found)].scopes | scopes;
    entry.directions = entries_[size_t(found)].directions | directions;
    // The old entry is taken out before the run is measured, because its removal shifts the
    // indexes after it.
    entries_.erase(entries_.begin() + found);
  }
  // The run of entries of this data format class.
  int first = -1, last = -1;
  for (int i = 0; i < int(entries_.size()); ++i) {
    if (entries_[size_t(i)].dataFormat == &dataFormat) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) {
    entries_.push_back(entry);
    return;
  }
  // From the run's last member towards its first: right after the first
  // member of lower priority; the run's head when there is none.
  int at = first;
  // With priorities 0, 1, 1 at indexes 3 to 5, a new entry of priority 1 passes 5 and 4, stops at
  // 3 and goes in at 4, ahead of its equals. With priority -1 it goes in at 3.
  for (int i = last; i >= first; --i) {
    if (entries_[size_t(i)].priority < priority) {
      at = i + 1;
      break;
    }
  }
  entries_.insert(entries_.begin() + at, entry);
}

int TDataFormatMap::FindEntry(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat) const {
  for (int i = 0; i < int(entries_.size()); ++i) {
    const Entry& e = entries_[size_t(i)];
    if (e.dataFormat->InheritsFrom(dataFormat) && e.clipboardFormat->InheritsFrom(clipboardFormat)) return i;
  }
  return -1;
}

void TDataFormatMap::DeleteByDataFormat(const TDataFormatClass& type) {
  std::erase_if(entries_, [&](const Entry& e) { return e.dataFormat->InheritsFrom(type); });
}

void TDataFormatMap::DeleteByClipboardFormat(const TClipboardFormatClass& type) {
  std::erase_if(entries_, [&](const Entry& e) { return e.clipboardFormat->InheritsFrom(type); });
}

void TDataFormatMap::GetClipboardFormats(const TDataFormatClass& dataFormat, TClipboardFormats& list,
                                         TFormatScope scope) const {
  list.Clear();
  for (const Entry& e : entries_) {
    // The test runs opposite to FindEntry's: here the requested class must derive from the
    // entry's, so a derived data format also gets its parents' clipboard formats. Entries without
    // a factory are passed over.
    if (!e.scopes.Contains(scope) || !dataFormat.InheritsFrom(*e.dataFormat) || !e.clipboardFormat->create) continue;
    auto format = e.clipboardFormat->create();
    format->SetDirections(e.directions);
    list.Add(std::move(format));
  }
}

TDataFormatMap& DataFormatMap() {
  EnsureStandardFormats();
  return MapStorage();
}

TDataFormatClasses& DataFormatClasses() {
  EnsureStandardFormats();
  return ClassStorage();
}

// The registration functions use the storage directly, not DataFormatMap or DataFormatClasses, so
// they can be called while the standard formats are being registered.
void RegisterDataFormat(const TDataFormatClass& type) { ClassStorage().Add(type); }

void RegisterFormatConversion(const TDataFormatClass& dataFormat, const TClipboardFormatClass& clipboardFormat,
                              int32_t priority, TFormatScopes scopes, TDataDirections directions) {
  MapStorage().Add(dataFormat, clipboardFormat, priority, scopes, directions);
}

void UnregisterDataFormat(const TDataFormatClass& type) {
  MapStorage().DeleteByDataFormat(type);
  ClassStorage().Remove(type);
}

void UnregisterClipboardFormat(const TClipboardFormatClass& type) { MapStorage().DeleteByClipboardFormat(type); }

// ---- adapter

TDataFormatAdapter::~TDataFormatAdapter() {
  SetEnabled(false);
  // Leaves the component's adapter list, so the component will not later notify a destroyed
  // adapter.
  SetDragDropComponent(nullptr);
}

void TDataFormatAdapter::SetDragDropComponent(TDragDropComponent* component) {
  if (component == component_) return;
  // The old data format must be freed while component_ still points to its owner. The adapter
  // stays disabled with the new component until SetEnabled(true) is called.
  SetEnabled(false);
  if (component_) std::erase(component_->adapters_, this);
  component_ = component;
  if (component_) component_->adapters_.push_back(this);
}

std::string TDataFormatAdapter::DataFormatName() const { return class_ ? class_->name : std::string(); }

void TDataFormatAdapter::SetDataFormatName(std::string_view name) {
  // The name is resolved before anything changes, so an unknown one leaves both the class and a
  // live data format as they were. Choosing a different class frees the data format without making
  // a new one.
  const TDataFormatClass* chosen = nullptr;
  if (!name.empty()) {
    TDataFormatClasses& classes = DataFormatClasses();
    for (int i = 0; i < classes.Count() && !chosen; ++i)
      if (SameNameIgnoringCase(classes.Formats(i).name, name)) chosen = &classes.Formats(i);
    if (!chosen)
      throw EDataFormatError(
          Format("The %s data format has not been registered by any of the used units", {name}));
  }
  if (chosen == class_) return;
  SetEnabled(false);
  class_ = chosen;
}

void TDataFormatAdapter::SetEnabled(bool value) {
  if (value) {
    // Without a component, a class or a factory the call does nothing and raises no error;
    // Enabled() then still gives false.
    if (dataFormat_ || !component_ || !class_ || !class_->create) return;
    auto made = class_->create(component_);
    // The data format has already listed itself with the component in its constructor; Adopt adds
    // the ownership.
    dataFormat_ = &component_->Adopt(std::move(made));
  } else if (dataFormat_) {
    if (component_ && component_->DataFormats().IndexOf(*dataFormat_) >= 0) component_->FreeAdopted(*dataFormat_);
    dataFormat_ = nullptr;
  }
}

void TDataFormatAdapter::ComponentDestroyed() {
  // The component frees its data formats itself.
  dataFormat_ = nullptr;
  component_ = nullptr;
}

// ---- raw formats

QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TRawClipboardFormat, TClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TRawDataFormat, TCustomDataFormat)

TRawClipboardFormat::TRawClipboardFormat(const TFormatEtc& formatEtc) : TClipboardFormat(formatEtc) {}

void TRawClipboardFormat::SetClipboardFormatName(std::string_view name) {
  SetClipboardFormat(RegisterClipboardFormatName(name));
}

// No data moves here: the medium stays in the raw clipboard format, and TRawDataFormat asks its
// formats for it. The answer only says whether the two kinds belong together.
bool TRawClipboardFormat::Assign(TCustomDataFormat& dataFormat) {
  return dataFormat.ClassType().InheritsFrom(TRawDataFormat::Class());
}

bool TRawClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  return dataFormat.ClassType().InheritsFrom(TRawDataFormat::Class());
}

void TRawDataFormat::Clear() {
  Changing();
  // Releases the media explicitly, since Clear on a raw clipboard format leaves them in place.
  for (int i = 0; i < CompatibleFormats().Count(); ++i)
    if (auto* raw = dynamic_cast<TRawClipboardFormat*>(&CompatibleFormats().Formats(i))) raw->ReleaseMedium();
}

bool TRawDataFormat::HasData() {
  for (int i = 0; i < CompatibleFormats().Count(); ++i)
    if (CompatibleFormats().Formats(i).HasData()) return true;
  return false;
}

// True while at least one format is still empty, so HasData and NeedsData can both be true. With
// no formats at all, both are false.
bool TRawDataFormat::NeedsData() {
  for (int i = 0; i < CompatibleFormats().Count(); ++i)
    if (!CompatibleFormats().Formats(i).HasData()) return true;
  return false;
}

// ---- what a source offers

bool AnyFormatAccepts(TDataFormats& formats, const TFormatEtc& formatEtc) {
  for (int i = 0; i < formats.Count(); ++i)
    if (formats.Formats(i).AcceptFormat(formatEtc)) return true;
  return false;
}

std::vector<TFormatEtc> OfferedFormats(TDataFormats& formats, TDataDirection direction) {
  std::vector<TFormatEtc> offered;
  // Runs parallel to `offered`: classes[k] is the class that supplied offered[k], so both must
  // grow together.
  std::vector<const TClipboardFormatClass*> classes;
  for (int i = 0; i < formats.Count(); ++i) {
    TCustomDataFormat& data = formats.Formats(i);
    if (!data.HasData()) continue;
    for (int j = 0; j < data.CompatibleFormats().Count(); ++j) {
      TClipboardFormat& format = data.CompatibleFormats().Formats(j);
      if (!format.Directions().Contains(direction)) continue;
      const TClipboardFormatClass& type = format.ClassType();
      // Raw formats are told apart by their format, the others by class.
      const bool raw = type.InheritsFrom(TRawClipboardFormat::Class());
      bool known = false;
      // A class is left out when it or a class derived from it is already listed. A derived class
      // followed by its base gives one entry; the base followed by the derived class gives two.
      for (size_t k = 0; k < classes.size() && !known; ++k) {
        if (raw)
          known = classes[k] == &type && offered[k].cfFormat == format.FormatEtc().cfFormat;
        else
          known = classes[k]->InheritsFrom(type);
      }
      if (known) continue;
      classes.push_back(&type);
      offered.push_back(format.FormatEtc());
    }
  }
  return offered;
}

}  // namespace qym::dragdrop
