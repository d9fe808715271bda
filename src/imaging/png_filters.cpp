#include "imaging/png_filters.h"

#include <cstdlib>

namespace qym::imaging {

namespace {

inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

template <size_t Bpp>
void SubFixed(uint8_t* row, size_t n) {
  for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
}

void Sub(uint8_t* row, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: SubFixed<1>(row, n); break;
    case 2: SubFixed<2>(row, n); break;
    case 3: SubFixed<3>(row, n); break;
    case 4: SubFixed<4>(row, n); break;
    case 6: SubFixed<6>(row, n); break;
    case 8: SubFixed<8>(row, n); break;
    default:
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
  }
}

void Up(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
}

template <size_t Bpp>
void AverageFixed(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const size_t head = Bpp < n ? Bpp : n;
  for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
  for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
}

void Average(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: AverageFixed<1>(row, prior, n); break;
    case 2: AverageFixed<2>(row, prior, n); break;
    case 3: AverageFixed<3>(row, prior, n); break;
    case 4: AverageFixed<4>(row, prior, n); break;
    case 6: AverageFixed<6>(row, prior, n); break;
    case 8: AverageFixed<8>(row, prior, n); break;
    default: {
      const size_t head = bpp < n ? bpp : n;
      for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
    }
  }
}

template <size_t Bpp>
void PaethFixed(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const size_t head = Bpp < n ? Bpp : n;
  for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
  if (n <= Bpp) return;
  // Keep the left and upper-left pixels in registers, one channel each.
  int a[Bpp], c[Bpp];
  for (size_t k = 0; k < Bpp; ++k) {
    a[k] = row[k];
    c[k] = prior[k];
  }
  size_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp) {
    for (size_t k = 0; k < Bpp; ++k) {
      const int b = prior[i + k];
      const int v = static_cast<uint8_t>(row[i + k] + Paeth(a[k], b, c[k]));
      row[i + k] = static_cast<uint8_t>(v);
      a[k] = v;
      c[k] = b;
    }
  }
  for (size_t k = 0; i < n; ++i, ++k) {
    const int b = prior[i];
    row[i] = static_cast<uint8_t>(row[i] + Paeth(a[k], b, c[k]));
  }
}

void PaethRow(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: PaethFixed<1>(row, prior, n); break;
    case 2: PaethFixed<2>(row, prior, n); break;
    case 3: PaethFixed<3>(row, prior, n); break;
    case 4: PaethFixed<4>(row, prior, n); break;
    case 6: PaethFixed<6>(row, prior, n); break;
    case 8: PaethFixed<8>(row, prior, n); break;
    default: {
      const size_t head = bpp < n ? bpp : n;
      for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = bpp; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
    }
  }
}

}  // namespace

void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* prior, size_t length, size_t bpp) {
  if (bpp == 0) bpp = 1;
  switch (filterType) {
    case 1: Sub(row, length, bpp); break;
    case 2: Up(row, prior, length); break;
    case 3: Average(row, prior, length, bpp); break;
    case 4: PaethRow(row, prior, length, bpp); break;
    default: break;
  }
}

}  // namespace qym::imaging
