// The tree stream: a header, a node count and one anchor chunk per node,
// holding the node's base chunk (its fields, then its children's anchors),
// its user chunk and, in the string tree, its caption chunk.
//
// Streams from outside (files, the clipboard, drops) are checked whole
// before the tree changes: a chunk whose size is negative or larger than
// what holds it, a child count the remaining bytes cannot hold, an odd
// caption size, a second base chunk in one node or too deep a nesting are
// refused with EDataTreeError and the tree is left as it was.
#include <cstring>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_stream_io.h"

namespace qym::tree {

namespace {

// The header is six 16-bit units: these five marks, with the version number between the third and
// fourth of them, at byte offset 6.
constexpr uint16_t kMagic0 = 0x2045;
constexpr uint16_t kMagic1 = u'D';
constexpr uint16_t kMagic2 = u'T';
constexpr uint16_t kMagic4 = u' ';
constexpr uint16_t kMagic5 = 0x2046;

// The node states a stream may carry; transient states never come back.
constexpr uint16_t kStoredStatesMask = 0xDDE9;
// Narrower than the mask used for writing. A stored vsClearing or vsToggling bit, for instance,
// passes that mask but is dropped here, so a loaded node cannot appear to be in the middle of an
// operation.
constexpr uint16_t kReadStatesMask = vsInitialized | vsDisabled | vsExpanded | vsHasChildren | vsVisible |
                                     vsSelected | vsAllChildrenHidden | vsMultiline;

// Values are put together byte by byte, so the result does not depend on the byte order or
// alignment rules of the machine.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writers pass a size of 0 first, because the length is unknown until the body is written;
// CloseChunkHeader then fills it in.
void WriteChunkHeader(TStream& s, int32_t type, int32_t size) {
  WriteI32(s, type);
  WriteI32(s, size);
}

[[noreturn]] void AnchorMissing() {
  throw EDataTreeError("Stream data corrupt. A node's anchor chunk is missing.", hcTFCorruptStream1);
}
[[noreturn]] void UnexpectedData() {
  throw EDataTreeError("Stream data corrupt. Unexpected data after node's end position.", hcTFCorruptStream2);
}
[[noreturn]] void Corrupt(const char* what) {
  throw EDataTreeError(std::string("Stream data corrupt. ") + what, hcTFCorruptStream2);
}

// The base chunk's fields in either layout.
struct NodeFields {
  uint32_t ChildCount = 0;
  // Kept at 32 bits although a node record holds only 16, so that ReadFields can refuse a value
  // above 65535 before it is narrowed.
  uint32_t NodeHeight = 0;
  uint16_t States = 0;
  uint8_t Align = 0;
  uint8_t CheckState = 0;
  uint8_t CheckType = 0;
};

NodeFields ReadFields(TStream& s, int version) {
  NodeFields f;
  if (version < 2) {
    uint8_t b[BaseChunkFieldsSizeV1];
    s.ReadBuffer(b, sizeof b);
    f.ChildCount = GetU32(b);
    f.NodeHeight = GetU32(b + 4);
    uint8_t state = b[8];
    // The older layout has one state byte: the low seven bits keep their meaning, the top bit
    // stands for vsSelected, and vsVisible is always added. A byte of 0xA1 becomes 0x21 | 0x80 |
    // 0x100 = 0x01A1.
    f.States = static_cast<uint16_t>((state & 0x7F) | vsVisible | ((state & 0x80) ? vsSelected : 0));
    f.Align = b[9];
    f.CheckState = b[10];
    f.CheckType = b[11];
  } else {
    uint8_t b[BaseChunkFieldsSize];
    s.ReadBuffer(b, sizeof b);
    f.ChildCount = GetU32(b);
    f.NodeHeight = GetU32(b + 4);
    f.States = GetU16(b + 8);
    f.Align = b[10];
    f.CheckState = b[11];
    f.CheckType = b[12];
  }
  // CheckNodeChunk reads the fields through this function too, so a height that is too large
  // already surfaces during the check, as ERangeError rather than EDataTreeError.
  if (f.NodeHeight > 65535) throw ERangeError("Range check error: a stored node height is above 65535.");
  return f;
}

size_t FieldsSize(int version) { return version < 2 ? BaseChunkFieldsSizeV1 : BaseChunkFieldsSize; }
size_t MinNodeSize(int version) { return version < 2 ? MinNodeStreamSizeV1 : MinNodeStreamSize; }

// Puts the stream back where it was when the check ends, whatever happens.
struct PositionKeeper {
  TStream& stream;
  int64_t pos;
  ~PositionKeeper() { stream.SetPosition(pos); }
};

}  // namespace

// ---- Writing ----

void TBaseDataTree::SaveToStream(TStream& Stream, PDataNode Node) {
  uint8_t header[12];
  const uint16_t units[6] = {kMagic0, kMagic1, kMagic2, TreeStreamVersion, kMagic4, kMagic5};
  for (int i = 0; i < 6; ++i) PutU16(header + 2 * i, units[i]);
  Stream.WriteBuffer(header, sizeof header);
  // A null node or the hidden root stands for the whole tree: the count is then the number of
  // top-level nodes, and the root itself gets no chunk.
  if (Node && Node != root_) {
    WriteI32(Stream, 1);
    WriteNode(Stream, Node);
  } else {
    WriteI32(Stream, static_cast<int32_t>(root_->ChildCount));
    for (PDataNode child = root_->FirstChild; child; child = child->NextSibling) WriteNode(Stream, child);
  }
}

void TBaseDataTree::WriteNode(TStream& Stream, PDataNode Node) {
  // Initialising has to come before any byte of the node is written, because the base chunk stores
  // the child count ahead of the children. WriteChunks calls back here for each child, so with
  // toInitOnSave the whole subtree is created as it is saved.
  if (MiscOptions().Contains(toInitOnSave)) {
    EnsureInitialized(Node);
    if ((Node->States & vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  int64_t start = Stream.Position();
  WriteChunkHeader(Stream, AnchorChunk, 0);
  WriteChunks(Stream, Node);
  CloseChunkHeader(Stream, start, Stream.Position());
}

// A node's existing children are always written, initialised or not, so
// that what is written can be read back.
void TBaseDataTree::WriteChunks(TStream& Stream, PDataNode Node) {
  int64_t baseStart = Stream.Position();
  WriteChunkHeader(Stream, BaseChunk, 0);
  // The offsets must match those in the newer branch of ReadFields: count at 0, height at 4,
  // states at 8, then one byte each for alignment, check state and check type.
  uint8_t f[BaseChunkFieldsSize] = {};
  PutU32(f, Node->ChildCount);
  PutU32(f + 4, Node->NodeHeight);
  PutU16(f + 8, static_cast<uint16_t>(Node->States & kStoredStatesMask));
  f[10] = Node->Align;
  f[11] = Node->CheckState;
  f[12] = Node->CheckType;
  Stream.WriteBuffer(f, sizeof f);
  // The children lie inside the base chunk, so its size covers the fields and the complete
  // subtree, and it can only be closed after the last child.
  for (PDataNode child = Node->FirstChild; child; child = child->NextSibling) WriteNode(Stream, child);
  CloseChunkHeader(Stream, baseStart, Stream.Position());

  int64_t userStart = Stream.Position();
  WriteChunkHeader(Stream, UserChunk, 0);
  DoSaveUserData(Outside(Node), Stream);
  int64_t end = Stream.Position();
  // When the application wrote nothing, the empty header is taken back. With userStart at 100 and
  // end at 108, the position returns to 100 and the stream loses its last 8 bytes. The cut is made
  // at the stream's end, so the node has to be the last thing in the stream.
  if (end == userStart + static_cast<int64_t>(ChunkHeaderSize)) {
    Stream.SetPosition(userStart);
    Stream.SetSize(Stream.Size() - static_cast<int64_t>(ChunkHeaderSize));
  } else {
    CloseChunkHeader(Stream, userStart, end);
  }
}

// The stored size leaves out the header. For a chunk from 100 to 150 the value 150 - 100 - 8 = 42
// is written at 104, after which the position goes back to 150 so that writing can continue.
void TBaseDataTree::CloseChunkHeader(TStream& Stream, int64_t StartPos, int64_t TargetPos) {
  Stream.SetPosition(StartPos + 4);
  WriteI32(Stream, static_cast<int32_t>(TargetPos - StartPos - static_cast<int64_t>(ChunkHeaderSize)));
  Stream.SetPosition(TargetPos);
}

// ---- Checking ----

void TBaseDataTree::CheckNodeChunks(TStream& Stream, int Version, int64_t Count) const {
  PositionKeeper keep{Stream, Stream.Position()};
  int64_t size = Stream.Size();
  // A negative Count means nodes up to the end of the stream. The loop also stops at the end when
  // Count promises more nodes than are there; LoadFromStream repeats the same condition, so both
  // passes visit the same nodes.
  for (int64_t n = 0; Stream.Position() < size && (Count < 0 || n < Count); ++n)
    CheckNodeChunk(Stream, Version, size, 1);
}

// Walks one anchor chunk the way ReadNode and ReadChunk do, but creates no records. End is the end
// of the enclosing chunk, so a child cannot claim bytes beyond its parent, and Depth bounds the
// recursion.
void TBaseDataTree::CheckNodeChunk(TStream& Stream, int Version, int64_t End, size_t Depth) const {
  if (Depth > MaxStreamNodeDepth) Corrupt("The nodes are nested too deeply.");
  int64_t pos = Stream.Position();
  if (End - pos < static_cast<int64_t>(ChunkHeaderSize)) AnchorMissing();
  int32_t type = ReadI32(Stream);
  int32_t size = ReadI32(Stream);
  if (type != AnchorChunk) AnchorMissing();
  pos += static_cast<int64_t>(ChunkHeaderSize);
  if (size < 0 || size > End - pos) Corrupt("A chunk is larger than the data that holds it.");
  int64_t anchorEnd = pos + size;
  bool haveBase = false;
  while (Stream.Position() < anchorEnd) {
    if (anchorEnd - Stream.Position() < static_cast<int64_t>(ChunkHeaderSize)) UnexpectedData();
    int32_t chunkType = ReadI32(Stream);
    int32_t chunkSize = ReadI32(Stream);
    int64_t bodyStart = Stream.Position();
    if (chunkSize < 0 || chunkSize > anchorEnd - bodyStart) Corrupt("A chunk is larger than the data that holds it.");
    int64_t chunkEnd = bodyStart + chunkSize;
    switch (chunkType) {
      case BaseChunk: {
        if (haveBase) Corrupt("A node has more than one base chunk.");
        haveBase = true;
        // This test must precede the subtraction below: it guarantees that the position after the
        // fields is not past chunkEnd. A negative difference cast to unsigned would be huge and
        // let any child count through.
        if (chunkSize < static_cast<int64_t>(FieldsSize(Version))) Corrupt("A node's base chunk is too small.");
        NodeFields f = ReadFields(Stream, Version);
        // The product is formed in 64 bits, so a count near the 32-bit limit cannot wrap round to
        // a small number. Bounding the count by the smallest possible node also keeps a few bytes
        // from asking for millions of records.
        if (static_cast<uint64_t>(f.ChildCount) * MinNodeSize(Version) >
            static_cast<uint64_t>(chunkEnd - Stream.Position()))
          Corrupt("A node's child count does not fit the data.");
        for (uint32_t i = 0; i < f.ChildCount; ++i) CheckNodeChunk(Stream, Version, chunkEnd, Depth + 1);
        // The children have to fill the rest of the base chunk exactly; bytes left over after the
        // last one are refused.
        if (Stream.Position() != chunkEnd) UnexpectedData();
        break;
      }
      case CaptionChunk:
        if (chunkSize % 2 != 0) Corrupt("A caption has an odd size.");
        Stream.SetPosition(chunkEnd);
        break;
      // User chunks and unknown types end up here. Only their size is checked, since the content
      // of a user chunk has meaning to the application alone.
      default:
        Stream.SetPosition(chunkEnd);
        break;
    }
  }
}

// ---- Reading ----

void TBaseDataTree::LoadFromStream(TStream& Stream) {
  if (ReadOnly()) return;
  Clear();
  if (Stream.Size() - Stream.Position() < 12)
    throw EDataTreeError("Unable to load tree structure, not enough data available.", hcTFStreamTooSmall);
  uint8_t header[12];
  Stream.ReadBuffer(header, sizeof header);
  // The version at offset 6 is left out of this comparison and tested on its own, so that a newer
  // stream is reported as an unknown version and not as a wrong format.
  if (GetU16(header) != kMagic0 || GetU16(header + 2) != kMagic1 || GetU16(header + 4) != kMagic2 ||
      GetU16(header + 10) != kMagic5)
    throw EDataTreeError("Unable to load tree structure, the format is wrong.", hcTFWrongStreamFormat);
  int version = GetU16(header + 6);
  if (version > TreeStreamVersion)
    throw EDataTreeError("Unable to load tree structure, the version is unknown.", hcTFWrongStreamVersion);
  int64_t count = -1;  // version 1: nodes follow until the stream ends
  if (version >= 2) {
    if (Stream.Size() - Stream.Position() < 4)
      throw EDataTreeError("Unable to load tree structure, not enough data available.", hcTFStreamTooSmall);
    count = ReadI32(Stream);
    if (count < 0) Corrupt("The node count is negative.");
  }
  // The check puts the position back to the first node, so the loop below starts reading where the
  // check started.
  CheckNodeChunks(Stream, version, count);
  BeginUpdate();
  try {
    for (int64_t n = 0; Stream.Position() < Stream.Size() && (count < 0 || n < count); ++n) {
      PDataNode node = CreateNodeRecord();
      // The node is linked before its data is read, because InternalAddFromStream carries the
      // growth in count and height up through the node's parent.
      InternalConnectNode(node, root_, amAddChildLast, *this);
      InternalAddFromStream(Stream, version, node);
    }
    DoNodeCopied(nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseDataTree::LoadFromFile(const std::u16string& FileName) {
  // Read with write sharing denied, then parsed from memory: the checks and
  // the loader ask for the position and the size many times.
  TUniMemoryStream stream;
  stream.LoadFromFile(FileName);
  LoadFromStream(stream);
}

bool TBaseDataTree::AddNodesFromStream(TStream& Stream, PDataNode TargetNode, TDTNodeAttachMode Mode,
                                       bool FromThisTree) {
  if (ReadOnly() || Mode == amNoWhere) return false;
  // These streams have no header and no count: they are bare anchor chunks in the current layout,
  // read until the stream ends.
  CheckNodeChunks(Stream, TreeStreamVersion, -1);
  PDataNode target = Resolve(TargetNode);
  // The hidden root has no siblings, so a place before or after it is turned into its first or
  // last child.
  if (target == root_) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  } else {
    // A target that announces children but has no records yet gets them made now. Once a streamed
    // node is attached, ChildCount is no longer 0 and this test would not recognise the case.
    if (!(target->States & vsInitialized))
      InitNode(target);
    else if ((target->States & vsHasChildren) && target->ChildCount == 0)
      InitChildren(target);
  }
  BeginUpdate();
  try {
    while (Stream.Position() < Stream.Size()) {
      PDataNode node = CreateNodeRecord();
      InternalConnectNode(node, target, Mode, *this);
      InternalAddFromStream(Stream, TreeStreamVersion, node);
      // The application is asked only after the node has been read with its subtree, so it can
      // decide by the content. A refusal therefore has to delete a complete node.
      if (DoNodeCopying(node, Outside(target))) {
        DoNodeCopied(node);
        StructureChange(node, FromThisTree ? crNodeCopied : crNodeAdded);
      } else {
        // The deletion reports itself; the record is gone afterwards.
        DeleteNode(node, true);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return true;
}

void TBaseDataTree::InternalAddFromStream(TStream& Stream, int Version, PDataNode Node) {
  Node = Resolve(Node);
  PDataNode parent = Node == root_ ? nullptr : Node->Parent;
  // What the node adds to its ancestors before and after reading; the
  // difference goes up the chain, whatever the depth of the node.
  auto contribution = [&]() -> int64_t {
    return parent && (Node->States & vsVisible) && (parent->States & vsExpanded) ? Node->TotalHeight : 0;
  };
  auto shown = [&]() -> uint32_t {
    if (Node == root_) return CountVisibleChildren(root_);
    return FullyVisible(Node) ? 1 + CountVisibleChildren(Node) : 0;
  };
  // These three values must be taken before reading, since ReadChunk overwrites the node's states
  // and heights. If TotalCount was 1 before and is 5 afterwards, settle sends 4 up to the
  // ancestors.
  uint32_t countBefore = Node->TotalCount;
  int64_t heightBefore = contribution();
  uint32_t shownBefore = shown();
  auto settle = [&]() {
    if (parent) {
      AdjustTotalCount(parent, static_cast<int64_t>(Node->TotalCount) - countBefore, true);
      AdjustTotalHeight(parent, contribution() - heightBefore, true);
      if (parent != root_) DetermineHiddenChildrenFlag(parent);
    }
    // The node's old share is exchanged for its new one: with 10 visible nodes, 1 shown before and
    // 3 now, the result is 12.
    visibleCount_ = visibleCount_ - shownBefore + shown();
    InvalidateCache();
  };
  try {
    ReadNode(Stream, Version, Node);
  } catch (...) {
    // A failed read can leave some children attached and counted in the node, so the ancestors are
    // brought into line before the error goes on.
    settle();
    throw;
  }
  settle();

  // The selection flags that came with the nodes: taken into the selection
  // with toMultiSelect, dropped otherwise. Only the nodes just read are
  // looked at.
  ClearTempCache();
  // The walk ends at the first node behind the subtree: the next sibling of the node or, failing
  // that, of its nearest ancestor that has one. It stays null when the subtree is the last in the
  // tree, and the walk then runs to the end.
  PDataNode stop = nullptr;
  PDataNode run = Node;
  if (Node == root_) {
    run = root_->FirstChild;
  } else {
    for (PDataNode p = Node; p != root_; p = p->Parent)
      if (p->NextSibling) {
        stop = p->NextSibling;
        break;
      }
  }
  bool multi = SelectionOptions().Contains(toMultiSelect);
  int index = 0;
  for (; run && run != stop; run = GetNextNoInit(run)) {
    if (!(run->States & vsSelected)) continue;
    if (multi) {
      // The flag was copied from the stream, so it does not prove that the node is in the
      // selection list. Only nodes not found there are collected, and they are added in one call.
      if (!FindNodeInSelection(run, index, -1, -1)) AddToTempCache(run);
    } else {
      run->States &= static_cast<uint16_t>(~vsSelected);
    }
  }
  if (multi && tempNodeCount_ > 0) AddToSelection(tempNodeCache_.data(), tempNodeCount_, true);
  ClearTempCache();
}

// Reads one anchor chunk into an existing record and hands each inner chunk to ReadChunk, which
// comes back here for the children. Chunk sizes are tested again, this time against the stream's
// size; a child that runs past its parent is caught by the position test after the child loop.
void TBaseDataTree::ReadNode(TStream& Stream, int Version, PDataNode Node) {
  int64_t size = Stream.Size();
  if (size - Stream.Position() < static_cast<int64_t>(ChunkHeaderSize)) AnchorMissing();
  int32_t type = ReadI32(Stream);
  int32_t chunkSize = ReadI32(Stream);
  if (type != AnchorChunk) AnchorMissing();
  if (chunkSize < 0 || chunkSize > size - Stream.Position()) Corrupt("A chunk is larger than the data that holds it.");
  int64_t end = Stream.Position() + chunkSize;
  while (Stream.Position() < end) {
    if (end - Stream.Position() < static_cast<int64_t>(ChunkHeaderSize)) UnexpectedData();
    int32_t childType = ReadI32(Stream);
    int32_t childSize = ReadI32(Stream);
    if (childSize < 0 || childSize > end - Stream.Position()) Corrupt("A chunk is larger than the data that holds it.");
    ReadChunk(Stream, Version, Node, childType, childSize);
  }
  if (Stream.Position() != end) UnexpectedData();
}

// On a normal return the stream stands at the end of the chunk, which ReadNode relies on to find
// the next header. The result tells whether the chunk was used; captions and unknown types are
// skipped and give false.
bool TBaseDataTree::ReadChunk(TStream& Stream, int Version, PDataNode Node, int32_t ChunkType, int32_t ChunkSize) {
  int64_t chunkEnd = Stream.Position() + ChunkSize;
  switch (ChunkType) {
    case BaseChunk: {
      if (ChunkSize < static_cast<int32_t>(FieldsSize(Version))) Corrupt("A node's base chunk is too small.");
      NodeFields f = ReadFields(Stream, Version);
      if (static_cast<uint64_t>(f.ChildCount) * MinNodeSize(Version) >
          static_cast<uint64_t>(chunkEnd - Stream.Position()))
        Corrupt("A node's child count does not fit the data.");
      if (Node != root_ && Node->FirstChild) Corrupt("A node has more than one base chunk.");
      // For the root only the children are taken: its own states and height stay as they are, and
      // the new nodes go behind the existing ones.
      if (Node != root_) {
        Node->States = static_cast<uint16_t>(f.States & kReadStatesMask);
        Node->NodeHeight = static_cast<uint16_t>(f.NodeHeight);
        // Starts with the node's own row; the loop below adds the children that are shown.
        Node->TotalHeight = f.NodeHeight;
        Node->Align = f.Align;
        // A stored byte outside the enumeration falls back to a plain value: a check state of 6
        // becomes csUncheckedNormal, a check type of 5 becomes ctNone.
        Node->CheckState = f.CheckState <= csMixedPressed ? static_cast<TCheckState>(f.CheckState) : csUncheckedNormal;
        Node->CheckType = f.CheckType <= ctButton ? static_cast<TCheckType>(f.CheckType) : ctNone;
      }
      // The depth is a member because the recursion through ReadNode passes none along. It is
      // taken back here by hand, since this throw happens outside the try block that otherwise
      // restores it.
      if (++readDepth_ > MaxStreamNodeDepth) {
        --readDepth_;
        Corrupt("The nodes are nested too deeply.");
      }
      // Each child read is counted at once, so the totals stay right when
      // reading stops half-way.
      try {
        for (uint32_t i = 0; i < f.ChildCount; ++i) {
          PDataNode child = CreateNodeRecord();
          LinkLastChild(Node, child, Node->LastChild ? Node->LastChild->Index + 1 : 0);
          ++Node->ChildCount;
          Node->States |= vsHasChildren;
          uint32_t countBefore = child->TotalCount;
          uint32_t heightBefore = child->TotalHeight;
          // Whether the child's height was counted has to be remembered, because reading replaces
          // the child's states and settle could no longer tell whether there is an old height to
          // subtract.
          bool countedBefore = (child->States & vsVisible) && (Node->States & vsExpanded);
          Node->TotalCount += countBefore;
          if (countedBefore) Node->TotalHeight += heightBefore;
          auto settle = [&]() {
            // Only the growth is added. A child that counted 1 at linking and 4 after reading adds
            // 3 more here, 4 in all.
            Node->TotalCount += child->TotalCount - countBefore;
            if (countedBefore) Node->TotalHeight -= heightBefore;
            if ((child->States & vsVisible) && (Node->States & vsExpanded)) Node->TotalHeight += child->TotalHeight;
          };
          try {
            ReadNode(Stream, Version, child);
          } catch (...) {
            settle();
            throw;
          }
          settle();
        }
      } catch (...) {
        --readDepth_;
        throw;
      }
      --readDepth_;
      if (Stream.Position() != chunkEnd) UnexpectedData();
      return true;
    }
    case UserChunk: {
      if (ChunkSize < 1) return true;
      bool consumed = DoLoadUserData(Outside(Node), Stream);
      // The position is set to the chunk's end whatever the application read, so reading too
      // little or too much cannot shift the chunks that follow.
      Stream.SetPosition(chunkEnd);
      return consumed;
    }
    case CaptionChunk:
      if (ChunkSize % 2 != 0) Corrupt("A caption has an odd size.");
      Stream.SetPosition(chunkEnd);
      return false;
    default:
      Stream.SetPosition(chunkEnd);
      return false;
  }
}

// Passes over a node and its whole subtree in one step, using the anchor's size without looking at
// the chunks inside.
void TBaseDataTree::SkipNodeChunk(TStream& Stream) {
  int64_t size = Stream.Size();
  if (size - Stream.Position() < static_cast<int64_t>(ChunkHeaderSize)) AnchorMissing();
  int32_t type = ReadI32(Stream);
  int32_t chunkSize = ReadI32(Stream);
  if (type != AnchorChunk) AnchorMissing();
  if (chunkSize < 0 || chunkSize > size - Stream.Position()) Corrupt("A chunk is larger than the data that holds it.");
  Stream.Seek(chunkSize, SeekOrigin::Current);
}

}  // namespace qym::tree
