// The stages of a phrase file's load as the peers do them, one after the
// other on one thread: reading the file; OpenSSL deriving the keys
// (PBKDF2), checking the entry's HMAC-SHA1 and decrypting its AES-128
// counter mode into the archive's own deflated bytes; zlib inflating them
// into a new buffer; pugixml parsing that buffer in place into its
// document. The load benchmarks' stage sum, in the benchmark process and
// in a process of its own (qym_load_probe).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "services/scramble.h"

namespace qym::bench {

// A buffer of `size` bytes that nobody fills first.
inline std::unique_ptr<uint8_t[]> RawBuffer(size_t size) { return std::make_unique_for_overwrite<uint8_t[]>(size); }

struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

inline FileBytes ReadFile(const std::filesystem::path& path) {
  FileBytes file;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file;
  const off_t size = lseek(fd, 0, SEEK_END);
  lseek(fd, 0, SEEK_SET);
  file.data = RawBuffer(size_t(size));
  for (ssize_t n;
       file.size < size_t(size) && (n = read(fd, file.data.get() + file.size, size_t(size) - file.size)) > 0;)
    file.size += size_t(n);
  close(fd);
  return file;
}

// The archive's only entry: where its AES data starts (the salt), its sizes.
struct EntryLayout {
  size_t salt = 0;       // offset of the 8-byte salt
  size_t encrypted = 0;  // offset of the encrypted deflated bytes
  size_t size = 0;       // their count
  size_t inflated = 0;   // the document's size
};
inline constexpr size_t kSaltSize = 8, kVerifierSize = 2, kMacSize = 10;

inline uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline EntryLayout EntryOf(const uint8_t* archive) {
  EntryLayout e;
  e.salt = 30 + Little(archive + 26, 2) + Little(archive + 28, 2);
  e.encrypted = e.salt + kSaltSize + kVerifierSize;
  e.size = Little(archive + 18, 4) - kSaltSize - kVerifierSize - kMacSize;
  e.inflated = Little(archive + 22, 4);
  return e;
}

// OpenSSL's part of the entry encryption: the 34 bytes of keys from the
// password and salt (PBKDF2-HMAC-SHA1, 1000 rounds), AES-128 over the data
// with the archive format's counter (a 128-bit little-endian number from 1,
// which OpenSSL's big-endian counter mode cannot count: its cipher encrypts
// the counter blocks, as any implementation of the format must), and the
// HMAC-SHA1 of the encrypted bytes.
class EntryCrypto {
 public:
  EntryCrypto(const uint8_t* salt) {
    PKCS5_PBKDF2_HMAC(kScrambleKey.data(), int(kScrambleKey.size()), salt, int(kSaltSize), 1000, EVP_sha1(),
                      sizeof keys_, keys_);
  }
  const uint8_t* Verifier() const { return keys_ + 32; }

  void Crypt(uint8_t* data, size_t size) const {
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, keys_, nullptr);
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    constexpr size_t kChunk = 4096;
    alignas(16) uint8_t counters[kChunk], stream[kChunk];
    uint64_t counter = 1;
    for (size_t at = 0; at < size; at += kChunk) {
      const size_t n = std::min(kChunk, size - at);
      const size_t blocks = (n + 15) / 16;
      for (size_t b = 0; b < blocks; ++b, ++counter) {
        std::memcpy(counters + 16 * b, &counter, 8);
        std::memset(counters + 16 * b + 8, 0, 8);
      }
      int produced = 0;
      EVP_EncryptUpdate(cipher, stream, &produced, counters, int(blocks * 16));
      for (size_t i = 0; i < n; ++i) data[at + i] ^= stream[i];
    }
    EVP_CIPHER_CTX_free(cipher);
  }

  void Mac(const uint8_t* data, size_t size, uint8_t* code) const {
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, keys_ + 16, 16, params);
    EVP_MAC_update(ctx, data, size);
    size_t codeSize = 0;
    uint8_t full[20];
    EVP_MAC_final(ctx, full, &codeSize, sizeof full);
    EVP_MAC_CTX_free(ctx);
    std::memcpy(code, full, kMacSize);
  }

 private:
  uint8_t keys_[34];
};

// What the peers' load leaves: pugixml's document and the buffer it parsed
// in place.
struct PeerDocument {
  std::unique_ptr<uint8_t[]> bytes;
  std::unique_ptr<pugi::xml_document> xml;
};

// The peers' load of the archive at `path` into `loaded`; null, or what
// failed.
inline const char* PeerLoad(const std::filesystem::path& path, PeerDocument& loaded) {
  FileBytes file = ReadFile(path);
  if (file.size < 30) return "the archive cannot be read";
  const EntryLayout entry = EntryOf(file.data.get());
  uint8_t* encrypted = file.data.get() + entry.encrypted;
  const EntryCrypto crypto(file.data.get() + entry.salt);
  uint8_t code[kMacSize];
  crypto.Mac(encrypted, entry.size, code);
  if (std::memcmp(code, encrypted + entry.size, kMacSize) != 0 ||
      std::memcmp(crypto.Verifier(), file.data.get() + entry.salt + kSaltSize, kVerifierSize) != 0)
    return "the entry's password check or code does not match";
  crypto.Crypt(encrypted, entry.size);
  loaded.bytes = RawBuffer(entry.inflated);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = encrypted;
  z.avail_in = uInt(entry.size);
  z.next_out = loaded.bytes.get();
  z.avail_out = uInt(entry.inflated);
  const int inflated = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (inflated != Z_STREAM_END) return "inflate failed";
  file = {};
  loaded.xml = std::make_unique<pugi::xml_document>();
  if (!loaded.xml->load_buffer_inplace(loaded.bytes.get(), entry.inflated)) return "pugixml failed";
  return nullptr;
}

}  // namespace qym::bench
