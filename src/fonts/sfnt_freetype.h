// A FreeType library and one face over caller-owned program bytes, both
// released on every path. Each call of the glyph services opens its own.
#pragma once

#include <cstdint>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace nxpdf::fonts {

class FreeTypeFace {
 public:
  explicit FreeTypeFace(std::span<const std::uint8_t> bytes) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  // Null when the bytes could not be opened.
  FT_Face get() const { return face_; }

  // The glyph the Unicode charmap gives a scalar, or 0 (also without a face
  // or a Unicode charmap).
  FT_UInt UnicodeGlyphIndex(FT_ULong scalar) const {
    if (face_ == nullptr || FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) return 0;
    return FT_Get_Char_Index(face_, scalar);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A FreeType library for a run of faces, released on every path; null when
// it could not be created.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeLibrary() {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// Face 0 of caller-owned program bytes in a caller's library, released on
// every path; null when the bytes could not be opened.
class FreeTypeLibraryFace {
 public:
  FreeTypeLibraryFace(FT_Library library, std::span<const std::uint8_t> bytes) {
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeLibraryFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
  }
  FreeTypeLibraryFace(const FreeTypeLibraryFace&) = delete;
  FreeTypeLibraryFace& operator=(const FreeTypeLibraryFace&) = delete;
  FT_Face get() const { return face_; }

 private:
  FT_Face face_ = nullptr;
};

}  // namespace nxpdf::fonts
