#pragma once

#include <array>
#include <cstdint>
#include <string_view>

/// A translation table: a source set and a target set of equal length. A byte
/// translates to the target byte at the position of its first occurrence in the
/// source set; a byte absent from the source set has no translation.
struct CharTable {
  std::string_view source;
  std::string_view target;
};

/// One entry of the 256-byte lookup built from a CharTable.
struct CharTableEntry {
  bool present = false;
  std::uint8_t byte = 0;
};

/// Builds the lookup that gives, for every byte, what its first occurrence in
/// `table.source` maps to. Usable at compile time.
constexpr std::array<CharTableEntry, 256> build_lookup(CharTable table) {
  std::array<CharTableEntry, 256> out{};
  for (std::size_t i = 0; i < table.source.size() && i < table.target.size(); ++i) {
    auto& e = out[static_cast<std::uint8_t>(table.source[i])];
    if (!e.present) e = {true, static_cast<std::uint8_t>(table.target[i])};
  }
  return out;
}
