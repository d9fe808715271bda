// The tree's platform where there is no Windows: a stand-in that hands out
// clipboard-format ids from its own name table and has no images.
#include <map>

#include "controls/tree/clipboard_format_registry.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree {

namespace {

// Stand-in for systems without a clipboard: registered names get ids from
// 0xC000 on, as the platform hands them out, matched without regard to case.
class PortableTreePlatform final : public ITreePlatform {
 public:
  uint32_t RegisterFormatName(std::string_view name) override {
    if (name.empty()) return 0;
    for (auto& [id, n] : names_)
      if (CompareText(n, name) == 0) return id;
    uint32_t id = next_++;
    names_[id] = std::string(name);
    return id;
  }
  std::string FormatName(uint32_t id) override {
    auto it = names_.find(id);
    return it == names_.end() ? std::string() : it->second;
  }
  bool OleInitialize() override { return false; }
  void OleUninitialize() override {}
  void TimeBeginPeriod(unsigned) override {}
  void TimeEndPeriod(unsigned) override {}
  void GetPlatformVersion(bool& isNT, unsigned& major, unsigned& minor) override {
    isNT = true;
    major = 10;
    minor = 0;
  }

 private:
  std::map<uint32_t, std::string> names_;
  uint32_t next_ = 0xC000;
};

}  // namespace

ITreePlatform& DefaultTreePlatform() {
  static PortableTreePlatform standIn;
  return standIn;
}

}  // namespace qym::tree
