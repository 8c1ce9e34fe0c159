#include "screen/font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "failure/failure.h"
#include "platform/shared_library.h"

namespace cbm_screen {

namespace {

// FreeType, loaded when a font file is first opened rather than at the
// start: a picture in the built-in glyphs, and every run that draws none,
// never carries its pages (nor those of the libraries it loads in turn).
struct FreeType {
  decltype(&FT_Init_FreeType) init_freetype = nullptr;
  decltype(&FT_Done_FreeType) done_freetype = nullptr;
  decltype(&FT_New_Face) new_face = nullptr;
  decltype(&FT_Done_Face) done_face = nullptr;
  decltype(&FT_Set_Pixel_Sizes) set_pixel_sizes = nullptr;
  decltype(&FT_Select_Size) select_size = nullptr;
  decltype(&FT_Load_Sfnt_Table) load_sfnt_table = nullptr;
  decltype(&FT_Sfnt_Table_Info) sfnt_table_info = nullptr;
  decltype(&FT_Get_Char_Index) get_char_index = nullptr;
  decltype(&FT_Load_Glyph) load_glyph = nullptr;
};

// Its file by the name the loader knows it, which has stayed the same
// through FreeType 2's versions.
constexpr const char* kLibrary = "libfreetype.so.6";

// FreeType's functions, or null when its library cannot be loaded.
const FreeType* loaded_freetype() {
  static const FreeType loaded = [] {
    FreeType f;
    f.init_freetype = reinterpret_cast<decltype(f.init_freetype)>(
        platform::library_symbol(kLibrary, "FT_Init_FreeType"));
    f.done_freetype = reinterpret_cast<decltype(f.done_freetype)>(
        platform::library_symbol(kLibrary, "FT_Done_FreeType"));
    f.new_face =
        reinterpret_cast<decltype(f.new_face)>(platform::library_symbol(kLibrary, "FT_New_Face"));
    f.done_face =
        reinterpret_cast<decltype(f.done_face)>(platform::library_symbol(kLibrary, "FT_Done_Face"));
    f.set_pixel_sizes = reinterpret_cast<decltype(f.set_pixel_sizes)>(
        platform::library_symbol(kLibrary, "FT_Set_Pixel_Sizes"));
    f.select_size = reinterpret_cast<decltype(f.select_size)>(
        platform::library_symbol(kLibrary, "FT_Select_Size"));
    f.load_sfnt_table = reinterpret_cast<decltype(f.load_sfnt_table)>(
        platform::library_symbol(kLibrary, "FT_Load_Sfnt_Table"));
    f.sfnt_table_info = reinterpret_cast<decltype(f.sfnt_table_info)>(
        platform::library_symbol(kLibrary, "FT_Sfnt_Table_Info"));
    f.get_char_index = reinterpret_cast<decltype(f.get_char_index)>(
        platform::library_symbol(kLibrary, "FT_Get_Char_Index"));
    f.load_glyph = reinterpret_cast<decltype(f.load_glyph)>(
        platform::library_symbol(kLibrary, "FT_Load_Glyph"));
    if (!f.init_freetype || !f.done_freetype || !f.new_face || !f.done_face || !f.set_pixel_sizes ||
        !f.select_size || !f.load_sfnt_table || !f.sfnt_table_info || !f.get_char_index ||
        !f.load_glyph)
      f = {};
    return f;
  }();
  return loaded.init_freetype != nullptr ? &loaded : nullptr;
}

// The functions once loaded_freetype() has found them: every face is opened
// after it has.
const FreeType& freetype() {
  return *loaded_freetype();
}

struct PrivateGlyph {
  char32_t character;
  char32_t private_use;
};

// The C-64 font (Debian's fonts-sixtyfour) draws some of the machine's line
// and block graphics only in its private-use range. Its lines are two pixels
// of the machine thick, where Unicode's are one eighth of the cell: each is
// the one whose pair of pixels holds Unicode's, the machine's two centre
// lines (plain and shifted) the same.
constexpr PrivateGlyph kC64PrivateGlyphs[] = {
    {0x2500, 0xE000},   // the centre horizontal line
    {0x1FB78, 0xE000},  // its shifted twin
    {0x1FB76, 0xE002},  // horizontal lines, from the top
    {0x1FB77, 0xE001},  //
    {0x1FB7A, 0xE003},  //
    {0x1FB7B, 0xE009},  //
    {0x2502, 0xE00D},   // the centre vertical line
    {0x1FB72, 0xE00D},  // its shifted twin
    {0x1FB70, 0xE00A},  // vertical lines, from the left
    {0x1FB71, 0xE004},  //
    {0x1FB74, 0xE005},  //
    {0x1FB75, 0xE00B},  //
    {0x1FB7C, 0xE006},  // the corners of two lines at the cell's edges
    {0x1FB7D, 0xE007},  //
    {0x1FB7E, 0xE008},  //
    {0x1FB7F, 0xE013},  //
    {0x1FB82, 0xE011},  // upper quarter and three eighths blocks
    {0x1FB83, 0xE012},  //
    {0x1FB87, 0xE00F},  // right quarter and three eighths blocks
    {0x1FB88, 0xE010},  //
    {0x1FB96, 0xE06F},  // the checkerboard of 2 by 2 pixels
};

bool is_c64_font(FT_Face face) {
  return face->family_name != nullptr && std::string_view(face->family_name) == "C-64";
}

// The glyph index of `c` in `face`, or of its private-use stand-in there.
FT_UInt glyph_index(FT_Face face, char32_t c) {
  if (const FT_UInt index = freetype().get_char_index(face, c)) return index;
  if (!is_c64_font(face)) return 0;
  for (const PrivateGlyph& g : kC64PrivateGlyphs) {
    if (g.character == c) return freetype().get_char_index(face, g.private_use);
  }
  return 0;
}

}  // namespace

struct FontFaces::Faces {
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;
  /// The fonts that fill in the first one's gaps, opened when the first
  /// glyph it lacks is asked for: most screens need none of them, and a font
  /// as large as Unifont costs memory to have open.
  std::vector<std::string> later;
  ~Faces() {
    for (FT_Face f : faces) freetype().done_face(f);
    if (library) freetype().done_freetype(library);
  }
};

namespace {

// FreeType's own words for its error numbers, from its list of them.
struct FreeTypeError {
  int code;
  const char* words;
};
// clang-format off
#undef FTERRORS_H_
#define FT_ERROR_START_LIST constexpr FreeTypeError kFreeTypeErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST \
  }                       \
  ;
#include FT_ERRORS_H
// clang-format on

const char* freetype_error_words(FT_Error error) {
  for (const FreeTypeError& e : kFreeTypeErrors) {
    if (e.code == error) return e.words;
  }
  return nullptr;
}

// What is wrong with a font file that FreeType refused with `error`, as the
// user can act on it: not there, not a font, or a font damaged or cut short
// (a table or a read beyond its end), with FreeType's words for the detail.
std::string freetype_words(FT_Error error) {
  if (error == FT_Err_Cannot_Open_Resource) {
    return "cannot be opened (no such file, or not readable)";
  }
  if (error == FT_Err_Unknown_File_Format) return "is not a font file FreeType can read";
  if (error == FT_Err_Out_Of_Memory) return "needs more memory than there is";
  if (error == FT_Err_Invalid_Pixel_Size) return "has no size its glyphs can be drawn at";
  const char* words = freetype_error_words(error);
  const std::string detail = words ? words : "error " + std::to_string(error);
  const bool damaged = error == FT_Err_Invalid_File_Format || error == FT_Err_Invalid_Table ||
                       error == FT_Err_Invalid_Offset || error == FT_Err_Array_Too_Large ||
                       (error >= FT_Err_Cannot_Open_Stream && error <= FT_Err_Invalid_Frame_Read) ||
                       (error >= FT_Err_Table_Missing && error <= FT_Err_Invalid_Vert_Metrics) ||
                       (error >= FT_Err_Syntax_Error && error <= FT_Err_Missing_Bbx_Field);
  if (damaged) return "is damaged or cut short (FreeType: " + detail + ")";
  return "cannot be read by FreeType (" + detail + ")";
}

constexpr int kFine = kFineGrid;
constexpr int kMachine = kMachineGrid;

// Chooses the size glyphs are drawn at in `face`: a scalable font at the fine
// grid's height, a bitmap font at its strike nearest to it. Drawn at any other
// size an outline of pixel glyphs puts its pixels on uneven rows. The C-64
// font, drawn on the machine's grid, draws each of its pixels whole only at
// the machine's size, 8 pixels (each then 2 by 2 of the fine grid): larger,
// its rows become scan lines with gaps between them.
FT_Error choose_size(FT_Face face) {
  if (is_c64_font(face)) return freetype().set_pixel_sizes(face, 0, kMachine);
  if (FT_IS_SCALABLE(face)) return freetype().set_pixel_sizes(face, 0, kFine);
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - kFine) <
        std::abs(face->available_sizes[best].height - kFine)) {
      best = i;
    }
  }
  return face->num_fixed_sizes > 0 ? freetype().select_size(face, best) : FT_Err_Invalid_Pixel_Size;
}

// Whether every table of an OpenType or TrueType font lies whole in its file.
// FreeType leaves out, unsaid, the tables its directory names beyond the end
// of the file (the glyphs, often): the directory's count of them (2 bytes at
// offset 4 of the file) must be the number it kept, and the last byte of each
// must be there. Other kinds of font are read whole at once.
FT_Error tables_whole(FT_Face face) {
  if (!FT_IS_SFNT(face)) return 0;
  FT_Byte count[2] = {};
  FT_ULong two = 2;
  if (const FT_Error e = freetype().load_sfnt_table(face, 0, 4, count, &two)) return e;
  const FT_UInt named = static_cast<FT_UInt>(count[0] << 8 | count[1]);
  FT_ULong tag = 0;
  FT_ULong length = 0;
  FT_UInt kept = 0;
  for (; freetype().sfnt_table_info(face, kept, &tag, &length) == 0; ++kept) {
    if (length == 0) continue;
    FT_Byte last = 0;
    FT_ULong one = 1;
    if (const FT_Error e =
            freetype().load_sfnt_table(face, tag, static_cast<FT_Long>(length - 1), &last, &one)) {
      return e;
    }
  }
  // A collection's count is not at offset 4; it has at least one table kept.
  const bool collection = freetype().load_sfnt_table(face, 0, 0, count, &two) == 0 &&
                          count[0] == 't' && count[1] == 't';
  if (!collection && kept < named) return FT_Err_Table_Missing;
  return 0;
}

// Opens the font of `file` at its size and checks it whole; null, with the
// error in `e`, when it cannot be.
FT_Face open_face(FT_Library library, const std::string& file, FT_Error& e) {
  FT_Face face = nullptr;
  e = freetype().new_face(library, file.c_str(), 0, &face);
  if (e != 0) return nullptr;
  e = choose_size(face);
  // FreeType reads a font's tables only as glyphs are asked for: a font
  // cut short would draw blanks from where it ends.
  if (e == 0) e = tables_whole(face);
  if (e == 0)
    e = freetype().load_glyph(face, freetype().get_char_index(face, U'A'), FT_LOAD_RENDER);
  if (e == 0) return face;
  freetype().done_face(face);
  return nullptr;
}

}  // namespace

std::unique_ptr<FontFaces> FontFaces::open(const std::vector<std::string>& files) {
  if (loaded_freetype() == nullptr) {
    fail_file(std::string("FreeType cannot start: its library ") + kLibrary +
              " cannot be loaded (install libfreetype6)");
  }
  auto faces = std::make_unique<Faces>();
  if (const FT_Error e = freetype().init_freetype(&faces->library)) {
    fail_file("FreeType cannot start: " + freetype_words(e));
  }
  // Only the first font must be there; the others fill in its gaps.
  FT_Error e = 0;
  if (files.empty()) fail_file("no font to draw with");
  FT_Face first = open_face(faces->library, files.front(), e);
  if (!first) fail_file("the font " + freetype_words(e), files.front());
  faces->faces.push_back(first);
  faces->later.assign(files.begin() + 1, files.end());
  return std::unique_ptr<FontFaces>(new FontFaces(std::move(faces)));
}

FontFaces::FontFaces(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}
FontFaces::~FontFaces() = default;

void FontFaces::open_later_fonts() {
  // A font that cannot be opened is left out, as if it were not installed.
  for (const std::string& file : faces_->later) {
    FT_Error e = 0;
    if (FT_Face face = open_face(faces_->library, file, e)) faces_->faces.push_back(face);
  }
  faces_->later.clear();
}

bool FontFaces::has(char32_t c) {
  if (!faces_->later.empty() && glyph_index(faces_->faces.front(), c) == 0) open_later_fonts();
  return std::any_of(faces_->faces.begin(), faces_->faces.end(),
                     [c](FT_Face f) { return glyph_index(f, c) != 0; });
}

FineGlyph FontFaces::draw_fine(char32_t c) {
  const int n = kFine;
  FineGlyph cell{};
  FT_Face face = faces_->faces.front();
  FT_UInt index = 0;
  if (!faces_->later.empty() && glyph_index(face, c) == 0) open_later_fonts();
  for (FT_Face f : faces_->faces) {
    if ((index = glyph_index(f, c)) != 0) {
      face = f;
      break;
    }
  }
  // The glyph is drawn in its box, its advance wide and the font's line high,
  // then that box is stretched over the square cell: the machine's glyphs fill
  // their 8 by 8 cells, and a font's half-width glyphs are twice as high as wide.
  if (freetype().load_glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return cell;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const FT_Size_Metrics& metrics = face->size->metrics;
  const int ascender = static_cast<int>(metrics.ascender >> 6);
  const int line = std::max(1, static_cast<int>((metrics.ascender - metrics.descender) >> 6));
  const int advance = std::max(1, static_cast<int>(slot->advance.x >> 6));
  auto ink = [&](int x, int y) {  // x, y in the glyph's box
    const int bx = x - slot->bitmap_left;
    const int by = y - (ascender - slot->bitmap_top);
    if (bx < 0 || by < 0 || bx >= static_cast<int>(bitmap.width) ||
        by >= static_cast<int>(bitmap.rows)) {
      return false;
    }
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(by) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return ((row[bx / 8] >> (7 - bx % 8)) & 1) != 0;
    return row[bx] >= 128;
  };
  // Each pixel of the cell covers a box of the glyph's pixels, and is ink when
  // half of them are at least: sampling down keeps strokes one pixel thin.
  for (int y = 0; y < n; ++y) {
    const int y0 = y * line / n;
    const int y1 = std::max(y0 + 1, (y + 1) * line / n);
    for (int x = 0; x < n; ++x) {
      const int x0 = x * advance / n;
      const int x1 = std::max(x0 + 1, (x + 1) * advance / n);
      int inked = 0;
      for (int gy = y0; gy < y1; ++gy) {
        for (int gx = x0; gx < x1; ++gx) inked += ink(gx, gy) ? 1 : 0;
      }
      cell[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
           static_cast<std::size_t>(x)] = 2 * inked >= (x1 - x0) * (y1 - y0) ? 1 : 0;
    }
  }
  return cell;
}

}  // namespace cbm_screen
