// Helpers of the archive tests: streams that fail on purpose, an archive
// whose files live on a disk of limited size, temporary folders, and the
// peer tools (7-Zip, zip, unzip) run as processes (support/peer_tools.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base_errors.h"
#include "base/streams.h"
#include "zip/crypto_bytes.h"
#include "zip/salt_source.h"
#include "zip/za_exception.h"
#include "zip/zip_archive.h"
#include "support/peer_tools.h"
#include "zip_test_util.h"

namespace qym::zip::testing_util {

namespace fs = std::filesystem;

// A stream over another whose size may not grow past the bytes `capacity`
// names (-1: no limit; the caller may change it at any time): a write
// beyond it writes what fits and reports the short count, as a full disk
// does.
class LimitedStream final : public TStream {
 public:
  LimitedStream(std::unique_ptr<TStream> owned, const int64_t& capacity)
      : owned_(std::move(owned)), inner_(*owned_), capacity_(capacity) {}
  LimitedStream(TStream& inner, const int64_t& capacity) : inner_(inner), capacity_(capacity) {}

  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    if (capacity_ >= 0) {
      const int64_t room = std::max<int64_t>(capacity_ - inner_.Position(), 0);
      if (count > room) return room > 0 ? inner_.Write(buffer, room) : 0;
    }
    return inner_.Write(buffer, count);
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() override { return inner_.Size(); }
  void SetSize(int64_t size) override {
    if (capacity_ >= 0 && size > capacity_) throw EStreamError("disk full");
    inner_.SetSize(size);
  }

 private:
  std::unique_ptr<TStream> owned_;
  TStream& inner_;
  const int64_t& capacity_;
};

// A source whose reads fail with a program error after `goodReads` reads.
class FailingSource final : public TMemoryStream {
 public:
  explicit FailingSource(const std::vector<uint8_t>& bytes, int goodReads) : goodReads_(goodReads) {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetPosition(0);
  }
  int64_t Read(void* buffer, int64_t count) override {
    if (goodReads_-- <= 0) throw qym::Error("source failed");
    return TMemoryStream::Read(buffer, count);
  }

 private:
  int goodReads_;
};

// An archive whose file lies on a disk where it may hold at most
// `capacity` bytes (-1 for no limit); its temporary files have room.
class LimitedDiskArchive : public TZipArchive {
 public:
  int64_t capacity = -1;

 protected:
  std::unique_ptr<TStream> CreateFileStream(std::u16string_view fileName, uint16_t mode) override {
    std::unique_ptr<TStream> file = TZipArchive::CreateFileStream(fileName, mode);
    if (fileName != FileName) return file;
    return std::make_unique<LimitedStream>(std::move(file), capacity);
  }
};

// Disks as a test wants them: removable or not, with the free space it
// sets (the system's when negative), recording the labels they get, with
// files whose deletion fails a number of times.
class FakeDisks : public TZADisks {
 public:
  bool removable = false;
  int64_t free = -1;
  std::vector<std::u16string> labels;
  std::map<std::u16string, int> stuck;
  std::vector<std::u16string> cleared;  // files whose attributes were cleared

  int64_t FreeSpace(std::u16string_view path) override { return free >= 0 ? free : TZADisks::FreeSpace(path); }
  bool IsRemovable(std::u16string_view) override { return removable; }
  bool SetVolumeLabel(std::u16string_view, std::u16string_view label) override {
    labels.emplace_back(label);
    return true;
  }
  bool DeleteFile(std::u16string_view name) override {
    auto it = stuck.find(std::u16string(name));
    if (it != stuck.end() && it->second > 0) {
      --it->second;
      return false;
    }
    return TZADisks::DeleteFile(name);
  }
  bool SetAttributes(std::u16string_view name, uint32_t attributes) override {
    cleared.emplace_back(name);
    return TZADisks::SetAttributes(name, attributes);
  }
};

// Salt bytes A0, A1, A2, ... so archives can be compared byte for byte.
class FixedSalt final : public SaltSource {
 public:
  void FillSalt(uint8_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
  }
};

inline std::vector<uint8_t> ReadFileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFileBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> StreamBytes(TMemoryStream& s) {
  const auto v = s.View();
  return {v.begin(), v.end()};
}

using testing_support::ExitCode;
using testing_support::HaveTool;
using testing_support::Quoted;
using testing_support::RunCommand;

// Text that compresses, with a random tail so it is not trivial.
inline std::vector<uint8_t> SampleText(size_t lines, uint32_t seed = 42) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "phrase " + std::to_string(i) + ": {#date -format dd.mm.yyyy}\r\n";
  std::vector<uint8_t> v(text.begin(), text.end());
  const auto tail = Pattern(lines * 3, seed);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

}  // namespace qym::zip::testing_util
