// An immutable UTF-16 text shared between items. Most items carry the same
// owner, the same default boundary sets and empty application lists; one
// shared buffer keeps every item small: a single pointer, none for an empty
// text. Items live on the user-interface thread only, so the count is a
// plain integer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qym {

class TSharedText {
 public:
  TSharedText() = default;
  explicit TSharedText(std::u16string_view text)
      : rep_(text.empty() ? nullptr : std::make_unique<Rep>(Rep{1, std::u16string(text)}).release()) {}
  TSharedText(const TSharedText& other) : rep_(other.rep_) {
    if (rep_) ++rep_->refs;
  }
  TSharedText(TSharedText&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  TSharedText& operator=(TSharedText other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
  }
  ~TSharedText() { Release(); }

  const std::u16string& str() const { return rep_ ? rep_->text : Empty(); }
  bool empty() const { return !rep_; }
  size_t size() const { return rep_ ? rep_->text.size() : 0; }

  bool operator==(std::u16string_view other) const { return std::u16string_view(str()) == other; }
  bool operator==(const TSharedText& other) const {
    return rep_ == other.rep_ || str() == other.str();
  }

  // Stores `text`, keeping the shared buffer when the text is the same.
  void Assign(std::u16string_view text) {
    if (std::u16string_view(str()) != text) *this = TSharedText(text);
  }

 private:
  struct Rep {
    long refs;
    std::u16string text;
  };

  void Release() {
    if (rep_ && --rep_->refs == 0) std::unique_ptr<Rep> last(rep_);
    rep_ = nullptr;
  }
  static const std::u16string& Empty() {
    static const std::u16string empty;
    return empty;
  }

  Rep* rep_ = nullptr;
};

}  // namespace qym
