// Decoding photographs and screenshots as PNG and GIF: the readers against
// libpng and giflib, on pictures made when the benchmark starts.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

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

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes EncodePng(const Picture& p) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &file, Append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(p.rgb.data() + static_cast<size_t>(y) * p.width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes EncodeGif(const Picture& p) {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendGif, &error);
  int size = 2;
  while (size < static_cast<int>(p.colors.size())) size *= 2;
  std::vector<GifColorType> colors = p.colors;
  colors.resize(static_cast<size_t>(size));
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
  for (int y = 0; y < p.height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(p.indexes.data() + static_cast<size_t>(y) * p.width), p.width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

struct Files {
  std::vector<Bytes> png, gif;
  size_t pixels = 0;
};

const Files& TestFiles() {
  static const Files files = [] {
    Files f;
    const Picture pictures[] = {Photograph(1024, 768, 7), Photograph(640, 480, 11), Screenshot(1280, 800, 3),
                                Screenshot(800, 600, 5)};
    for (const Picture& p : pictures) {
      f.png.push_back(EncodePng(p));
      f.gif.push_back(EncodeGif(p));
      f.pixels += static_cast<size_t>(p.width) * p.height;
    }
    return f;
  }();
  return files;
}

void PngOurs(benchmark::State& state) {
  const Files& files = TestFiles();
  for (auto _ : state) {
    for (const Bytes& file : files.png) {
      qym::imaging::TPNGGraphic png;
      qym::TReadOnlyMemoryStream stream(file);
      png.LoadFromStream(stream);
      benchmark::DoNotOptimize(png.ScanLine(png.Height() - 1)[0]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

struct ReadState {
  const Bytes* data;
  size_t at;
};

void ReadPng(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  if (s->at + length > s->data->size()) png_error(png, "short");
  std::memcpy(out, s->data->data() + s->at, length);
  s->at += length;
}

void PngLibpng(benchmark::State& state) {
  const Files& files = TestFiles();
  for (auto _ : state) {
    for (const Bytes& file : files.png) {
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      ReadState rs{&file, 0};
      if (setjmp(png_jmpbuf(png))) std::abort();
      png_set_read_fn(png, &rs, ReadPng);
      png_read_info(png, info);
      png_set_bgr(png);  // the same blue-first rows the readers fill
      png_read_update_info(png, info);
      const size_t rowBytes = png_get_rowbytes(png, info);
      const png_uint_32 height = png_get_image_height(png, info);
      const size_t stride = (rowBytes + 3) & ~size_t{3};
      std::vector<uint8_t> pixels(stride * height);
      std::vector<png_bytep> rows(height);
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      benchmark::DoNotOptimize(pixels.back());
      png_destroy_read_struct(&png, &info, nullptr);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

void GifOurs(benchmark::State& state) {
  const Files& files = TestFiles();
  for (auto _ : state) {
    for (const Bytes& file : files.gif) {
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
  const size_t n = std::min<size_t>(static_cast<size_t>(length), s->data->size() - s->at);
  std::memcpy(out, s->data->data() + s->at, n);
  s->at += n;
  return static_cast<int>(n);
}

void GifGiflib(benchmark::State& state) {
  const Files& files = TestFiles();
  for (auto _ : state) {
    for (const Bytes& file : files.gif) {
      ReadState rs{&file, 0};
      int error = 0;
      GifFileType* gif = DGifOpen(&rs, ReadGif, &error);
      if (gif == nullptr || DGifSlurp(gif) != GIF_OK) std::abort();
      benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
      DGifCloseFile(gif, &error);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.pixels));
}

BENCHMARK(PngOurs)->Name("png_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PngLibpng)->Name("png_decode/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK(GifOurs)->Name("gif_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GifGiflib)->Name("gif_decode/giflib")->Unit(benchmark::kMillisecond);

}  // namespace
