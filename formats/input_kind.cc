#include "formats/input_kind.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "formats/basic_program.h"
#include "formats/editor_c_export.h"
#include "formats/petmate_file.h"
#include "formats/screen_dump.h"

namespace cbm_formats {
namespace {

struct Signature {
  std::size_t offset;
  ByteView bytes;
  const char* what;
  const char* advice;
};

// Files that begin with bytes of their own.
constexpr std::array<Signature, 17> kSignatures = {{
    {0, "C64File\0", "a PC64 file (P00) holding one CBM file",
     "take the file out first, with cbmconvert -p"},
    {0, "C64 tape image file", "a T64 tape image", "take its files out first, with cbmconvert -t"},
    {0, "C64S tape", "a T64 tape image", "take its files out first, with cbmconvert -t"},
    {0, "C64-TAPE-RAW", "a raw tape recording (TAP)", "it holds no files as such"},
    {0, "C64 CARTRIDGE   ", "a cartridge image (CRT)", "run it in an emulator"},
    {0, "GCR-1541", "a G64 disk image (the disk's raw GCR tracks)",
     "convert it to a D64 first, with VICE's c1541"},
    {0, "PK\x03\x04", "a ZIP archive", "unpack it first, with unzip"},
    {0, "PK\x05\x06", "a ZIP archive (an empty one)", "unpack it first, with unzip"},
    {0, "\x1f\x8b", "a gzip-compressed file", "unpack it first, with gunzip"},
    {0, "BZh", "a bzip2-compressed file", "unpack it first, with bunzip2"},
    {0, "\xfd\x37\x7a\x58\x5a\x00", "an xz-compressed file", "unpack it first, with unxz"},
    {0, "7z\xbc\xaf\x27\x1c", "a 7-Zip archive", "unpack it first, with 7z x"},
    {2, "-lh", "an LHA archive", "unpack it first, with lha x"},
    {0, "\x89PNG\r\n\x1a\n", "a PNG picture", "it is a picture already"},
    {0, "GIF8", "a GIF picture", "it is a picture already"},
    {0, "\xff\xd8\xff", "a JPEG picture", "it is a picture already"},
    {0,
     "\x7f"
     "ELF",
     "a program for Linux (ELF)", "it is not CBM text"},
}};

// Whether `signature` is there (1), may still be once more bytes come (0),
// or is not (-1).
int signature_at(ByteView start, const Signature& s, bool more_may_come) {
  if (start.size() >= s.offset + s.bytes.size()) {
    return start.substr(s.offset, s.bytes.size()) == s.bytes ? 1 : -1;
  }
  if (!more_may_come || start.size() <= s.offset) return more_may_come ? 0 : -1;
  const ByteView have = start.substr(s.offset);
  return s.bytes.starts_with(have) ? 0 : -1;
}

std::string lower_case(ByteView text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The extension of the last component of `name`, in lower case, without its dot.
std::string extension_of(ByteView name) {
  const std::size_t slash = name.rfind('/');
  const ByteView base = slash == ByteView::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == ByteView::npos || dot == 0) return {};
  return lower_case(base.substr(dot + 1));
}

std::string hex4(unsigned n) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "$";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(n >> shift) & 15];
  return out;
}

InputVerdict kind(InputKind k) {
  InputVerdict v;
  v.kind = k;
  return v;
}

InputVerdict not_text(std::string what, std::string advice) {
  return {InputKind::not_text, std::move(what), std::move(advice)};
}

// A file named as a disk image.
InputVerdict disk_image_by_name(const std::string& ext) {
  std::string upper = ext;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (ext == "d80" || ext == "d82") {
    return not_text("a " + upper + " disk image",
                    "kelvaro reads D64, D71 and D81 images; take its files out with VICE's c1541");
  }
  return not_text("a " + upper + " disk image",
                  "name a file in it as IMAGE:NAME, or list it with --list");
}

}  // namespace

InputVerdict sniff_input(ByteView start, bool whole, bool last_look, ByteView name, bool may_wait) {
  const bool more_may_come = !whole && !last_look;
  if (start.empty()) return kind(more_may_come ? InputKind::undecided : InputKind::cbm_stream);
  bool waiting = false;
  for (const Signature& s : kSignatures) {
    const int found = signature_at(start, s, more_may_come);
    if (found > 0) return not_text(s.what, s.advice);
    waiting = waiting || found == 0;
  }
  // A Lynx archive begins with a BASIC line that tells how to unpack it.
  if (start.substr(0, 256).find("LYNX") != ByteView::npos && start.size() > 2 &&
      start[0] == '\x01') {
    return not_text("a Lynx archive", "take its files out first, with cbmconvert -l");
  }
  const bool named_program = extension_of(name) == "prg";
  switch (basic_program_start(start, !more_may_come, named_program)) {
    case BasicStart::yes:
      return kind(InputKind::basic_program);
    case BasicStart::unknown:
      waiting = true;
      break;
    case BasicStart::no:
      break;
  }
  bool c_undecided = false;
  if (may_be_c_export(start, !more_may_come, c_undecided)) return kind(InputKind::c_export);
  waiting = waiting || c_undecided;
  if (may_be_json(start)) {
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    const std::size_t after =
        first == ByteView::npos ? ByteView::npos : start.find_first_not_of(" \t\r\n", first + 1);
    if (after != ByteView::npos) return kind(InputKind::petmate);
    waiting = true;
  }
  if (waiting && more_may_come) return kind(InputKind::undecided);

  const std::string ext = extension_of(name);
  if (ext == "d64" || ext == "d71" || ext == "d81" || ext == "d80" || ext == "d82") {
    return disk_image_by_name(ext);
  }
  if (ext == "prg" && start.size() >= 2) {
    const unsigned load = to_byte(start[0]) | (to_byte(start[1]) << 8);
    BasicDialect dialect{};
    if (basic_dialect_at(static_cast<std::uint16_t>(load), dialect)) {
      return not_text("a PRG that loads where BASIC starts (" + hex4(load) +
                          ") but whose first line's link does not hold",
                      "it is no BASIC program kelvaro can list");
    }
    return not_text("a program in machine code (a PRG that loads at " + hex4(load) + ")",
                    "run it on the machine or in an emulator");
  }
  if (!may_wait) {
    if (!whole && start.size() <= kScreenDumpBytes && !last_look) return kind(InputKind::undecided);
    if (whole && is_screen_dump(start)) return kind(InputKind::screen_dump);
  }
  return kind(InputKind::cbm_stream);
}

}  // namespace cbm_formats
