#include "formats/petmate_layout.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "formats/block_channel.h"

namespace cbm_formats::petmate {
namespace {

using nlohmann::json;

// What a value is, by where it stands: what the document, a frame or a cell
// holds under a key, or what an element of a list is.
enum class Slot : std::uint8_t {
  skip,
  doc,
  framebufs,
  frame,
  width,
  height,
  background,
  border,
  charset,
  name,
  framebuf,
  row,
  cell,
  cell_code,
  cell_colour,
  codes,
  colours,
  code,
  colour,
  screens,
  screen,
};

// The containers read into: what the elements of each are.
enum class Part : std::uint8_t {
  doc,
  framebufs,
  frame,
  framebuf,
  row,
  cell,
  codes,
  colours,
  screens
};

// Takes the parser's events, keeping the open containers read into (never
// deeper than a cell, so a few) and only a count of those skipped.
class Gatherer {
 public:
  explicit Gatherer(Layout& layout) : layout_(layout) {}

  bool null() { return scalar(other()); }
  bool boolean(bool /*value*/) { return scalar(other()); }
  bool number_integer(std::int64_t value) {
    return scalar(value < 0 ? Number{Number::Kind::whole, -1} : whole(value));
  }
  bool number_unsigned(std::uint64_t value) {
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    return scalar(whole(value > kMost ? -1 : static_cast<long long>(value)));
  }
  bool number_float(double /*value*/, const std::string& /*text*/) { return scalar(other()); }
  bool string(std::string& text) {
    text_ = &text;
    scalar(other());
    text_ = nullptr;
    return true;
  }
  bool binary(json::binary_t& /*bytes*/) { return scalar(other()); }
  bool start_object(std::size_t /*elements*/) { return open(true); }
  bool start_array(std::size_t /*elements*/) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& text) {
    if (skipped_ == 0 && !parts_.empty()) key_ = slot_of_key(parts_.back(), text);
    return true;
  }
  bool parse_error(std::size_t /*at*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*fault*/) {
    return false;
  }

 private:
  static Number whole(long long value) { return {Number::Kind::whole, value}; }
  static Number other() { return {Number::Kind::other, 0}; }

  static Slot slot_of_key(Part part, std::string_view key) {
    struct Named {
      std::string_view key;
      Slot slot;
    };
    static constexpr Named kDoc[] = {{"framebufs", Slot::framebufs}, {"screens", Slot::screens}};
    static constexpr Named kFrame[] = {{"width", Slot::width},
                                       {"height", Slot::height},
                                       {"backgroundColor", Slot::background},
                                       {"borderColor", Slot::border},
                                       {"charset", Slot::charset},
                                       {"name", Slot::name},
                                       {"framebuf", Slot::framebuf},
                                       {"screencodes", Slot::codes},
                                       {"colors", Slot::colours}};
    static constexpr Named kCell[] = {{"code", Slot::cell_code}, {"color", Slot::cell_colour}};
    const auto find = [key](const auto& names) {
      for (const Named& n : names) {
        if (n.key == key) return n.slot;
      }
      return Slot::skip;
    };
    switch (part) {
      case Part::doc:
        return find(kDoc);
      case Part::frame:
        return find(kFrame);
      case Part::cell:
        return find(kCell);
      default:
        return Slot::skip;
    }
  }

  // What the next value is: by its key in an object, by its list in a list.
  Slot next_slot() const {
    if (parts_.empty()) return Slot::doc;
    switch (parts_.back()) {
      case Part::doc:
      case Part::frame:
      case Part::cell:
        return key_;
      case Part::framebufs:
        return Slot::frame;
      case Part::framebuf:
        return Slot::row;
      case Part::row:
        return Slot::cell;
      case Part::codes:
        return Slot::code;
      case Part::colours:
        return Slot::colour;
      case Part::screens:
        return Slot::screen;
    }
    return Slot::skip;
  }

  Frame& frame() { return frame_; }
  void end_frame() {
    layout_.frames.push_back(check_frame(frame_, layout_.frames.size()));
    frame_ = Frame{};
  }

  static void start_list(CellList& list, std::vector<std::uint8_t>& bytes, bool array) {
    list = CellList{true, array, 0, kNoCell};
    bytes.clear();
  }
  // One more element of `list`: `byte` when it is a cell, else marked bad.
  static void add_cell(CellList& list, std::vector<std::uint8_t>& bytes, const Number& n,
                       std::uint8_t mask) {
    const bool good = n.in(0, 255);
    if (!good && list.first_bad == kNoCell) list.first_bad = list.size;
    bytes.push_back(good ? static_cast<std::uint8_t>(n.value & mask) : 0);
    ++list.size;
  }

  // A value in `slot`: `n` for a scalar; for a container (`container`, an
  // object when `object`) the part it is read as, or none to skip it.
  std::optional<Part> take(Slot slot, const Number& n, bool container, bool object) {
    const bool array = container && !object;
    switch (slot) {
      case Slot::skip:
        return std::nullopt;
      case Slot::doc:
        layout_.object = object;
        return object ? std::optional(Part::doc) : std::nullopt;
      case Slot::framebufs:
        layout_.frames.clear();
        layout_.framebufs_array = array;
        return array ? std::optional(Part::framebufs) : std::nullopt;
      case Slot::frame:
        frame_ = Frame{};
        if (!object) {
          end_frame();
          return std::nullopt;
        }
        frame_.object = true;
        return Part::frame;
      case Slot::width:
        frame().width = n;
        return std::nullopt;
      case Slot::height:
        frame().height = n;
        return std::nullopt;
      case Slot::background:
        frame().background = n;
        return std::nullopt;
      case Slot::border:
        frame().border = n;
        return std::nullopt;
      case Slot::charset:
      case Slot::name: {
        std::optional<std::string>& text = slot == Slot::charset ? frame().charset : frame().name;
        text.reset();
        if (text_ != nullptr) text = *text_;
        return std::nullopt;
      }
      case Slot::framebuf: {
        Frame& f = frame();
        f.has_framebuf = true;
        f.framebuf_array = array;
        f.rows.clear();
        f.row_codes.clear();
        f.row_colours.clear();
        return array ? std::optional(Part::framebuf) : std::nullopt;
      }
      case Slot::row:
        frame().rows.push_back(CellList{true, array, 0, kNoCell});
        return array ? std::optional(Part::row) : std::nullopt;
      case Slot::cell:
        if (object) {
          cell_code_ = cell_colour_ = Number{};
          return Part::cell;
        }
        end_cell(other());
        return std::nullopt;
      case Slot::cell_code:
        cell_code_ = n;
        return std::nullopt;
      case Slot::cell_colour:
        cell_colour_ = n;
        return std::nullopt;
      case Slot::codes:
        start_list(frame().codes_list, frame().codes, array);
        return array ? std::optional(Part::codes) : std::nullopt;
      case Slot::colours:
        start_list(frame().colours_list, frame().colours, array);
        return array ? std::optional(Part::colours) : std::nullopt;
      case Slot::code:
        add_cell(frame().codes_list, frame().codes, n, 0xff);
        return std::nullopt;
      case Slot::colour:
        add_cell(frame().colours_list, frame().colours, n, 15);
        return std::nullopt;
      case Slot::screens:
        layout_.screens_array = array;
        layout_.screens.clear();
        return array ? std::optional(Part::screens) : std::nullopt;
      case Slot::screen:
        layout_.screens.push_back(n.in(0, kNoScreen - 1) ? static_cast<std::uint32_t>(n.value)
                                                         : kNoScreen);
        return std::nullopt;
    }
    return std::nullopt;
  }

  // The end of a cell of a row: its code, or `code` other when it was no
  // object.
  void end_cell(const Number& code) {
    Frame& f = frame();
    CellList& row = f.rows.back();
    const bool good = code.in(0, 255) && cell_colour_.in(0, 255);
    if (!good && row.first_bad == kNoCell) row.first_bad = row.size;
    f.row_codes.push_back(good ? static_cast<std::uint8_t>(code.value) : 0);
    f.row_colours.push_back(good ? static_cast<std::uint8_t>(cell_colour_.value & 15) : 0);
    ++row.size;
  }

  bool scalar(const Number& n) {
    if (skipped_ == 0) take(next_slot(), n, false, false);
    return true;
  }
  bool open(bool object) {
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    const std::optional<Part> part = take(next_slot(), other(), true, object);
    if (part) {
      parts_.push_back(*part);
    } else {
      skipped_ = 1;
    }
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    const Part part = parts_.back();
    parts_.pop_back();
    if (part == Part::cell) end_cell(cell_code_);
    if (part == Part::frame) end_frame();
    return true;
  }

  Layout& layout_;
  // The frame being read.
  Frame frame_;
  std::vector<Part> parts_;
  std::size_t skipped_ = 0;
  Slot key_ = Slot::skip;
  const std::string* text_ = nullptr;
  Number cell_code_;
  Number cell_colour_;
};

// The channel's bytes as the parser reads them, up to the end (an iterator
// without a channel): the parser asks whether it is at the end before each.
class ChannelBytes {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  ChannelBytes() = default;
  explicit ChannelBytes(cbm_formats::BlockChannel* channel) : channel_(channel) {}
  char operator*() const { return channel_->byte(); }
  ChannelBytes& operator++() {
    channel_->next();
    return *this;
  }
  // Only ever asked against the end.
  bool operator!=(const ChannelBytes& end) const {
    return end.channel_ == nullptr && channel_ != nullptr && channel_->more();
  }
  bool operator==(const ChannelBytes& end) const { return !(*this != end); }

 private:
  cbm_formats::BlockChannel* channel_ = nullptr;
};

template <typename Iterator>
bool gather_from(Iterator begin, Iterator end, Layout& layout) {
  layout = Layout{};
  Gatherer gatherer(layout);
  return json::sax_parse(begin, end, &gatherer);
}

}  // namespace

bool gather(ByteView file, Layout& layout) {
  return gather_from(file.begin(), file.end(), layout);
}

bool gather(BlockChannel& file, Layout& layout) {
  return gather_from(ChannelBytes(&file), ChannelBytes(), layout);
}

}  // namespace cbm_formats::petmate
