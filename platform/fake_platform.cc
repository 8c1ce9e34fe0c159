#include "platform/fake_platform.h"

#include <algorithm>

namespace platform {
namespace {

// Far more polls than any prompt needs between two keys of a script.
constexpr std::size_t kStuckAfterIdlePolls = 10'000;

bool same_ignoring_case(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

}  // namespace

bool FakePlatform::fails_now(FakeCall kind) {
  const std::size_t made = ++calls_[static_cast<std::size_t>(kind)];
  return countdown.nth != 0 && countdown.kind == kind &&
         (made == countdown.nth || (countdown.repeat && made > countdown.nth));
}

FileHandle FakePlatform::open_handle(const Bytes& name, bool created) {
  handles_[next_handle_] = {name, &files.at(name), 0, created};
  return next_handle_++;
}

FakeFile& FakePlatform::add_file(const Bytes& name, Bytes data) {
  FakeFile& f = files[name];
  f.data = std::move(data);
  return f;
}

const Bytes& FakePlatform::contents(const Bytes& name) const {
  return files.at(name).data;
}

void FakePlatform::type(const Bytes& text) {
  for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
}

int FakePlatform::pending_signal() const {
  if (signal_number != 0 && polls >= signal_after_polls) return signal_number;
  return 0;
}

bool FakePlatform::take_resumed() {
  if (resume_after_polls == 0 || polls < resume_after_polls) return false;
  resume_after_polls = 0;
  return true;
}

void FakePlatform::exit_program(int status) {
  throw FakeExit{status};
}

bool FakePlatform::open_console() {
  if (fails_now(FakeCall::console_open) || console_refuses_open) return false;
  console_open_now = true;
  return true;
}

bool FakePlatform::write_console(const std::uint8_t* data, std::size_t size) {
  if (fails_now(FakeCall::console_write) || console.size() + size > console_fails_after) {
    return false;
  }
  console.append(reinterpret_cast<const char*>(data), size);
  return true;
}

bool FakePlatform::key_waiting() {
  ++polls;
  if (!keys.empty()) {
    idle_polls_ = 0;
    return true;
  }
  if (++idle_polls_ > kStuckAfterIdlePolls) throw FakeStuck("waiting for a key never typed");
  return false;
}

BiosKey FakePlatform::take_key() {
  const BiosKey key = keys.front();
  keys.pop_front();
  return key;
}

void FakePlatform::flush_and_wait_key() {
  ++waits_for_key;
  keys.clear();
}

int FakePlatform::read_stdin_byte() {
  ++polls;
  if (stdin_bytes.empty()) return kStdinEnd;
  const int b = stdin_bytes.front();
  stdin_bytes.pop_front();
  return b;
}

bool FakePlatform::current_directory(Bytes& out) {
  if (directory_gone) return false;
  out = directory;
  return true;
}

const Bytes* FakePlatform::find(const Bytes& name) const {
  if (files.count(name)) return &files.find(name)->first;
  for (const auto& [entry, file] : files) {
    if (same_ignoring_case(entry, name)) return &entry;
  }
  return nullptr;
}

bool FakePlatform::name_exists(const Bytes& name) {
  return name == "." || name == ".." || find(name) != nullptr;
}

OpenResult FakePlatform::open_read(const Bytes& name) {
  if (fails_now(FakeCall::open_read)) return {-1, countdown.error};
  if (directory_gone) return {-1, DosError::path_not_found};
  const Bytes* entry = find(name);
  if (!entry) return {-1, DosError::file_not_found};
  const FakeFile& f = files.at(*entry);
  if (f.open_error != DosError::none) return {-1, f.open_error};
  if (f.directory) return {-1, DosError::access_denied};
  handles_[next_handle_] = {*entry, &files.at(*entry), 0};
  return {next_handle_++, DosError::none};
}

OpenResult FakePlatform::create_exclusive(const Bytes& name) {
  if (before_create) before_create();
  if (fails_now(FakeCall::create)) return {-1, countdown.error};
  if (directory_gone) return {-1, DosError::path_not_found};
  if (find(name)) return {-1, DosError::already_exists};
  if (create_error != DosError::none) return {-1, create_error};
  FakeFile& made = files[name] = FakeFile{};
  made.device = create_as_device;
  made.capacity = new_file_capacity;
  handles_[next_handle_] = {name, &made, 0, true};
  return {next_handle_++, DosError::none};
}

FakePlatform::Open& FakePlatform::handle(FileHandle h) {
  auto it = handles_.find(h);
  if (it == handles_.end()) throw std::logic_error("use of a handle that is not open");
  return it->second;
}

FileKind FakePlatform::file_kind(FileHandle h) {
  return file_of(handle(h)).device ? FileKind::character_device : FileKind::disk;
}

DosError FakePlatform::set_raw(FileHandle h) {
  return file_of(handle(h)).raw_error;
}

bool FakePlatform::reads_may_wait(FileHandle h) {
  const FakeFile& f = file_of(handle(h));
  return f.device || f.pipe;
}

IoResult FakePlatform::read(FileHandle h, std::uint8_t* buffer, std::size_t size) {
  console_at_read.push_back(console.size());
  Open& o = handle(h);
  if (fails_now(FakeCall::read)) return {0, countdown.error};
  const FakeFile& f = file_of(o);
  if (o.position >= f.read_fails_after) return {0, f.read_error};
  std::size_t n = std::min({size, f.read_chunk, f.data.size() - std::min(o.position, f.data.size()),
                            f.read_fails_after - o.position});
  // The compiler's own loop of 16-byte moves: the library's copy, with wider
  // stores, measures slower here, where the reader's scan loads the bytes
  // again at once.
  std::copy_n(f.data.begin() + static_cast<std::ptrdiff_t>(o.position), n, buffer);
  o.position += n;
  return {n, DosError::none};
}

std::optional<std::uint64_t> FakePlatform::placed_size(FileHandle h) {
  const FakeFile& f = file_of(handle(h));
  if (f.device || f.pipe) return std::nullopt;
  return f.data.size();
}

IoResult FakePlatform::read_at(FileHandle h, std::uint64_t offset, std::uint8_t* buffer,
                               std::size_t size) {
  const FakeFile& f = file_of(handle(h));
  if (fails_now(FakeCall::read)) return {0, countdown.error};
  if (offset + size > f.read_fails_after) return {0, f.read_error};
  const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, f.data.size()));
  const std::size_t n = std::min(size, f.data.size() - at);
  std::copy_n(f.data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
  return {n, DosError::none};
}

IoResult FakePlatform::write(FileHandle h, const std::uint8_t* data, std::size_t size) {
  ++write_calls;
  Open& o = handle(h);
  if (fails_now(FakeCall::write)) return {0, countdown.error};
  o.created_unwritten = false;
  FakeFile& f = file_of(o);
  if (f.write_error != DosError::none) return {0, f.write_error};
  const std::size_t room = f.capacity > o.position ? f.capacity - o.position : 0;
  const std::size_t n = std::min(size, room);
  if (o.position == f.data.size()) {
    f.data.append(reinterpret_cast<const char*>(data), n);  // the common case: at the end
  } else {
    if (f.data.size() < o.position + n) f.data.resize(o.position + n);
    std::copy_n(data, n, f.data.begin() + static_cast<std::ptrdiff_t>(o.position));
  }
  o.position += n;
  return {n, n < size ? DosError::disk_full : DosError::none};
}

DosError FakePlatform::truncate_here(FileHandle h) {
  ++truncations;
  Open& o = handle(h);
  if (fails_now(FakeCall::truncate)) return countdown.error;
  Bytes& data = file_of(o).data;
  if (o.created_unwritten && data.empty()) return DosError::none;
  ++cuts_made;
  data.resize(o.position);
  return DosError::none;
}

DosError FakePlatform::seek_end(FileHandle h) {
  Open& o = handle(h);
  if (fails_now(FakeCall::seek)) return countdown.error;
  o.position = file_of(o).data.size();
  return DosError::none;
}

DosError FakePlatform::close(FileHandle h) {
  // As the system's close: the handle is gone even when the close fails.
  const Bytes name = handle(h).name;
  handles_.erase(h);
  if (fails_now(FakeCall::close)) return countdown.error;
  const auto file = files.find(name);
  return file == files.end() ? DosError::none : file->second.close_error;
}

}  // namespace platform
