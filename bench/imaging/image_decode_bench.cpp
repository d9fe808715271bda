// Decoding photographs and screenshots as PNG and GIF: the readers against
// libpng and giflib, on pictures made when the benchmark starts (libpng and
// giflib write them). Each pair decodes the same files into the same pixels:
//   png_decode          8-bit RGB, rows as blue-first triples;
//   png_decode_palette  8-bit palette images, rows of palette indexes;
//   png_decode_rgba     8-bit RGBA with varying alpha, rows of BGRA;
//   png_decode_16bit    16-bit RGB, scaled to 8-bit blue-first triples;
//   png_decode_adam7    8-bit RGB interlaced (Adam7), the full picture;
//   gif_decode          one-frame GIFs, rows of palette indexes;
//   gif_decode_interlaced  the same pictures interlaced, rows in their places;
//   gif_decode_frames   animations of 8 frames: the first frame, which is
//                       what the program shows; neither side decodes the
//                       later frames.
// libpng's rows are 4-byte aligned as the readers' bitmap rows are; the
// giflib side reads the first frame with its line interface (DGifSlurp
// would decode every frame) and puts interlaced lines in their places.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/bench_pictures.h"
#include "imaging/gif_reader.h"
#include "imaging/png_reader.h"

namespace {

using bench_pictures::Bytes;
using bench_pictures::Picture;
using bench_pictures::Photograph;
using bench_pictures::Screenshot;

// libpng's write callback: the io pointer set in EncodePng is the output vector, so each chunk
// libpng emits is added at its end and the file grows in memory.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The values serve as indexes into the array in PngFiles, so they must stay consecutive from 0,
// and a new kind needs a larger array there as well as its case in EncodePng.
enum class PngKind { Rgb, Palette, Rgba, Rgb16, Adam7 };

// Encodes one picture in memory: header first, then the palette if there is one, then all rows
// laid out in a buffer as the chosen colour type stores them, handed to libpng in one call.
Bytes EncodePng(const Picture& p, PngKind kind) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back to this point with a non-zero value. A picture that can't be written
  // ends the whole run, since there would be nothing to measure.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &file, Append, nullptr);
  const int colorType = kind == PngKind::Palette ? PNG_COLOR_TYPE_PALETTE
                        : kind == PngKind::Rgba  ? PNG_COLOR_TYPE_RGB_ALPHA
                                                 : PNG_COLOR_TYPE_RGB;
  // Palette images keep 8 bits per index even for the 8 colours of a screenshot, so a decoded row
  // is one byte per pixel for all palette pictures.
  const int depth = kind == PngKind::Rgb16 ? 16 : 8;
  const int interlace = kind == PngKind::Adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), depth, colorType,
               interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const GifColorType& c : p.colors) palette.push_back({c.Red, c.Green, c.Blue});
  // The palette has to be set before png_write_info, which writes the chunks that come ahead of
  // the pixel data.
  if (kind == PngKind::Palette) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // Every row as the colour type stores it.
  const size_t samples = kind == PngKind::Palette ? 1 : kind == PngKind::Rgba ? 4 : 3;
  // For example, a 640 pixel wide row takes 640 * 3 * 2 = 3840 bytes as Rgb16, 2560 as Rgba and
  // 640 as Palette.
  const size_t rowBytes = static_cast<size_t>(p.width) * samples * (depth / 8);
  std::vector<uint8_t> image(rowBytes * static_cast<size_t>(p.height));
  std::vector<png_bytep> rows;
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = image.data() + static_cast<size_t>(y) * rowBytes;
    // The pointers lead into `image`, which has its full size already and must not be resized
    // before png_write_image has read the rows.
    rows.push_back(row);
    for (int x = 0; x < p.width; ++x) {
      const size_t i = static_cast<size_t>(y) * p.width + x;
      const uint8_t* rgb = &p.rgb[3 * i];
      switch (kind) {
        case PngKind::Palette: row[x] = p.indexes[i]; break;
        case PngKind::Rgba:
          std::memcpy(row + 4 * x, rgb, 3);
          // Alpha falls along the diagonal: 255 at the top left, and at the last pixel of a 1024 x
          // 768 picture 255 - 1790 * 255 / 1792 = 1. No pixel is fully transparent.
          row[4 * x + 3] = static_cast<uint8_t>(255 - (x + y) * 255 / (p.width + p.height));
          break;
        case PngKind::Rgb16:
          for (int c = 0; c < 3; ++c) {
            // PNG stores 16-bit samples with the high byte first. The low byte varies with the
            // position, so that scaling to 8 bits has fractions to deal with rather than one
            // repeated byte.
            row[6 * x + 2 * c] = rgb[c];
            row[6 * x + 2 * c + 1] = static_cast<uint8_t>(rgb[c] ^ (x * 7 + y * 13));
          }
          break;
        default: std::memcpy(row + 3 * x, rgb, 3);
      }
    }
  }
  // With Adam7 set in the header, png_write_image goes over the rows once per pass by itself, so
  // the same full rows serve interlaced and plain files.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// giflib's write callback. It must return the number of bytes taken, because giflib treats any
// other count as a failed write.
int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// First row and row distance of the four passes of an interlaced GIF. With 10 rows the order is 0,
// 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each row comes exactly once. The encoder and the
// giflib decoder both rely on these tables.
constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};

// `frames` frames of the picture (the later ones shifted), interlaced or not.
Bytes EncodeGif(const Picture& p, bool interlaced, int frames) {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendGif, &error);
  // GifMakeMapObject accepts only a power of two as the number of colours. The size doubles from 2
  // until the palette fits: 8 colours give 8, 256 give 256, and 5 would give 8 with black entries
  // filling the rest.
  int size = 2;
  while (size < static_cast<int>(p.colors.size())) size *= 2;
  std::vector<GifColorType> colors = p.colors;
  colors.resize(static_cast<size_t>(size));
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map);
  std::vector<GifPixelType> line(static_cast<size_t>(p.width));
  for (int frame = 0; frame < frames; ++frame) {
    EGifPutImageDesc(gif, 0, 0, p.width, p.height, interlaced, nullptr);
    // Writes row y of the current frame, moved left by 5 pixels per frame and wrapped at the edge:
    // in frame 1 of an 800 pixel wide picture, x = 797 takes the pixel at 802 % 800 = 2.
    auto put = [&](int y) {
      for (int x = 0; x < p.width; ++x)
        line[static_cast<size_t>(x)] = p.indexes[static_cast<size_t>(y) * p.width + (x + frame * 5) % p.width];
      EGifPutLine(gif, line.data(), p.width);
    };
    // giflib only marks the image as interlaced; the caller has to supply the rows in pass order.
    if (interlaced) {
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kInterlaceStart[pass]; y < p.height; y += kInterlaceStep[pass]) put(y);
    } else {
      for (int y = 0; y < p.height; ++y) put(y);
    }
  }
  EGifCloseFile(gif, &error);
  // The screen descriptor holds its own copy of the map, so this one is still ours to free.
  GifFreeMapObject(map);
  return file;
}

// `pixels` is the sum over all the files, the number of items one benchmark iteration processes.
struct Files {
  std::vector<Bytes> files;
  size_t pixels = 0;
};

// Built once, with fixed seeds, so every kind of file and every run starts from the same pictures:
// 2,597,632 pixels in all.
const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures{Photograph(1024, 768, 7), Photograph(640, 480, 11),
                                             Screenshot(1280, 800, 3), Screenshot(800, 600, 5)};
  return pictures;
}

// Encodes the pictures of a kind at the first request and keeps them, so both sides of a pair
// decode the very same bytes and the encoding stays out of the timed loops.
const Files& PngFiles(PngKind kind) {
  static Files files[5];
  Files& f = files[static_cast<int>(kind)];
  if (f.files.empty())
    for (const Picture& p : Pictures()) {
      f.files.push_back(EncodePng(p, kind));
      f.pixels += static_cast<size_t>(p.width) * p.height;
    }
  return f;
}

enum class GifKind { Plain, Interlaced, Frames };

// Works as PngFiles does. `pixels` counts each picture once even for the 8-frame files, since only
// the first frame is decoded.
const Files& GifFiles(GifKind kind) {
  static Files files[3];
  Files& f = files[static_cast<int>(kind)];
  if (f.files.empty())
    for (const Picture& p : Pictures()) {
      f.files.push_back(EncodeGif(p, kind == GifKind::Interlaced, kind == GifKind::Frames ? 8 : 1));
      f.pixels += static_cast<size_t>(p.width) * p.height;
    }
  return f;
}

// A read position in a file held elsewhere. The bytes are not owned and must outlive the decoding.
struct ReadState {
  const Bytes* data;
  size_t at;
};

void ReadPng(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in LibpngDecode, so the copy below never
  // runs past the end of the data.
  if (s->at + length > s->data->size()) png_error(png, "short");
  std::memcpy(out, s->data->data() + s->at, length);
  s->at += length;
}

// Decoded rows: `rowBytes` of pixels every `stride` bytes.
struct Decoded {
  std::vector<uint8_t> pixels;
  size_t rowBytes = 0, stride = 0;
  uint32_t height = 0;
};

Decoded LibpngDecode(const Bytes& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadState rs{&file, 0};
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_read_fn(png, &rs, ReadPng);
  png_read_info(png, info);
  // The same rows the reader fills: blue first, 16-bit samples scaled to
  // 8 bits, palette images as indexes, interlaced ones whole.
  png_set_bgr(png);
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  // This has to follow the transformations above: it applies them to `info`, so that the row size
  // asked for next is that of the converted rows, for example 3 bytes per pixel instead of 6 for
  // 16-bit RGB.
  png_read_update_info(png, info);
  Decoded d;
  d.rowBytes = png_get_rowbytes(png, info);
  d.height = png_get_image_height(png, info);
  // Rounds up to a multiple of 4: 15 bytes become 18 & ~3 = 16, while 16 stay 16.
  d.stride = (d.rowBytes + 3) & ~size_t{3};
  d.pixels.resize(d.stride * d.height);
  std::vector<png_bytep> rows(d.height);
  for (png_uint_32 y = 0; y < d.height; ++y) rows[y] = d.pixels.data() + y * d.stride;
  // Reads all passes of an interlaced file into the same rows, which are complete only when it
  // returns.
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

// True when the reader's rows are libpng's, each sample within `tolerance`
// (16-bit samples are scaled to 8 bits by truncation on one side, rounding
// on the other).
bool SameRows(const qym::imaging::TReaderGraphic& ours, const Decoded& peer, int tolerance) {
  if (static_cast<uint32_t>(ours.Height()) != peer.height) return false;
  for (uint32_t y = 0; y < peer.height; ++y) {
    const uint8_t* a = ours.ScanLine(static_cast<int>(y));
    const uint8_t* b = peer.pixels.data() + y * peer.stride;
    // Only the pixel bytes are compared; the padding up to the stride may differ. As an example
    // for the tolerance, the 16-bit sample 0x00C8 is 0 when truncated but 200 / 257, rounded to 1,
    // when scaled.
    for (size_t i = 0; i < peer.rowBytes; ++i)
      if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  }
  return true;
}

void PngOurs(benchmark::State& state, PngKind kind) {
  const Files& files = PngFiles(kind);
  // One untimed decode of each file proves that both sides yield the same pixels before any speed
  // is measured. After SkipWithError the timed loop does not run.
  for (const Bytes& file : files.files) {
    qym::imaging::TPNGGraphic png;
    qym::TReadOnlyMemoryStream stream(file);
    png.LoadFromStream(stream);
    if (!SameRows(png, LibpngDecode(file), kind == PngKind::Rgb16 ? 1 : 0))
      state.SkipWithError("the reader's pixels differ from libpng's");
  }
  // Each decode starts from a new graphic and a new stream, so no buffer or read position carries
  // over from the file before.
  for (auto _ : state) {
    for (const Bytes& file : files.files) {
      qym::imaging::TPNGGraphic png;
      qym::TReadOnlyMemoryStream stream(file);
      png.LoadFromStream(stream);
      benchmark::DoNotOptimize(png.ScanLine(png.Height() - 1)[0]);
    }
  }
  // Reported as pixels per second, which makes the kinds comparable although their files differ in
  // size.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

void PngLibpng(benchmark::State& state, PngKind kind) {
  const Files& files = PngFiles(kind);
  for (auto _ : state) {
    for (const Bytes& file : files.files) {
      const Decoded d = LibpngDecode(file);
      benchmark::DoNotOptimize(d.pixels.back());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

// Declared ahead because GifOurs checks its pixels against this decoder, which is defined below
// together with its read callback.
Decoded GiflibFirstFrame(const Bytes& file);

void GifOurs(benchmark::State& state, GifKind kind) {
  const Files& files = GifFiles(kind);
  for (const Bytes& file : files.files) {
    qym::imaging::TGIFGraphic gif;
    qym::TReadOnlyMemoryStream stream(file);
    gif.LoadFromStream(stream);
    if (!SameRows(gif, GiflibFirstFrame(file), 0)) state.SkipWithError("the reader's pixels differ from giflib's");
  }
  for (auto _ : state) {
    for (const Bytes& file : files.files) {
      qym::imaging::TGIFGraphic gif;
      qym::TReadOnlyMemoryStream stream(file);
      gif.LoadFromStream(stream);
      benchmark::DoNotOptimize(gif.ScanLine(gif.Height() - 1)[0]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  auto* s = static_cast<ReadState*>(gif->UserData);
  // Near the end of the data this gives fewer bytes than asked for, and 0 at the end; giflib takes
  // the short count as a read error.
  const size_t n = std::min<size_t>(static_cast<size_t>(length), s->data->size() - s->at);
  std::memcpy(out, s->data->data() + s->at, n);
  s->at += n;
  return static_cast<int>(n);
}

// The first frame through giflib's line interface into rows of palette
// indexes, interlaced lines put in their places.
Decoded GiflibFirstFrame(const Bytes& file) {
  ReadState rs{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&rs, ReadGif, &error);
  if (gif == nullptr) std::abort();
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  // Moves on record by record to the first image. An extension has to be read through to its last
  // block, where `block` becomes null, or the next record type would be read from the middle of
  // its data.
  do {
    if (DGifGetRecordType(gif, &record) != GIF_OK) std::abort();
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      for (DGifGetExtension(gif, &code, &block); block != nullptr; DGifGetExtensionNext(gif, &block)) {
      }
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK) std::abort();
  Decoded d;
  // The rows lie without padding, unlike those of LibpngDecode. SameRows copes with both, as it
  // steps by the stride and compares only `rowBytes`.
  d.rowBytes = d.stride = static_cast<size_t>(gif->Image.Width);
  d.height = static_cast<uint32_t>(gif->Image.Height);
  d.pixels.resize(d.stride * d.height);
  auto line = [&](uint32_t y) {
    if (DGifGetLine(gif, d.pixels.data() + y * d.stride, static_cast<int>(d.rowBytes)) != GIF_OK) std::abort();
  };
  if (gif->Image.Interlace) {
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = kInterlaceStart[pass]; y < d.height; y += kInterlaceStep[pass]) line(y);
  } else {
    for (uint32_t y = 0; y < d.height; ++y) line(y);
  }
  // Closing here leaves the later frames of an animation unread, which keeps the work equal to the
  // first frame alone.
  DGifCloseFile(gif, &error);
  return d;
}

void GifGiflib(benchmark::State& state, GifKind kind) {
  const Files& files = GifFiles(kind);
  for (auto _ : state) {
    for (const Bytes& file : files.files) {
      const Decoded d = GiflibFirstFrame(file);
      benchmark::DoNotOptimize(d.pixels.back());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

// Both benchmarks of a pair must be given the same kind, since it selects the files they share.
BENCHMARK_CAPTURE(PngOurs, rgb, PngKind::Rgb)->Name("png_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, rgb, PngKind::Rgb)->Name("png_decode/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngOurs, palette, PngKind::Palette)->Name("png_decode_palette/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, palette, PngKind::Palette)
    ->Name("png_decode_palette/libpng")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngOurs, rgba, PngKind::Rgba)->Name("png_decode_rgba/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, rgba, PngKind::Rgba)->Name("png_decode_rgba/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngOurs, rgb16, PngKind::Rgb16)->Name("png_decode_16bit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, rgb16, PngKind::Rgb16)->Name("png_decode_16bit/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngOurs, adam7, PngKind::Adam7)->Name("png_decode_adam7/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, adam7, PngKind::Adam7)->Name("png_decode_adam7/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifOurs, plain, GifKind::Plain)->Name("gif_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifGiflib, plain, GifKind::Plain)->Name("gif_decode/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifOurs, interlaced, GifKind::Interlaced)
    ->Name("gif_decode_interlaced/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifGiflib, interlaced, GifKind::Interlaced)
    ->Name("gif_decode_interlaced/giflib")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifOurs, frames, GifKind::Frames)->Name("gif_decode_frames/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GifGiflib, frames, GifKind::Frames)->Name("gif_decode_frames/giflib")->Unit(benchmark::kMillisecond);

}  // namespace
