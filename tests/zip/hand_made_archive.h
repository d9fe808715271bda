// Archives put together byte by byte in a test, for the forms other tools
// write and the program must read: names in any bytes and flags, extra
// fields, a central directory in another order than the entries, data in
// front of the archive.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qym::zip::testing_util {

inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}
inline void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& w) { v.insert(v.end(), w.begin(), w.end()); }
inline void Append(std::vector<uint8_t>& v, std::string_view s) { v.insert(v.end(), s.begin(), s.end()); }

inline uint32_t CrcOf(std::string_view bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// An extra field: id, data size, data.
inline std::vector<uint8_t> ExtraField(uint16_t id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v;
  Put16(v, id);
  Put16(v, static_cast<uint16_t>(data.size()));
  Append(v, data);
  return v;
}

// Info-ZIP's Unicode path field (0x7075): version 1, the CRC-32 of the
// header's name bytes, the UTF-8 name.
inline std::vector<uint8_t> UnicodePathField(std::string_view headerName, std::string_view utf8) {
  std::vector<uint8_t> data{1};
  Put32(data, CrcOf(headerName));
  Append(data, utf8);
  return ExtraField(0x7075, data);
}

struct HandEntry {
  HandEntry(std::string nameBytes, std::string text = {}, uint16_t flagBits = 0, std::vector<uint8_t> fields = {},
            uint16_t versionMadeBy = 20)
      : name(std::move(nameBytes)), content(std::move(text)), flags(flagBits), madeBy(versionMadeBy),
        extra(std::move(fields)) {}

  std::string name;     // the name bytes as stored
  std::string content;  // stored as it is (method 0) unless `method` says otherwise
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t madeBy = 20;
  std::vector<uint8_t> extra;  // the same in the local and the central header
  std::string data;            // the stored bytes when not the content itself
};

struct HandArchive {
  std::vector<HandEntry> entries;
  std::vector<size_t> centralOrder;  // the entries' order in the directory; empty: file order
  std::string stub;                  // bytes in front of the archive
  bool offsetsCountStub = true;      // false: offsets count from the end of the stub

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(stub.begin(), stub.end());
    std::vector<uint32_t> offsets;
    const size_t base = offsetsCountStub ? 0 : stub.size();
    for (const HandEntry& e : entries) {
      const std::string& stored = e.data.empty() ? e.content : e.data;
      offsets.push_back(static_cast<uint32_t>(out.size() - base));
      Put32(out, 0x04034B50);
      Header(out, e, stored);
      Append(out, e.name);
      Append(out, e.extra);
      Append(out, stored);
    }
    const size_t directory = out.size();
    std::vector<size_t> order = centralOrder;
    if (order.empty())
      for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
    for (size_t i : order) {
      const HandEntry& e = entries[i];
      Put32(out, 0x02014B50);
      Put16(out, e.madeBy);
      Header(out, e, e.data.empty() ? e.content : e.data);
      Put16(out, 0);     // comment length
      Put16(out, 0);     // disk
      Put16(out, 0);     // internal attributes
      Put32(out, 0x20);  // external attributes
      Put32(out, offsets[i]);
      Append(out, e.name);
      Append(out, e.extra);
    }
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(order.size()));
    Put16(out, static_cast<uint16_t>(order.size()));
    Put32(out, static_cast<uint32_t>(out.size() - directory - 12));
    Put32(out, static_cast<uint32_t>(directory - base));
    Put16(out, 0);
    return out;
  }

 private:
  // The fields from "version needed" to "extra length".
  static void Header(std::vector<uint8_t>& out, const HandEntry& e, const std::string& stored) {
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, 0x6000);                  // 12:00
    Put16(out, ((2024 - 1980) << 9) | (5 << 5) | 17);  // 2024-05-17
    Put32(out, CrcOf(e.content));
    Put32(out, static_cast<uint32_t>(stored.size()));
    Put32(out, static_cast<uint32_t>(e.content.size()));
    Put16(out, static_cast<uint16_t>(e.name.size()));
    Put16(out, static_cast<uint16_t>(e.extra.size()));
  }
};

}  // namespace qym::zip::testing_util
