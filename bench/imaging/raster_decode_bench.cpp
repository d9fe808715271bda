// Decoding TIFF (LZW and deflate, 8-bit RGB), Photoshop and Targa pictures:
// the readers against libtiff and ImageMagick's library on the same files,
// made when the benchmark starts. Both sides end with blue, green, red rows.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#if QYM_BENCH_MAGICK
#include <magick/MagickCore.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/bench_pictures.h"
#include "imaging/psd_psp_readers.h"
#include "imaging/targa_pcx_readers.h"
#include "imaging/tiff_reader.h"

namespace {

using bench_pictures::Bytes;
using bench_pictures::Photograph;
using bench_pictures::Picture;
using bench_pictures::Screenshot;

// The array is a function-local static, so the pictures are made on the first call and the
// returned pointer stays valid until the program ends.
const Picture* Pictures() {
  static const Picture pictures[] = {Photograph(1024, 768, 7), Photograph(640, 480, 11), Screenshot(1280, 800, 3),
                                     Screenshot(800, 600, 5)};
  return pictures;
}
// Must match the number of initialisers in Pictures(), which returns a bare pointer without a
// length.
constexpr int kPictures = 4;

// --- files -------------------------------------------------------------------------------

Bytes EncodeTiff(const Picture& p, uint16_t compression) {
  // The process id keeps two benchmark runs on one machine from writing the same file. Calls
  // within a run can share the name because the file is removed before the function returns.
  const auto path = std::filesystem::temp_directory_path() / ("qym_bench_" + std::to_string(::getpid()) + ".tif");
  TIFF* tif = TIFFOpen(path.string().c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // Set after the size, sample and compression tags, since libtiff works out the default rows per
  // strip from the length of a scan line.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // Rows go in from top to bottom because compressed strips can't be written in random order. The
  // const_cast is there because libtiff takes a non-const buffer.
  for (int y = 0; y < p.height; ++y)
    TIFFWriteScanline(tif, const_cast<uint8_t*>(p.rgb.data() + static_cast<size_t>(y) * p.width * 3),
                      static_cast<uint32_t>(y), 0);
  // Closing writes out the last strip and the directory, so it has to come before the file is read
  // back.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  return file;
}

// Builds the file with the program's own Targa writer. The picture holds red first and the scan
// lines blue first, so the outer two bytes of each pixel change places.
Bytes EncodeTarga(const Picture& p) {
  qym::imaging::TTargaGraphic targa;
  targa.SetPixelFormat(qym::imaging::pf24bit);
  targa.SetSize(p.width, p.height);
  for (int y = 0; y < p.height; ++y) {
    uint8_t* line = targa.ScanLine(y);
    const uint8_t* rgb = p.rgb.data() + static_cast<size_t>(y) * p.width * 3;
    for (int x = 0; x < p.width; ++x) {
      line[3 * x] = rgb[3 * x + 2];
      line[3 * x + 1] = rgb[3 * x + 1];
      line[3 * x + 2] = rgb[3 * x];
    }
  }
  qym::TUniMemoryStream stream;
  targa.SaveToStream(stream);
  Bytes file(static_cast<size_t>(stream.Size()));
  // Reading goes on from the stream's position, so it is set back to the start before the copy.
  stream.SetPosition(0);
  stream.Read(file.data(), static_cast<int64_t>(file.size()));
  return file;
}

// PackBits of one row: runs of three or more as repeats, the rest literal.
void PackBits(const uint8_t* row, size_t n, Bytes& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    // A run of two is left to the literal branch: as a repeat it would take two bytes as well, and
    // it could split a literal in two.
    if (run >= 3) {
      // The header of a repeat is 257 minus its length: 3 gives 254 and 128 gives 129. The cap of
      // 128 on a run keeps the value 128 itself from being written.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literals go on until three equal bytes begin, 128 are taken or the row ends. At least one
    // byte is taken, as the run found above was shorter than three, so literal - 1 can't wrap. The
    // row 5 5 7 7 7 becomes 1 5 5, then 254 7.
    size_t literal = 0;
    while (i + literal < n && literal < 128 &&
           !(i + literal + 2 < n && row[i + literal] == row[i + literal + 1] && row[i + literal] == row[i + literal + 2]))
      ++literal;
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), row + i, row + i + literal);
    i += literal;
  }
}

// A flat RGB Photoshop file with PackBits rows.
Bytes EncodePsd(const Picture& p) {
  // Appends the low n bytes of v, most significant first: 768 in two bytes becomes 3, 0. With a
  // 32-bit v, n may be at most 4.
  auto big = [](Bytes& b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  Bytes file{'8', 'B', 'P', 'S'};
  big(file, 1, 2);
  file.resize(file.size() + 6, 0);
  // The channel count; height then comes before width, followed by 8 bits per channel and colour
  // mode 3, RGB.
  big(file, 3, 2);
  big(file, static_cast<uint32_t>(p.height), 4);
  big(file, static_cast<uint32_t>(p.width), 4);
  big(file, 8, 2);
  big(file, 3, 2);
  // Three zero lengths leave the colour mode, image resource and layer sections empty, so the flat
  // picture follows directly.
  big(file, 0, 4);
  big(file, 0, 4);
  big(file, 0, 4);
  // Compression 1 announces PackBits rows, preceded by a table of their packed lengths.
  big(file, 1, 2);
  // The table for the rows of all three channels stands before the first packed row, so lengths
  // and data are gathered apart and joined at the end.
  Bytes counts, rows, plane(static_cast<size_t>(p.width));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < p.height; ++y) {
      // The file is planar: the whole red plane, then green, then blue. Column x of channel c is
      // picked out of the interleaved pixels.
      for (int x = 0; x < p.width; ++x) plane[x] = p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c];
      const size_t before = rows.size();
      PackBits(plane.data(), plane.size(), rows);
      // Two bytes per length, so a packed row must stay below 65,536 bytes.
      big(counts, static_cast<uint32_t>(rows.size() - before), 2);
    }
  file.insert(file.end(), counts.begin(), counts.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

struct Files {
  std::vector<Bytes> tiff[2], psd, tga;  // TIFF: LZW, deflate
  size_t pixels = 0, tiffBytes[2] = {}, psdBytes = 0, tgaBytes = 0;
};

const Files& TestFiles() {
  // Encoding happens once, on the first call. The benchmarks call this before their timed loops,
  // so it isn't measured.
  static const Files files = [] {
    // The handler is global to libtiff, so this silences warnings during the later decoding too.
    TIFFSetWarningHandler(nullptr);
    Files f;
    for (int i = 0; i < kPictures; ++i) {
      const Picture& p = Pictures()[i];
      f.tiff[0].push_back(EncodeTiff(p, COMPRESSION_LZW));
      f.tiff[1].push_back(EncodeTiff(p, COMPRESSION_ADOBE_DEFLATE));
      f.psd.push_back(EncodePsd(p));
      f.tga.push_back(EncodeTarga(p));
      f.pixels += static_cast<size_t>(p.width) * p.height;
    }
    for (int k = 0; k < 2; ++k)
      for (auto& b : f.tiff[k]) f.tiffBytes[k] += b.size();
    for (auto& b : f.psd) f.psdBytes += b.size();
    for (auto& b : f.tga) f.tgaBytes += b.size();
    return f;
  }();
  return files;
}

// One iteration decodes the whole set of files, with a fresh reader for each so that no buffers
// carry over. Reading a byte of the last row keeps the result in use.
template <class Reader>
void DecodeOurs(benchmark::State& state, const std::vector<Bytes>& files, size_t pixels, size_t bytes) {
  for (auto _ : state) {
    for (const Bytes& file : files) {
      Reader reader;
      qym::TReadOnlyMemoryStream stream(file);
      reader.LoadFromStream(stream);
      benchmark::DoNotOptimize(reader.ScanLine(reader.Height() - 1)[0]);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
  // Bytes are those of the encoded files, not of the bitmaps; the item rate counts pixels.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void TiffOurs(benchmark::State& state) {
  const Files& f = TestFiles();
  const auto k = static_cast<size_t>(state.range(0));
  DecodeOurs<qym::imaging::TTIFFGraphic>(state, f.tiff[k], f.pixels, f.tiffBytes[k]);
}

void PsdOurs(benchmark::State& state) {
  const Files& f = TestFiles();
  DecodeOurs<qym::imaging::TPSDGraphic>(state, f.psd, f.pixels, f.psdBytes);
}

void TgaOurs(benchmark::State& state) {
  const Files& f = TestFiles();
  DecodeOurs<qym::imaging::TTargaGraphic>(state, f.tga, f.pixels, f.tgaBytes);
}

// --- libtiff ---------------------------------------------------------------------------------

struct MemoryFile {
  // Borrowed: the bytes must outlive the TIFF handle opened on them.
  const Bytes* data;
  toff_t at = 0;
};

tsize_t ReadProc(thandle_t h, tdata_t buffer, tsize_t size) {
  auto* m = static_cast<MemoryFile*>(h);
  // The comparison comes first because the subtraction is unsigned and would wrap past the end.
  // With 100 bytes and the position at 90, a request for 20 yields 10.
  const toff_t left = m->data->size() > m->at ? m->data->size() - m->at : 0;
  const toff_t n = static_cast<toff_t>(size) < left ? static_cast<toff_t>(size) : left;
  std::memcpy(buffer, m->data->data() + m->at, n);
  m->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }
// The position isn't limited to the file's size; a read from beyond the end returns 0 bytes.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  if (whence == SEEK_SET) m->at = offset;
  else if (whence == SEEK_CUR) m->at += offset;
  else m->at = m->data->size() + offset;
  return m->at;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->data->size(); }
// Returning 0 declines memory mapping, as does the "m" in the open mode, so libtiff fetches its
// data through ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

void TiffLibtiff(benchmark::State& state) {
  const Files& f = TestFiles();
  const auto k = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (const Bytes& file : f.tiff[k]) {
      MemoryFile m{&file};
      TIFF* tif = TIFFClientOpen("bench", "rm", &m, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                 UnmapProc);
      uint32_t width = 0, height = 0, rowsPerStrip = 0;
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      // The same bitmap as ours: rows of blue, green, red, four-byte aligned.
      const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
      std::vector<uint8_t> bitmap(stride * height);
      std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)));
      for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
        // Rows are counted from the bytes decoded, since the last strip may hold fewer than
        // rowsPerStrip.
        const uint32_t rows = static_cast<uint32_t>(got / (width * 3));
        for (uint32_t r = 0; r < rows; ++r) {
          const uint8_t* in = strip.data() + static_cast<size_t>(r) * width * 3;
          // Strip s begins at row s * rowsPerStrip: with 2 rows per strip, row 1 of strip 5 is
          // picture row 11.
          uint8_t* out = bitmap.data() + (static_cast<size_t>(s) * rowsPerStrip + r) * stride;
          for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
          }
        }
      }
      benchmark::DoNotOptimize(bitmap.back());
      TIFFClose(tif);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.pixels));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.tiffBytes[k]));
}

// Argument 0: LZW, 1: deflate.
BENCHMARK(TiffOurs)->Name("tiff_decode/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffLibtiff)->Name("tiff_decode/libtiff")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PsdOurs)->Name("psd_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaOurs)->Name("tga_decode/ours")->Unit(benchmark::kMillisecond);

// --- ImageMagick's library -------------------------------------------------------------------

#if QYM_BENCH_MAGICK
void DecodeMagick(benchmark::State& state, const std::vector<Bytes>& files, const char* format, size_t pixels,
                  size_t bytes) {
  // The static initialiser sets the library up once per process, ahead of the timed loop, however
  // many benchmarks call this function.
  static const bool started = [] {
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);  // one thread, as ours
    return true;
  }();
  benchmark::DoNotOptimize(started);
  for (auto _ : state) {
    for (const Bytes& file : files) {
      ExceptionInfo* exception = AcquireExceptionInfo();
      ImageInfo* info = AcquireImageInfo();
      // Names the format outright, as Targa has no signature at its start to be recognised by.
      std::strcpy(info->magick, format);
      Image* image = BlobToImage(info, file.data(), file.size(), exception);
      if (image == nullptr) std::abort();
      const size_t stride = (image->columns * 3 + 3) & ~size_t{3};
      std::vector<uint8_t> bitmap(stride * image->rows);
      // Exported row by row because the library packs pixels without padding, while each bitmap
      // row starts on a stride boundary. "BGR" gives the same byte order as the readers.
      for (size_t y = 0; y < image->rows; ++y)
        ExportImagePixels(image, 0, static_cast<ssize_t>(y), image->columns, 1, "BGR", CharPixel,
                          bitmap.data() + y * stride, exception);
      benchmark::DoNotOptimize(bitmap.back());
      // Frees the whole list, as a blob may decode to more than one image.
      DestroyImageList(image);
      DestroyImageInfo(info);
      DestroyExceptionInfo(exception);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void PsdMagick(benchmark::State& state) {
  const Files& f = TestFiles();
  DecodeMagick(state, f.psd, "PSD", f.pixels, f.psdBytes);
}

void TgaMagick(benchmark::State& state) {
  const Files& f = TestFiles();
  DecodeMagick(state, f.tga, "TGA", f.pixels, f.tgaBytes);
}

BENCHMARK(PsdMagick)->Name("psd_decode/imagemagick")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaMagick)->Name("tga_decode/imagemagick")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
