// Loading and saving a phrase file of 100,000 phrases in its normal form,
// the zip archive with the AES-128 entry "phrases.qyb", against the sum of
// its stages done by the peers on the same bytes in the same run:
//   phrasefile_load/ours       the program reads the file into its main file
//                              (tree and indexes included);
//   phrasefile_load/stagesum   OpenSSL: the key from the password (PBKDF2),
//                              AES-128-CTR and HMAC-SHA1 over the entry's
//                              data; zlib: inflating it; pugixml: parsing the
//                              XML;
//   phrasefile_save/ours       the program saves the modified main file
//                              (document, archive, ".tmp" flushed to the disk,
//                              replace keeping the ".bak");
//   phrasefile_save/stagesum   pugixml writing the same XML; zlib deflating
//                              it at the archive's level (1); OpenSSL: PBKDF2,
//                              AES-128-CTR and HMAC-SHA1 over the result.
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/streams.h"
#include "services/scramble.h"
#include "store/main_file.h"
#include "store/phrase_bench_document.h"
#include "store/zip_container.h"
#include "warm_heap.h"

namespace qym {
namespace {

using namespace qym::bench;

constexpr int kDeflateLevel = 1;  // the archive component's default mode

std::filesystem::path BenchFolder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / "qym-bench-phrasefile-zip";
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void UseArchives() {
  ResetStoreSettings();
  StoreSettings().Container = &ZipPhraseContainer();
}

// The phrase file as the program writes it, made once.
const std::u16string& ArchivePath() {
  static const std::u16string path = [] {
    const std::string& doc = PhraseDocument();
    UseArchives();
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
    TMemoryStream stored;
    ZipPhraseContainer().Create(main)->Finish(doc, stored);
    const auto native = BenchFolder() / "load.qyb";
    std::ofstream(native, std::ios::binary | std::ios::trunc).write(
        reinterpret_cast<const char*>(stored.Memory()), std::streamsize(stored.Size()));
    return WidePath(native);
  }();
  return path;
}

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parts of the archive's only entry: the AES salt and the encrypted
// data (between the password verifier and the authentication code).
struct EntryParts {
  std::string salt;
  std::string encrypted;
};

EntryParts ArchiveEntry(const std::string& archive) {
  auto u16 = [&](size_t at) { return size_t(uint8_t(archive[at])) | size_t(uint8_t(archive[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const size_t compressed = u32(18);
  const size_t data = 30 + u16(26) + u16(28);
  constexpr size_t kSalt = 8, kVerifier = 2, kMac = 10;
  return {archive.substr(data, kSalt), archive.substr(data + kSalt + kVerifier, compressed - kSalt - kVerifier - kMac)};
}

std::string Deflated(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// PBKDF2 for the AES and HMAC keys, AES-128-CTR over `data` into `out`,
// and HMAC-SHA1 over the encrypted bytes, as the entry encryption does.
void OpensslEntryCrypto(const std::string& salt, const uint8_t* data, size_t size, uint8_t* out, bool encrypt) {
  uint8_t keys[34];
  PKCS5_PBKDF2_HMAC(kScrambleKey.data(), int(kScrambleKey.size()), reinterpret_cast<const uint8_t*>(salt.data()),
                    int(salt.size()), 1000, EVP_sha1(), sizeof keys, keys);
  const uint8_t iv[16] = {1};
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(cipher, EVP_aes_128_ctr(), nullptr, keys, iv);
  int produced = 0;
  EVP_EncryptUpdate(cipher, out, &produced, data, int(size));
  EVP_CIPHER_CTX_free(cipher);
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  EVP_MAC_init(ctx, keys + 16, 16, params);
  EVP_MAC_update(ctx, encrypt ? out : data, size);
  uint8_t code[20];
  size_t codeSize = 0;
  EVP_MAC_final(ctx, code, &codeSize, sizeof code);
  EVP_MAC_CTX_free(ctx);
  benchmark::DoNotOptimize(code);
}

// ------------------------------------------------------------------ load

void LoadOurs(benchmark::State& state) {
  const std::u16string& path = ArchivePath();
  UseArchives();
  LoadRuns(state, path);
}
BENCHMARK(LoadOurs)->Name("phrasefile_load/ours")->Unit(benchmark::kMillisecond);

void LoadStageSum(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  const EntryParts entry = ArchiveEntry(FileBytes(ArchivePath()));
  const std::string compressed = Deflated(doc);
  std::vector<uint8_t> decrypted(entry.encrypted.size());
  std::string inflated(doc.size(), '\0');
  std::string copy = doc;
  for (auto _ : state) {
    OpensslEntryCrypto(entry.salt, reinterpret_cast<const uint8_t*>(entry.encrypted.data()), entry.encrypted.size(),
                       decrypted.data(), false);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(inflated.data());
    z.avail_out = uInt(inflated.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
    state.PauseTiming();
    std::memcpy(copy.data(), inflated.data(), copy.size());
    state.ResumeTiming();
    pugi::xml_document xml;
    if (!xml.load_buffer_inplace(copy.data(), copy.size())) state.SkipWithError("pugixml failed");
    benchmark::DoNotOptimize(xml.first_child());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}
BENCHMARK(LoadStageSum)->Name("phrasefile_load/stagesum")->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ save

void SaveOurs(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  UseArchives();
  const auto native = BenchFolder() / "save.qyb";
  std::ofstream(native, std::ios::binary | std::ios::trunc) << doc;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  main.SetSource(WidePath(native), u"", lkLocal, u"");
  if (!TreeComplete(main)) state.SkipWithError("the tree is incomplete");
  for (auto _ : state) {
    main.SetModified(true);
    main.Flush();
    if (main.Modified()) state.SkipWithError("not saved");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}
BENCHMARK(SaveOurs)->Name("phrasefile_save/ours")->Unit(benchmark::kMillisecond);

// pugixml writes into memory as the program collects its document.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void SaveStageSum(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  const EntryParts entry = ArchiveEntry(FileBytes(ArchivePath()));
  pugi::xml_document xml;
  if (!xml.load_buffer(doc.data(), doc.size())) state.SkipWithError("pugixml failed");
  StringWriter writer;
  writer.text.reserve(doc.size() + doc.size() / 4);
  std::string compressed;
  std::vector<uint8_t> encrypted;
  for (auto _ : state) {
    writer.text.clear();
    xml.save(writer, "", pugi::format_raw);
    benchmark::DoNotOptimize(writer.text.data());
    compressed = Deflated(doc);
    encrypted.resize(compressed.size());
    OpensslEntryCrypto(entry.salt, reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size(),
                       encrypted.data(), true);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
  state.counters["xml_mb"] = double(writer.text.size()) / 1e6;
}
BENCHMARK(SaveStageSum)->Name("phrasefile_save/stagesum")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
