/*
 * Keeps a process-wide table of atomic descriptor pointers, holding SHA-1 from its first use, and
 * finds descriptors by slot or by name. Registration checks a descriptor before storing its
 * pointer, and the lookups check signature and index again before handing it out. HashBuffer runs
 * a descriptor's Init, Update and Final over one context on the stack.
 */
#include "zip/hash_registry.h"

#include <array>
#include <atomic>
#include <new>

#include "zip/sha1.h"

namespace qym::zip {
namespace {

static_assert(sizeof(Sha1Context) <= sizeof(THashContext::storage));

// Usable only after Sha1DescInit has constructed a Sha1Context in the storage; std::launder gives
// access to that object through the byte array's address.
Sha1Context& AsSha1(THashContext& ctx) {
  return *std::launder(reinterpret_cast<Sha1Context*>(ctx.storage));
}

void Sha1DescInit(THashContext& ctx) { Sha1Init(*new (ctx.storage) Sha1Context); }
void Sha1DescFinal(THashContext& ctx, uint8_t* digest) { Sha1Final(AsSha1(ctx), digest); }
void Sha1DescUpdate(THashContext& ctx, const uint8_t* data, size_t length) {
  Sha1Update(AsSha1(ctx), data, length);
}

constexpr THashDescriptor kSha1Descriptor = {
    kHashSignature, kHashRecordSize, kHashVersion,   kSha1BlockLength, kSha1DigestLength,
    Sha1DescInit,   Sha1DescFinal,   Sha1DescUpdate, kSha1HashIndex,   "SHA1"};

using Registry = std::array<std::atomic<const THashDescriptor*>, kHashSlots>;

Registry& Slots() {
  static Registry slots;  // atomics start out null
  // The store is part of a static's initialization, so it runs once even when threads race, and
  // before the first caller gets the table. A later registration in the SHA-1 slot is therefore
  // not overwritten.
  static const bool sha1Registered = (slots[kSha1HashIndex].store(&kSha1Descriptor), true);
  (void)sha1Registered;
  return slots;
}

bool Valid(const THashDescriptor* d, uint32_t index) {
  return d && d->Signature == kHashSignature && d->Index == index;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = a.substr(0, kHashNameMax);
  b = b.substr(0, kHashNameMax);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace

const THashDescriptor& Sha1Descriptor() { return kSha1Descriptor; }

void RegisterHash(uint32_t index, const THashDescriptor* d) {
  if (index >= kHashSlots || !d) return;
  if (d->Index != index || d->Signature != kHashSignature || d->Version != kHashVersion ||
      d->RecordSize != kHashRecordSize)
    return;
  // Only the pointer is kept, so the descriptor must outlive its use through the registry. A
  // second registration in a slot replaces the first.
  Slots()[index].store(d);
}

const THashDescriptor* HashByIndex(uint32_t index) {
  if (index >= kHashSlots) return nullptr;
  const THashDescriptor* d = Slots()[index].load();
  return Valid(d, index) ? d : nullptr;
}

const THashDescriptor* HashByName(std::string_view name) {
  for (uint32_t i = 0; i < kHashSlots; ++i) {
    const THashDescriptor* d = Slots()[i].load();
    if (Valid(d, i) && SameName(d->Name, name)) return d;
  }
  return nullptr;
}

void HashBuffer(const THashDescriptor* d, uint8_t* digest, const uint8_t* data, size_t length) {
  if (!d || d->Signature != kHashSignature || !d->Init || !d->Update || !d->Final) return;
  THashContext ctx;
  d->Init(ctx);
  d->Update(ctx, data, length);
  d->Final(ctx, digest);
}

}  // namespace qym::zip
