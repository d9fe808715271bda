/*
 * Decodes JPEG strips and tiles with libjpeg, from memory into rows of BytesPerLine bytes.
 * DecodeInit builds a Context, hooks in the error and source callbacks and reads the shared
 * tables. Each Decode call then drops what is left of the previous image, reads a header, checks
 * it against the properties and copies the rows out. A fatal library error jumps back into the
 * guarded call that was running, which returns false, and Fail raises the stored message. The
 * callbacks and the library keep pointers into the Context, so it must not move while in use.
 */
#include "imaging/tiff_jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

// Everything libjpeg touches lives in one plain record, so the functions that
// call into the library (below, each guarded by setjmp) hold no objects with
// destructors across a longjmp.
struct TTIFFJPEGDecoder::Context {
  jpeg_decompress_struct info;
  struct ErrorManager {
    jpeg_error_mgr pub;  // first, so the library's pointer to it is ours too
    std::jmp_buf jump;
    // The callbacks receive just the library's record; this leads them back to the context.
    Context* owner;
  } error;
  jpeg_source_mgr source;
  // The block still to be handed over; null once FillInputBuffer has passed it on.
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Set after creation has succeeded, so SafeDestroy leaves an unfinished record alone.
  bool created = false;
  char message[JMSG_LENGTH_MAX] = {};
  const ImageLogCallback* log = nullptr;
};

namespace {

using Context = TTIFFJPEGDecoder::Context;

Context* ContextOf(j_common_ptr info) {
  return reinterpret_cast<Context::ErrorManager*>(info->err)->owner;
}

void Log(Context* c, const char* text) {
  if (c->log == nullptr || !*c->log) return;
  try {
    (*c->log)(text);
  } catch (...) {
    // A failing log must not unwind through the library.
  }
}

// The library expects this handler not to return. The message is formatted first, then control
// jumps to the setjmp of the guarded call now running; each such call sets its own jump point,
// since one from a function that has returned is invalid.
extern "C" void ErrorExit(j_common_ptr info) {
  Context* c = ContextOf(info);
  (*info->err->format_message)(info, c->message);
  std::longjmp(c->error.jump, 1);
}

extern "C" void OutputMessage(j_common_ptr info) {
  Context* c = ContextOf(info);
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  Log(c, text);
}

// Stands in for missing data: the library reads an end-of-image marker and finishes with what it
// has.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

extern "C" void InitSource(j_decompress_ptr) {}
extern "C" void TermSource(j_decompress_ptr) {}

extern "C" boolean FillInputBuffer(j_decompress_ptr info) {
  Context* c = ContextOf(reinterpret_cast<j_common_ptr>(info));
  if (c->data != nullptr) {
    // The first call hands over the whole block.
    info->src->next_input_byte = c->data;
    info->src->bytes_in_buffer = c->size;
    c->data = nullptr;
    // An empty block falls through to the end marker, because the library needs at least one byte
    // after TRUE.
    if (c->size > 0) return TRUE;
  }
  Log(c, texts::kJpegEndOfInput);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

extern "C" void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* src = info->src;
  // Once the block has been handed over, a refill yields the end marker, and the skip stops there.
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(info);
    if (src->next_input_byte == kEndOfImage) return;  // nothing more to skip into
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Zero buffered bytes make the library's first read call FillInputBuffer. The data is not copied,
// so it must stay valid while it is decoded.
void UseBlock(Context* c, const uint8_t* data, size_t size) {
  c->data = data;
  c->size = size;
  c->source.next_input_byte = nullptr;
  c->source.bytes_in_buffer = 0;
}

// The guarded calls: each returns false when the library failed, with its
// message in c->message.
bool SafeCreate(Context* c) {
  // setjmp gives 0 when first passed and a nonzero value when ErrorExit jumps back here.
  if (setjmp(c->error.jump)) return false;
  jpeg_create_decompress(&c->info);
  c->created = true;
  return true;
}

bool SafeReadHeader(Context* c, bool requireImage, int* result) {
  if (setjmp(c->error.jump)) return false;
  *result = jpeg_read_header(&c->info, requireImage ? TRUE : FALSE);
  return true;
}

bool SafeStart(Context* c) {
  if (setjmp(c->error.jump)) return false;
  jpeg_start_decompress(&c->info);
  return true;
}

bool SafeReadLine(Context* c, JSAMPROW row, JDIMENSION* got) {
  if (setjmp(c->error.jump)) return false;
  *got = jpeg_read_scanlines(&c->info, &row, 1);
  return true;
}

// Returns the decompressor to idle without destroying it, so tables read in DecodeInit still serve
// the next strip.
void SafeAbort(Context* c) {
  if (setjmp(c->error.jump)) return;
  jpeg_abort_decompress(&c->info);
}

void SafeDestroy(Context* c) {
  if (!c->created) return;
  c->created = false;
  if (setjmp(c->error.jump)) return;
  jpeg_destroy_decompress(&c->info);
}

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(TImageProperties& properties, ImageLogCallback log)
    : properties_(properties), log_(std::move(log)) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() {
  if (context_) SafeDestroy(context_.get());
}

void TTIFFJPEGDecoder::Fail(const std::string& fallback) {
  std::string message = context_ && context_->message[0] ? context_->message : fallback;
  RaiseCompressionError(message);
}

void TTIFFJPEGDecoder::DecodeInit() {
  if (context_) SafeDestroy(context_.get());
  context_ = std::make_unique<Context>();
  Context* c = context_.get();
  c->log = &log_;
  c->error.owner = c;
  // The error handlers must be in place before SafeCreate, which can already fail through them.
  c->info.err = jpeg_std_error(&c->error.pub);
  c->error.pub.error_exit = ErrorExit;
  c->error.pub.output_message = OutputMessage;
  if (!SafeCreate(c)) Fail(texts::kJpegEndOfInput);
  c->source.init_source = InitSource;
  c->source.fill_input_buffer = FillInputBuffer;
  c->source.skip_input_data = SkipInputData;
  c->source.resync_to_restart = jpeg_resync_to_restart;
  c->source.term_source = TermSource;
  // Set after creation, because jpeg_create_decompress clears the record apart from a few fields
  // such as `err`.
  c->info.src = &c->source;

  const auto& sub = properties_.YCbCrSubSampling;
  samplingX_ = sub.size() >= 2 ? sub[0] : 1;
  samplingY_ = sub.size() >= 2 ? sub[1] : 1;

  if (!properties_.JPEGTables.empty()) {
    UseBlock(c, properties_.JPEGTables.data(), properties_.JPEGTables.size());
    int result = 0;
    // No image is required here, but the block must hold tables and nothing else; another result
    // is refused.
    if (!SafeReadHeader(c, false, &result) || result != JPEG_HEADER_TABLES_ONLY) {
      SafeAbort(c);
      RaiseCompressionError(texts::kBogusJpegTables);
    }
  }
}

void TTIFFJPEGDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  if (!context_) DecodeInit();
  Context* c = context_.get();
  c->message[0] = 0;
  SafeAbort(c);
  UseBlock(c, source, packedSize);

  // Leaves the decompressor idle on each way out, raised errors included.
  struct AbortGuard {
    Context* c;
    ~AbortGuard() { SafeAbort(c); }
  } guard{c};

  int result = 0;
  if (!SafeReadHeader(c, true, &result)) Fail(texts::kJpegStripSize);

  jpeg_decompress_struct& info = c->info;
  // The last strip may be shorter: height 100, cursor 96 and 16 rows per strip expect 4 rows, an
  // earlier strip 16.
  int64_t segmentHeight = static_cast<int64_t>(properties_.Height) - properties_.RowCursor;
  if (!properties_.RowsPerStrip.empty() && segmentHeight > properties_.RowsPerStrip[0])
    segmentHeight = properties_.RowsPerStrip[0];
  if (static_cast<int64_t>(info.image_width) != properties_.Width ||
      static_cast<int64_t>(info.image_height) != segmentHeight)
    RaiseCompressionError(texts::kJpegStripSize);
  // A missing planar configuration means interleaved samples.
  const bool chunky = properties_.PlanarConfig == 1 || properties_.PlanarConfig == 0;
  const int components = chunky ? properties_.SamplesPerPixel : 1;
  if (info.num_components != components) RaiseCompressionError(texts::kJpegComponentCount);
  if (info.data_precision != properties_.BitsPerSample) RaiseCompressionError(texts::kJpegPrecision);
  // In interleaved data the first component carries the subsampling factors and the others must be
  // 1 by 1; in separate planes 1 by 1 is required throughout.
  for (int i = 0; i < info.num_components; ++i) {
    const bool firstOfChunky = chunky && i == 0;
    const int wantX = firstOfChunky ? samplingX_ : 1;
    const int wantY = firstOfChunky ? samplingY_ : 1;
    if (info.comp_info[i].h_samp_factor != wantX || info.comp_info[i].v_samp_factor != wantY)
      RaiseCompressionError(texts::kJpegSampling);
  }

  // Chosen after the header is read, so the TIFF tags override the colour space the library
  // guessed from the JPEG markers.
  switch (info.num_components) {
    case 1:
      info.jpeg_color_space = JCS_GRAYSCALE;
      info.out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
      info.jpeg_color_space = properties_.ColorSpace == pcsYCbCr ? JCS_YCbCr : JCS_RGB;
      info.out_color_space = JCS_EXT_BGR;
      break;
    case 4:
      info.jpeg_color_space = JCS_CMYK;
      info.out_color_space = JCS_CMYK;
      break;
    default:
      info.jpeg_color_space = JCS_UNKNOWN;
      info.out_color_space = JCS_UNKNOWN;
      break;
  }
  info.buffered_image = FALSE;
  if (!SafeStart(c)) Fail(texts::kJpegStripSize);

  const int64_t bytesPerLine = properties_.BytesPerLine;
  if (bytesPerLine <= 0 || unpackedSize % static_cast<uint64_t>(bytesPerLine) != 0)
    RaiseCompressionError(texts::kJpegFractionalLine);
  const size_t lineBytes = static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components);
  std::vector<JSAMPLE> row(lineBytes > 0 ? lineBytes : 1);
  // Taking the shorter of the two row lengths keeps the copy inside both buffers.
  const size_t copy = lineBytes < static_cast<size_t>(bytesPerLine) ? lineBytes : static_cast<size_t>(bytesPerLine);
  uint8_t* out = dest;
  for (size_t lines = unpackedSize / static_cast<size_t>(bytesPerLine); lines > 0; --lines) {
    JDIMENSION got = 0;
    if (!SafeReadLine(c, row.data(), &got)) Fail(texts::kJpegStripSize);
    // Without a further row, the rest of the target stays as the caller prepared it.
    if (got == 0) break;
    std::memcpy(out, row.data(), copy);
    out += bytesPerLine;
  }
}

void TTIFFJPEGDecoder::DecodeEnd() {
  if (context_) SafeDestroy(context_.get());
  context_.reset();
}

}  // namespace qym::imaging
