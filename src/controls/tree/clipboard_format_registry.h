// The process-wide registry of the clipboard formats trees offer, each with
// the tree class it is offered for and a priority (lower values first), and
// the per-tree list of format descriptions a tree is allowed to offer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qym::tree {

class TBaseDataTree;

// A tree class as the registry sees it: formats registered for a class are
// offered to that class and to its descendants.
struct TTreeClass {
  const char* Name;
  const TTreeClass* Parent;
  bool InheritsFrom(const TTreeClass& ancestor) const {
    for (const TTreeClass* c = this; c; c = c->Parent)
      if (c == &ancestor) return true;
    return false;
  }
};
extern const TTreeClass kBaseDataTreeClass;          // TBaseDataTree
extern const TTreeClass kCustomDataStringTreeClass;  // TCustomDataStringTree

// The predefined formats of text and UTF-16 text.
inline constexpr uint16_t kFormatText = 1;
inline constexpr uint16_t kFormatUnicodeText = 13;

// The platform's format description (FORMATETC), kept portably.
inline constexpr uint32_t kAspectContent = 1;
inline constexpr uint32_t kTymedHGlobal = 1;
inline constexpr uint32_t kTymedIStream = 4;
struct TFormatEtc {
  uint16_t cfFormat = 0;
  void* ptd = nullptr;
  uint32_t dwAspect = kAspectContent;
  int32_t lindex = -1;
  uint32_t tymed = kTymedHGlobal;
  friend bool operator==(const TFormatEtc&, const TFormatEtc&) = default;
};
using TFormatEtcArray = std::vector<TFormatEtc>;

struct TClipboardFormatListEntry {
  std::string Description;
  const TTreeClass* TreeClass;
  int Priority;
  TFormatEtc FormatEtc;
};

// Names of the predefined clipboard formats 1 to 16.
struct TClipboardFormatEntry {
  uint16_t ID;
  const char* Description;
};
extern const TClipboardFormatEntry StandardClipboardFormats[16];

class TClipboardFormats;

class TClipboardFormatList {
 public:
  ~TClipboardFormatList();

  void AddEntry(std::string_view description, const TTreeClass& treeClass, int priority,
                const TFormatEtc& formatEtc);
  void RemoveAll();
  // Every entry for TreeClass or one of its ancestors, in priority order;
  // with Allowed, only the descriptions Allowed contains.
  void ListFormatsFor(const TTreeClass& treeClass, TFormatEtcArray& formats,
                      const TClipboardFormats* allowed) const;
  // Scans from the last entry to the first; answers the entry's tree class
  // (and its format id) or nullptr, leaving FormatId as it was.
  const TTreeClass* FindByDescription(std::string_view description, uint16_t& formatId) const;

  size_t Count() const { return entries_.size(); }
  const TClipboardFormatListEntry& Entry(size_t i) const { return *entries_[i]; }

 private:
  void Sort(int l, int r);
  std::vector<std::unique_ptr<TClipboardFormatListEntry>> entries_;
};

// The registry, created by the first registration; nullptr before.
TClipboardFormatList* ClipboardFormatList();

// Registers Description with the platform and enters it; answers the id.
uint16_t RegisterNamedTreeFormat(std::string_view description, const TTreeClass& treeClass,
                                 int priority, uint32_t medium = kTymedHGlobal,
                                 void* targetDevice = nullptr, uint32_t aspect = kAspectContent,
                                 int32_t index = -1);
// Enters a predefined format (1 to 16 by its fixed description, 17 and above
// by the name the platform knows for it).
void RegisterStandardTreeFormat(uint32_t formatId, const TTreeClass& treeClass, int priority);

// The descriptions a tree may offer: sorted, case-insensitive, duplicates
// ignored, and only descriptions the registry knows for the owner's class.
class TClipboardFormats {
 public:
  explicit TClipboardFormats(TBaseDataTree& owner) : owner_(&owner) {}

  int Add(std::string_view s);
  void Insert(int index, std::string_view s);
  int IndexOf(std::string_view s) const;
  bool Find(std::string_view s, int& index) const;
  void Clear() { strings_.clear(); }
  void Delete(int index);
  int Count() const { return static_cast<int>(strings_.size()); }
  const std::string& operator[](int i) const { return strings_.at(static_cast<size_t>(i)); }
  const std::vector<std::string>& Strings() const { return strings_; }
  TBaseDataTree& Owner() const { return *owner_; }

 private:
  bool AllowedForOwner(std::string_view s) const;
  TBaseDataTree* owner_;
  std::vector<std::string> strings_;
};

// Case-insensitive comparison of 8-bit texts (ASCII letters folded).
int CompareText(std::string_view a, std::string_view b);

}  // namespace qym::tree
