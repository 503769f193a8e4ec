// Fixtures of the font-program tests: Type 1 fonts assembled with t1asm
// (t1utils) at set-up, the URW base-35 Type 1 fonts, and outside checks of
// written fonts through FreeType and python3-fonttools.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fonts/cff_opentype.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_to_cff.h"
#include "sfnt_test_fonts.h"

namespace nxpdf::fonts::testing {

inline const char* kUrwType1Dir = "/usr/share/fonts/type1/urw-base35/";
inline const char* kUrwOpenTypeDir = "/usr/share/fonts/opentype/urw-base35/";
inline const char* kSystemPython = "/usr/bin/python3";

inline bool HaveTool(const char* path) { return access(path, X_OK) == 0; }

// A scratch folder of this test process, removed at exit.
inline std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("nxpdf-fontprog-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("nxpdf-fontprog-" + std::to_string(getpid())),
                                  ignored);
    });
    return path;
  }();
  return dir;
}

inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct CommandOutput {
  bool ok = false;  // ran and exited with status 0
  std::string text;
};

// Runs a shell command and collects its standard output.
inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
  result.ok = pclose(pipe) == 0;
  return result;
}

// The program t1asm assembles from a disassembled font text, PFB or PFA.
inline std::optional<Bytes> AssembleType1(const std::string& text, bool pfb, const std::string& stem = "font") {
  if (!HaveTool("/usr/bin/t1asm")) return std::nullopt;
  const auto source = ScratchDir() / (stem + ".txt");
  const auto target = ScratchDir() / (stem + (pfb ? ".pfb" : ".pfa"));
  WriteFileBytes(source, Bytes(text.begin(), text.end()));
  if (!RunCommand("/usr/bin/t1asm " + std::string(pfb ? "-b " : "-a ") + source.string() + " " + target.string() +
                  " 2>&1").ok) {
    return std::nullopt;
  }
  return ReadFileBytes(target.string());
}

// A small Type 1 font written in t1asm's text form: a plain glyph, a seac
// composite (Aacute = A + acute), a standard flex (B), hint replacement
// through OtherSubr 3 (C) and a width computed with div (D).
inline const char* kNxTestFontText = R"(%!PS-AdobeFont-1.0: NxTest-Bold 001.000
11 dict begin
/FontInfo 4 dict dup begin
/FamilyName (Nx Test) readonly def
/Weight (Bold) readonly def
/ItalicAngle -12 def
end readonly def
/FontName /NxTest-Bold def
/Encoding 256 array
0 1 255 {1 index exch /.notdef put} for
dup 65 /A put
dup 66 /B put
dup 67 /C put
dup 68 /D put
dup 194 /acute put
dup 201 /Aacute put
readonly def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 -200 1000 800} readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/lenIV 4 def
/password 5839 def
/MinFeature {16 16} def
/BlueValues [] def
/Subrs 4 array
dup 0 { 3 0 callothersubr pop pop setcurrentpoint return } NP
dup 1 { 0 1 callothersubr return } NP
dup 2 { 0 2 callothersubr return } NP
dup 3 { 100 50 hstem return } NP
ND
2 index /CharStrings 8 dict dup begin
/.notdef { 0 500 hsbw endchar } ND
/A { 20 600 hsbw 0 0 rmoveto 560 0 rlineto -280 600 rlineto closepath endchar } ND
/acute { 50 300 hsbw 0 600 rmoveto 100 0 rlineto -50 100 rlineto closepath endchar } ND
/Aacute { 20 600 hsbw 50 200 100 65 194 seac } ND
/B { 0 600 hsbw 100 0 rmoveto 400 0 rlineto 0 300 rlineto
  1 callsubr -100 40 rmoveto 2 callsubr 80 -10 rmoveto 2 callsubr -40 10 rmoveto 2 callsubr
  -40 0 rmoveto 2 callsubr -40 0 rmoveto 2 callsubr -40 -10 rmoveto 2 callsubr -20 -30 rmoveto 2 callsubr
  50 300 300 0 callsubr -200 0 rlineto closepath endchar } ND
/C { 0 500 hsbw 50 100 hstem 100 0 rmoveto 300 0 rlineto 3 1 3 callothersubr pop callsubr
  0 300 rlineto -300 0 rlineto closepath endchar } ND
/D { 0 1000 3 div hsbw 100 0 rmoveto 0 700 rlineto 100 -700 rlineto closepath endchar } ND
end
end
readonly put
noaccess put
dup /FontName get exch definefont pop
mark currentfile closefile
)";

// What the font reader will do with a converted Type 1 font: map every glyph
// whose name stands for one scalar and wrap the CFF program as OpenType.
inline core::Result<Bytes> WrapConvertedType1(const Type1FontProgram& program) {
  OpenTypeWrapInfo info;
  info.family_name = program.font_info.family_name;
  info.postscript_name = program.font_info.font_name;
  info.bold = program.font_info.bold;
  info.italic = program.font_info.italic;
  info.advance_widths = program.advance_widths;
  for (int i = 0; i < 4; ++i) {
    info.bounding_box[i] = static_cast<std::int16_t>(program.font_info.bounding_box[i]);
  }
  for (std::size_t glyph = 1; glyph < program.glyph_names.size(); ++glyph) {
    if (auto scalar = GlyphNameToScalar(program.glyph_names[glyph])) {
      info.unicode_mappings.unicode.emplace(*scalar, static_cast<std::uint16_t>(glyph));
    }
  }
  return WrapCffAsOpenType(program.cff, info);
}

// Outline points of a glyph loaded unscaled and unhinted; nothing when
// FreeType refuses the glyph.
inline std::optional<std::vector<std::pair<long, long>>> LoadGlyphPoints(FT_Face face, FT_UInt glyph) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
  std::vector<std::pair<long, long>> points;
  for (int i = 0; i < face->glyph->outline.n_points; ++i) {
    points.emplace_back(face->glyph->outline.points[i].x, face->glyph->outline.points[i].y);
  }
  return points;
}

// Runs a python3-fonttools script over a written font (its path is argv[1]);
// nothing when the system python or fontTools is missing.
inline std::optional<CommandOutput> RunFontTools(const Bytes& font, const std::string& script,
                                               const std::string& stem = "wrapped") {
  if (!HaveTool(kSystemPython) || !RunCommand(std::string(kSystemPython) + " -c 'import fontTools' 2>/dev/null").ok) {
    return std::nullopt;
  }
  const auto font_path = ScratchDir() / (stem + ".otf");
  const auto script_path = ScratchDir() / (stem + ".py");
  WriteFileBytes(font_path, font);
  WriteFileBytes(script_path, Bytes(script.begin(), script.end()));
  return RunCommand(std::string(kSystemPython) + " " + script_path.string() + " " + font_path.string() + " 2>&1");
}

}  // namespace nxpdf::fonts::testing
