/*
 * Keeps one process-wide list of clipboard formats, sorted by priority, and per-tree lists of the
 * descriptions a tree may offer. The register functions create the shared list on first use, fill
 * in a format record and hand it to AddEntry, which sorts again. A per-tree list accepts a
 * description only if the shared list already knows it for the owner's class, so registration has
 * to come before Add. ListFormatsFor joins both: it filters the shared entries by class and, if
 * given, by a per-tree list.
 */
#include "controls/tree/clipboard_format_registry.h"

#include <algorithm>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree {

// InheritsFrom compares addresses, so these objects are the identities of the classes; a copy
// passed as ancestor would match nothing.
const TTreeClass kBaseDataTreeClass{"TBaseDataTree", nullptr};
const TTreeClass kCustomDataStringTreeClass{"TCustomDataStringTree", &kBaseDataTreeClass};

// RegisterStandardTreeFormat reads entry formatId - 1, so the rows must stay in ID order without
// gaps.
const TClipboardFormatEntry StandardClipboardFormats[16] = {
    {1, "Plain text"},
    {2, "Windows bitmap"},
    {3, "Windows metafile"},
    {4, "Symbolic link"},
    {5, "Data interchange format"},
    {6, "Tiff image"},
    {7, "OEM text"},
    {8, "DIB image"},
    {9, "Palette data"},
    {10, "Pen data"},
    {11, "Riff audio data"},
    {12, "Wav audio data"},
    {13, "Unicode text"},
    {14, "Enhanced metafile image"},
    {15, "File name(s)"},
    {16, "Locale descriptor"},
};

// Letters are folded to upper case, which also fixes the order: '_' (95) sorts after 'a' (folded
// to 65). If one text is a prefix of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// The function-local static is constructed on the first call, so registrations that run during
// static initialization find it ready.
std::unique_ptr<TClipboardFormatList>& Registry() {
  static std::unique_ptr<TClipboardFormatList> registry;
  return registry;
}

TClipboardFormatList& EnsureRegistry() {
  auto& r = Registry();
  if (!r) r = std::make_unique<TClipboardFormatList>();
  return *r;
}

}  // namespace

TClipboardFormatList* ClipboardFormatList() { return Registry().get(); }

TClipboardFormatList::~TClipboardFormatList() { RemoveAll(); }

void TClipboardFormatList::AddEntry(std::string_view description, const TTreeClass& treeClass,
                                    int priority, const TFormatEtc& formatEtc) {
  // Only the address of treeClass is kept, so the class object must outlive the entry.
  entries_.push_back(std::make_unique<TClipboardFormatListEntry>(
      TClipboardFormatListEntry{std::string(description), &treeClass, priority, formatEtc}));
  if (entries_.size() > 1) Sort(0, static_cast<int>(entries_.size()) - 1);
}

// Quick sort by priority with the middle element as pivot; entries of equal
// priority keep no defined order.
void TClipboardFormatList::Sort(int l, int r) {
  while (l < r) {
    int i = l, j = r;
    int pivot = entries_[static_cast<size_t>((l + r) / 2)]->Priority;
    while (i <= j) {
      while (entries_[static_cast<size_t>(i)]->Priority < pivot) ++i;
      while (entries_[static_cast<size_t>(j)]->Priority > pivot) --j;
      if (i <= j) {
        std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    }
    // Recurses into the left part and loops on the right one, from i to r.
    if (l < j) Sort(l, j);
    l = i;
  }
}

void TClipboardFormatList::RemoveAll() { entries_.clear(); }

// A string tree also gets the entries of the base tree class, but not the reverse. A null allowed
// list filters nothing, while an empty one lets nothing through.
void TClipboardFormatList::ListFormatsFor(const TTreeClass& treeClass, TFormatEtcArray& formats,
                                          const TClipboardFormats* allowed) const {
  formats.assign(entries_.size(), TFormatEtc{});
  size_t taken = 0;
  for (const auto& e : entries_) {
    if (!treeClass.InheritsFrom(*e->TreeClass)) continue;
    if (allowed && allowed->IndexOf(e->Description) < 0) continue;
    formats[taken++] = e->FormatEtc;
  }
  formats.resize(taken);
}

// For a description registered more than once, the entry latest in priority order decides both the
// class and the id.
const TTreeClass* TClipboardFormatList::FindByDescription(std::string_view description,
                                                          uint16_t& formatId) const {
  for (size_t i = entries_.size(); i-- > 0;) {
    if (CompareText(entries_[i]->Description, description) == 0) {
      formatId = entries_[i]->FormatEtc.cfFormat;
      return entries_[i]->TreeClass;
    }
  }
  return nullptr;
}

uint16_t RegisterNamedTreeFormat(std::string_view description, const TTreeClass& treeClass,
                                 int priority, uint32_t medium, void* targetDevice,
                                 uint32_t aspect, int32_t index) {
  TClipboardFormatList& list = EnsureRegistry();
  TFormatEtc f;
  f.cfFormat = CheckedFormatId(TreePlatform().RegisterFormatName(description));
  f.ptd = targetDevice;
  f.dwAspect = aspect;
  f.lindex = index;
  f.tymed = medium;
  list.AddEntry(description, treeClass, priority, f);
  return f.cfFormat;
}

// Format id 0 adds no entry, though the registry is created all the same.
void RegisterStandardTreeFormat(uint32_t formatId, const TTreeClass& treeClass, int priority) {
  TClipboardFormatList& list = EnsureRegistry();
  TFormatEtc f;
  f.ptd = nullptr;
  f.dwAspect = kAspectContent;
  f.lindex = -1;
  f.tymed = kTymedHGlobal;
  if (formatId >= 17) {
    f.cfFormat = CheckedFormatId(formatId);
    std::string name = TreePlatform().FormatName(formatId);
    if (name.size() > 2048) name.resize(2048);
    list.AddEntry(name, treeClass, priority, f);
  } else if (formatId >= 1) {
    f.cfFormat = static_cast<uint16_t>(formatId);
    list.AddEntry(StandardClipboardFormats[formatId - 1].Description, treeClass, priority, f);
  }
}

// ---- TClipboardFormats ----------------------------------------------------

bool TClipboardFormats::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareText(strings_[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      index = mid;
      return true;
    }
  }
  // lo is now where s belongs: searching "b" in {"A", "C"} moves lo to 1, then hi to 0, and gives
  // index 1.
  index = lo;
  return false;
}

int TClipboardFormats::IndexOf(std::string_view s) const {
  int index;
  return Find(s, index) ? index : -1;
}

bool TClipboardFormats::AllowedForOwner(std::string_view s) const {
  const TClipboardFormatList* list = ClipboardFormatList();
  if (!list) return false;
  uint16_t id = 0;
  const TTreeClass* cls = list->FindByDescription(s, id);
  return cls && owner_->ClassType().InheritsFrom(*cls);
}

// Returns -1 for a description the owner's class may not offer; a duplicate gives the existing
// index and keeps the spelling stored first.
int TClipboardFormats::Add(std::string_view s) {
  if (!AllowedForOwner(s)) return -1;
  int index;
  if (Find(s, index)) return index;  // duplicates are ignored
  strings_.insert(strings_.begin() + index, std::string(s));
  return index;
}

void TClipboardFormats::Insert(int index, std::string_view s) {
  if (!AllowedForOwner(s)) return;
  // A sorted list takes no positional insertion.
  (void)index;
  throw EStringListError("Operation not allowed on sorted list");
}

void TClipboardFormats::Delete(int index) {
  if (index < 0 || index >= Count()) throw EStringListError("List index out of bounds");
  strings_.erase(strings_.begin() + index);
}

}  // namespace qym::tree
