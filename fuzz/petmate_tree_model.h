#pragma once

// The Petmate reader as a tree of the whole document makes it: nlohmann-json
// parses the file into its values and the frames are taken from them. The
// reader of the programs gathers only what it needs as the parser goes; the
// fuzzer holds it to the same frames, notes and errors as this one.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/screen_art.h"

namespace petmate_model {

using cbm_formats::kMaxArtHeight;
using cbm_formats::kMaxArtWidth;
using cbm_formats::ScreenArt;

using nlohmann::json;

// A whole number of a JSON value from `low` to `high`.
inline bool number_in(const json& value, long long low, long long high, long long& n) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) return false;
  n = value.get<long long>();
  return n >= low && n <= high;
}

// The CBM set a Petmate character set name shows in: its lower-case sets
// ("lower", "c16Lower", "c128Lower", "petBiz") are the text set; the rest
// ("upper", "dirart", "petGfx", ...) the graphics set. A set of the file's own
// ("custom...") is shown in the graphics set, with a note.
inline CbmCharset charset_of(const std::string& name, std::string& note) {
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

inline bool read_frame(const json& f, std::size_t index, ScreenArt& art, std::string& error,
                       std::vector<std::string>& notes) {
  const std::string which = "frame " + std::to_string(index + 1);
  if (!f.is_object()) {
    error = which + " is not a JSON object";
    return false;
  }
  long long width = 0;
  long long height = 0;
  if (!f.contains("width") || !number_in(f["width"], 1, kMaxArtWidth, width) ||
      !f.contains("height") || !number_in(f["height"], 1, kMaxArtHeight, height)) {
    error = which + " has no width of 1 to " + std::to_string(kMaxArtWidth) +
            " and height of 1 to " + std::to_string(kMaxArtHeight);
    return false;
  }
  art.width = static_cast<int>(width);
  art.height = static_cast<int>(height);
  // The C16's and Plus/4's colours hold a luminance in their upper bits; the
  // hue is the low four.
  long long colour = 0;
  if (f.contains("backgroundColor")) {
    if (!number_in(f["backgroundColor"], 0, 255, colour)) {
      error = which + " has a backgroundColor that is no colour number";
      return false;
    }
    art.background = static_cast<int>(colour & 15);
  }
  if (f.contains("borderColor")) {
    if (!number_in(f["borderColor"], 0, 255, colour)) {
      error = which + " has a borderColor that is no colour number";
      return false;
    }
    art.border = static_cast<int>(colour & 15);
  }
  if (f.contains("charset") && f["charset"].is_string()) {
    std::string note;
    art.charset = charset_of(f["charset"].get<std::string>(), note);
    if (!note.empty()) notes.push_back(which + ": " + note);
  }
  if (f.contains("name") && f["name"].is_string()) art.name = f["name"].get<std::string>();
  const std::size_t cells = static_cast<std::size_t>(width * height);
  art.codes.assign(cells, 32);
  art.colours.assign(cells, 14);
  const auto take = [&](const json& code, const json& col, std::size_t at) {
    long long c = 0;
    long long k = 0;
    if (!number_in(code, 0, 255, c) || !number_in(col, 0, 255, k)) return false;
    art.codes[at] = static_cast<std::uint8_t>(c);
    art.colours[at] = static_cast<std::uint8_t>(k & 15);
    return true;
  };
  if (f.contains("framebuf")) {
    const json& rows = f["framebuf"];
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(height)) {
      error = which + "'s framebuf is not " + std::to_string(height) + " rows";
      return false;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const json& row = rows[r];
      if (!row.is_array() || row.size() != static_cast<std::size_t>(width)) {
        error = which + "'s row " + std::to_string(r + 1) + " is not " + std::to_string(width) +
                " cells";
        return false;
      }
      for (std::size_t c = 0; c < row.size(); ++c) {
        const json& cell = row[c];
        if (!cell.is_object() || !cell.contains("code") || !cell.contains("color") ||
            !take(cell["code"], cell["color"], r * width + c)) {
          error = which + "'s cell " + std::to_string(c + 1) + " of row " + std::to_string(r + 1) +
                  " is not a code and a colour of 0 to 255";
          return false;
        }
      }
    }
    return true;
  }
  if (f.contains("screencodes") && f.contains("colors")) {
    const json& codes = f["screencodes"];
    const json& colours = f["colors"];
    if (!codes.is_array() || !colours.is_array() || codes.size() != cells ||
        colours.size() != cells) {
      error = which + "'s screencodes and colors are not " + std::to_string(cells) + " each";
      return false;
    }
    for (std::size_t i = 0; i < cells; ++i) {
      if (!take(codes[i], colours[i], i)) {
        error = which + "'s cell " + std::to_string(i + 1) + " is not a code and a colour";
        return false;
      }
    }
    return true;
  }
  error = which + " has no cells (neither \"framebuf\" nor \"screencodes\")";
  return false;
}

inline bool read_petmate_tree(ByteView file, std::vector<ScreenArt>& frames, std::string& error,
                              std::vector<std::string>& notes) {
  frames.clear();
  const json doc = json::parse(file.begin(), file.end(), nullptr, false);
  if (doc.is_discarded()) {
    error = "is not valid JSON (a Petmate file was expected)";
    return false;
  }
  if (!doc.is_object() || !doc.contains("framebufs") || !doc["framebufs"].is_array()) {
    error = "is JSON but not a Petmate file: it has no \"framebufs\"";
    return false;
  }
  const json& list = doc["framebufs"];
  if (list.empty()) {
    error = "is a Petmate file without frames";
    return false;
  }
  // The workspace's tabs, in their order; without them every frame in turn.
  std::vector<std::size_t> order;
  if (doc.contains("screens") && doc["screens"].is_array()) {
    for (const json& s : doc["screens"]) {
      long long n = 0;
      if (!number_in(s, 0, static_cast<long long>(list.size()) - 1, n)) {
        error = "is a Petmate file whose screens name a frame it does not have";
        return false;
      }
      order.push_back(static_cast<std::size_t>(n));
    }
  }
  if (order.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) order.push_back(i);
  }
  for (const std::size_t i : order) {
    ScreenArt art;
    if (!read_frame(list[i], i, art, error, notes)) {
      error.insert(0, "is a Petmate file whose ");
      return false;
    }
    frames.push_back(std::move(art));
  }
  return true;
}

}  // namespace petmate_model
