// Items carried from one phrase tree to another through the tree's own
// clipboard and drag format ("Data Tree Data"), also between two runs of
// the program: the tree stream holds the nodes and their nesting, and each
// node's user chunk holds its item's record.
//
// A record: the four bytes "QYMT", one byte of the item's kind (1 folder,
// 2 phrase, 3 variable, 4 separator), a 32-bit little-endian length N and
// N bytes of the item's own values as a phrase document writes them (flat
// "<name>value</name>" elements, texts as Base64 of UTF-8). A folder's
// children are nodes of their own. Pictures, embedded documents and the
// pictures of HTML stay behind: they live in the giving phrase file.
//
// What comes in is someone else's: a record is checked whole (its length
// against the chunk and kMaxTransferRecordBytes, its values flat elements
// of names that open no item), the items are read by the phrase-file
// reader with its own limits, and they are placed one by one through the
// folder's insertion check (stored_limits.h). Anything refused raises
// `EQymDataError` with the reason, and the folder is as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams.h"
#include "store/store_errors.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

// The largest record taken: a phrase file holds no value larger (its
// decoded values stay within kMaxDecodedBytesPerFile).
inline constexpr uint32_t kMaxTransferRecordBytes = uint32_t(160) << 20;

// One transferred item: its element name ("folder", "phrase", "variable",
// "separator"), its values and its children.
struct TTransferItem {
  std::string Element;
  std::string Values;
  std::vector<TTransferItem> Children;
};

// A record that cannot be taken.
class ETransferRecordError : public EQymDataError {
 public:
  using EQymDataError::EQymDataError;
};

// The record of `item` (an included file or a list carries none: empty).
std::string ItemTransferRecord(TCustomQymData& item);

// Reads the record at the stream's position, at most `available` bytes.
// Raises ETransferRecordError for bytes that are no whole, valid record.
TTransferItem ReadItemTransferRecord(TStream& stream, int64_t available);

// The phrase document of the items, as the reader reads it.
std::string TransferDocument(const std::vector<TTransferItem>& items);

// Puts the items into `folder`, after `after` (none: first), in their
// order; answers the items placed. On any refusal nothing stays and the
// error is raised.
std::vector<TCustomQymData*> PlaceTransferredItems(const std::vector<TTransferItem>& items, TCustomQymFolder& folder,
                                                   TCustomQymData* after);

}  // namespace qym
