// Every picture that comes into a phrase (chosen with Browse or for a new
// picture phrase, dropped, imported from a linked file) passes one check
// before anything changes: its file is read, it fits into a phrase file,
// and it loads as a picture (not damaged, not larger than a picture may
// be). A Halo cut picture takes its colours from the ".pal" file beside it,
// which a phrase holding bytes cannot see later: it comes in as a bitmap
// that carries them.
#pragma once

#include <string>

namespace qym {

struct TPictureIntake {
  // What the phrase stores: the picture's bytes and its extension (".bmp"
  // for a Halo cut picture bound to its palette).
  std::string bytes;
  std::wstring extension;
  // Why the picture is refused, as the user is told; empty: taken.
  std::wstring error;
  bool Taken() const { return error.empty(); }
};

// The picture file `path`.
TPictureIntake TakeInPictureFile(const std::wstring& path);
// Picture bytes of the given extension (".bmp", ".png"...).
TPictureIntake TakeInPictureBytes(std::string bytes, const std::wstring& extension);

}  // namespace qym
