#include "formats/petmate_file.h"

#include <algorithm>

#include "formats/petmate_layout.h"

namespace cbm_formats {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The CBM set a Petmate character set name shows in: its lower-case sets
// ("lower", "c16Lower", "c128Lower", "petBiz") are the text set; the rest
// ("upper", "dirart", "petGfx", ...) the graphics set. A set of the file's own
// ("custom...") is shown in the graphics set, with a note.
CbmCharset charset_of(const std::string& name, std::string& note) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("lower") != std::string::npos || lower == "petbiz") return CbmCharset::text;
  static constexpr const char* kKnown[] = {"upper", "dirart", "petgfx"};
  bool known = false;
  for (const char* k : kKnown) known = known || lower.find(k) != std::string::npos;
  if (!known) note = "its character set '" + name + "' is shown in the machine's own graphics set";
  return CbmCharset::graphics;
}

bool read_frame(petmate::Frame& f, std::size_t index, ScreenArt& art, std::string& error,
                std::vector<std::string>& notes) {
  const std::string which = "frame " + std::to_string(index + 1);
  if (!f.object) {
    error = which + " is not a JSON object";
    return false;
  }
  if (!f.width.in(1, kMaxArtWidth) || !f.height.in(1, kMaxArtHeight)) {
    error = which + " has no width of 1 to " + std::to_string(kMaxArtWidth) +
            " and height of 1 to " + std::to_string(kMaxArtHeight);
    return false;
  }
  const auto width = static_cast<std::size_t>(f.width.value);
  const auto height = static_cast<std::size_t>(f.height.value);
  art.width = static_cast<int>(width);
  art.height = static_cast<int>(height);
  // The C16's and Plus/4's colours hold a luminance in their upper bits; the
  // hue is the low four.
  if (f.background.present()) {
    if (!f.background.in(0, 255)) {
      error = which + " has a backgroundColor that is no colour number";
      return false;
    }
    art.background = static_cast<int>(f.background.value & 15);
  }
  if (f.border.present()) {
    if (!f.border.in(0, 255)) {
      error = which + " has a borderColor that is no colour number";
      return false;
    }
    art.border = static_cast<int>(f.border.value & 15);
  }
  if (f.charset) {
    std::string note;
    art.charset = charset_of(*f.charset, note);
    if (!note.empty()) notes.push_back(which + ": " + note);
  }
  if (f.name) art.name = *f.name;
  const std::size_t cells = width * height;
  if (f.has_framebuf) {
    if (!f.framebuf_array || f.rows.size() != height) {
      error = which + "'s framebuf is not " + std::to_string(height) + " rows";
      return false;
    }
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
      const petmate::CellList& row = f.rows[r];
      if (!row.array || row.size != width) {
        error = which + "'s row " + std::to_string(r + 1) + " is not " + std::to_string(width) +
                " cells";
        return false;
      }
      if (row.first_bad != petmate::kNoCell) {
        error = which + "'s cell " + std::to_string(row.first_bad + 1) + " of row " +
                std::to_string(r + 1) + " is not a code and a colour of 0 to 255";
        return false;
      }
    }
    // Every row of the width, so the rows' cells lie one after another.
    art.codes = std::move(f.row_codes);
    art.colours = std::move(f.row_colours);
    return true;
  }
  if (f.codes_list.present && f.colours_list.present) {
    if (!f.codes_list.array || !f.colours_list.array || f.codes_list.size != cells ||
        f.colours_list.size != cells) {
      error = which + "'s screencodes and colors are not " + std::to_string(cells) + " each";
      return false;
    }
    const std::size_t bad = std::min(f.codes_list.first_bad, f.colours_list.first_bad);
    if (bad != petmate::kNoCell) {
      error = which + "'s cell " + std::to_string(bad + 1) + " is not a code and a colour";
      return false;
    }
    art.codes = std::move(f.codes);
    art.colours = std::move(f.colours);
    return true;
  }
  error = which + " has no cells (neither \"framebuf\" nor \"screencodes\")";
  return false;
}

}  // namespace

bool may_be_json(ByteView start) {
  std::size_t i = 0;
  while (i < start.size() && is_blank(start[i])) ++i;
  if (i == start.size()) return true;
  if (start[i] != '{') return false;
  for (++i; i < start.size() && is_blank(start[i]); ++i) {
  }
  return i == start.size() || start[i] == '"';
}

bool read_petmate(ByteView file, std::vector<ScreenArt>& frames, std::string& error,
                  std::vector<std::string>& notes) {
  petmate::Layout doc;
  const bool json = petmate::gather(file, doc);
  return petmate::frames_of(json, doc, frames, error, notes);
}

petmate::FrameRead petmate::check_frame(Frame& frame, std::size_t index) {
  FrameRead read;
  read.ok = read_frame(frame, index, read.art, read.error, read.notes);
  if (!read.ok) read.art = ScreenArt{};
  return read;
}

bool petmate::frames_of(bool json, Layout& doc, std::vector<ScreenArt>& frames, std::string& error,
                        std::vector<std::string>& notes) {
  frames.clear();
  if (!json) {
    error = "is not valid JSON (a Petmate file was expected)";
    return false;
  }
  if (!doc.object || !doc.framebufs_array) {
    error = "is JSON but not a Petmate file: it has no \"framebufs\"";
    return false;
  }
  std::vector<petmate::FrameRead>& list = doc.frames;
  if (list.empty()) {
    error = "is a Petmate file without frames";
    return false;
  }
  // The workspace's tabs, in their order; without them every frame in turn.
  std::vector<std::size_t> order;
  if (doc.screens_array) {
    for (const std::uint32_t s : doc.screens) {
      if (s == petmate::kNoScreen || s >= list.size()) {
        error = "is a Petmate file whose screens name a frame it does not have";
        return false;
      }
      order.push_back(s);
    }
  }
  if (order.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) order.push_back(i);
  }
  // A frame's art moved at the last of its screens, copied before.
  std::vector<std::uint32_t> uses(list.size());
  for (const std::size_t i : order) ++uses[i];
  for (const std::size_t i : order) {
    petmate::FrameRead& f = list[i];
    notes.insert(notes.end(), f.notes.begin(), f.notes.end());
    if (!f.ok) {
      error = "is a Petmate file whose " + f.error;
      return false;
    }
    frames.push_back(--uses[i] == 0 ? std::move(f.art) : f.art);
  }
  return true;
}

}  // namespace cbm_formats
