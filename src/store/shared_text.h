// An immutable UTF-16 text shared between items. Most items carry the same
// owner, the same default boundary sets and empty application lists; one
// shared buffer keeps every item small: a single pointer, none for an empty
// text. Items live on the user-interface thread only, so the count is a
// plain integer.
#pragma once

#include <array>
#include <cstddef>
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
  // Whether both hold the very same buffer (or are both empty).
  bool SameBuffer(const TSharedText& other) const { return rep_ == other.rep_; }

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

// A fixed number of texts shared as one: items that carry the same texts
// (nearly all carry the default boundary sets and no application lists)
// share one buffer through a single pointer, none when every text is
// empty. Storing a text into a set shared with other items gives the item a
// set of its own first. The same single-thread rule as TSharedText.
template <size_t N>
class TSharedTextSet {
 public:
  TSharedTextSet() = default;
  explicit TSharedTextSet(const std::array<std::u16string_view, N>& texts) {
    for (size_t i = 0; i < N; ++i)
      if (!texts[i].empty()) Own().texts[i].assign(texts[i]);
  }
  TSharedTextSet(const TSharedTextSet& other) : rep_(other.rep_) {
    if (rep_) ++rep_->refs;
  }
  TSharedTextSet(TSharedTextSet&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  TSharedTextSet& operator=(TSharedTextSet other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
  }
  ~TSharedTextSet() { Release(); }

  const std::u16string& str(size_t i) const { return rep_ ? rep_->texts[i] : Empty(); }
  bool empty(size_t i) const { return str(i).empty(); }
  // Whether text `i` of both sets is the same.
  bool Same(size_t i, const TSharedTextSet& other) const { return rep_ == other.rep_ || str(i) == other.str(i); }

  // Stores `text` as text `i`; nothing when it is that text already.
  void Assign(size_t i, std::u16string_view text) {
    if (std::u16string_view(str(i)) == text) return;
    Own().texts[i].assign(text);
  }

 private:
  struct Rep {
    long refs;
    std::array<std::u16string, N> texts;
  };

  // The set, made the item's own.
  Rep& Own() {
    if (!rep_) {
      rep_ = new Rep{1, {}};
    } else if (rep_->refs > 1) {
      Rep* own = new Rep{1, rep_->texts};
      --rep_->refs;
      rep_ = own;
    }
    return *rep_;
  }
  void Release() {
    if (rep_ && --rep_->refs == 0) delete rep_;
    rep_ = nullptr;
  }
  static const std::u16string& Empty() {
    static const std::u16string empty;
    return empty;
  }

  Rep* rep_ = nullptr;
};

}  // namespace qym
