#include "ansi/sauce.h"

#include <algorithm>

namespace ansi {
namespace {

constexpr std::size_t kRecordBytes = 128;
constexpr std::size_t kCommentLineBytes = 64;
constexpr ByteView kRecordId = "SAUCE00";
constexpr ByteView kCommentId = "COMNT";
constexpr char kEndOfText = '\x1A';

// Offsets inside the record, after the id and the texts of title, author,
// group and date.
constexpr std::size_t kDataType = 94;
constexpr std::size_t kFileType = 95;
constexpr std::size_t kTInfo1 = 96;
constexpr std::size_t kComments = 104;
constexpr std::size_t kFlags = 105;

// The data type of text screens.
constexpr std::uint8_t kCharacterData = 1;
// The file types of character data that are drawn as a PC screen (ASCII, ANSI,
// animated ANSI); the others (RIP, PCBoard, Avatar, HTML, source...) name their
// fields otherwise.
constexpr std::uint8_t kLastScreenFileType = 2;

std::uint8_t byte_at(ByteView record, std::size_t offset) {
  return to_byte(record[offset]);
}

}  // namespace

std::optional<SauceTail> find_sauce_tail(ByteView bytes) {
  if (bytes.size() < kRecordBytes) return std::nullopt;
  const ByteView record = bytes.substr(bytes.size() - kRecordBytes);
  if (!record.starts_with(kRecordId)) return std::nullopt;
  const ByteView before = bytes.substr(0, bytes.size() - kRecordBytes);
  // The comment block the record counts, where it stands with the Ctrl-Z before
  // it; else the Ctrl-Z just before the record.
  const std::size_t lines = byte_at(record, kComments);
  const std::size_t comment_bytes = kCommentId.size() + kCommentLineBytes * lines;
  std::size_t text_end = before.size();
  if (lines > 0 && before.size() > comment_bytes &&
      before.substr(before.size() - comment_bytes, kCommentId.size()) == kCommentId &&
      before[before.size() - comment_bytes - 1] == kEndOfText) {
    text_end -= comment_bytes;
  }
  if (text_end == 0 || before[text_end - 1] != kEndOfText) return std::nullopt;
  SauceTail tail;
  tail.bytes = bytes.size() - text_end + 1;
  if (byte_at(record, kDataType) == kCharacterData &&
      byte_at(record, kFileType) <= kLastScreenFileType) {
    tail.sauce.width = byte_at(record, kTInfo1) | (byte_at(record, kTInfo1 + 1) << 8);
    tail.sauce.ice_colours = (byte_at(record, kFlags) & 1) != 0;
  }
  return tail;
}

ScreenFile split_screen_file(ByteView file) {
  ScreenFile result;
  ByteView text = file;
  if (const std::optional<SauceTail> tail = find_sauce_tail(file)) {
    text.remove_suffix(tail->bytes);
    result.sauce = tail->sauce;
  }
  if (const std::size_t end = text.find(kEndOfText); end != ByteView::npos) {
    text = text.substr(0, end);
  }
  result.text = text;
  return result;
}

ByteView SauceTailCut::take(ByteView bytes) {
  const auto window_start = [](std::size_t size) {
    return size > kMaxSauceTail ? size - kMaxSauceTail : 0;
  };
  if (held_.empty()) {
    // Nothing held: the bytes go on at once up to a Ctrl-Z that may begin the
    // tail.
    const std::size_t z = bytes.find(kEndOfText, window_start(bytes.size()));
    if (z == ByteView::npos) return bytes;
    held_.assign(bytes.substr(z));
    return bytes.substr(0, z);
  }
  held_.append(bytes);
  std::size_t z = held_.find(kEndOfText, window_start(held_.size()));
  if (z == ByteString::npos) z = held_.size();
  out_.assign(held_, 0, z);
  held_.erase(0, z);
  return out_;
}

ByteView SauceTailCut::finish() {
  ByteView rest = held_;
  if (const std::optional<SauceTail> tail = find_sauce_tail(rest)) {
    rest.remove_suffix(tail->bytes);
    sauce_ = tail->sauce;
  }
  return rest;
}

}  // namespace ansi
