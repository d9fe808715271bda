// A picture handed to a phrase as an object (the picture classes fill
// this interface): the item model keeps only the picture's file bytes,
// which the object writes.
#pragma once

#include <memory>
#include <string>

namespace qym {

// A decoded picture.
class IPicture {
 public:
  virtual ~IPicture() = default;
  // The picture's own file form, as its class writes it.
  virtual void SaveToBytes(std::string& bytes) const = 0;
  virtual std::unique_ptr<IPicture> Clone() const = 0;
};

}  // namespace qym
