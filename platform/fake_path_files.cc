#include "platform/fake_path_files.h"

#include "platform/errno_map.h"

namespace platform {

bool FakePathFiles::fails_now(FakePathCall kind) {
  const std::size_t made = ++calls_[static_cast<std::size_t>(kind)];
  return countdown.nth != 0 && countdown.kind == kind &&
         (made == countdown.nth || (countdown.repeat && made > countdown.nth));
}

PathInfo FakePathFiles::info(const std::string& path) {
  if (fails_now(FakePathCall::info)) return {PathInfo::Kind::missing, 0, countdown.os_error};
  if (directories.count(path) != 0) return {PathInfo::Kind::directory, 0755, 0};
  if (os_.files.count(path) != 0) return {PathInfo::Kind::regular, 0600, 0};
  return {};
}

PathOpen FakePathFiles::open_input(const std::string& path) {
  if (fails_now(FakePathCall::open_input)) return {-1, countdown.os_error, false};
  if (os_.files.count(path) == 0) return {-1, kFakeNoEntry, false};
  return {os_.open_handle(path, false), 0, false};
}

TempFile FakePathFiles::create_temp_beside(const std::string& final_path, unsigned) {
  if (fails_now(FakePathCall::create_temp)) return {-1, "", countdown.os_error};
  const std::size_t slash = final_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string path = dir + ".tmp" + std::to_string(++temp_count_);
  os_.files[path] = FakeFile{};
  pending_.insert(path);
  return {os_.open_handle(path, true), path, 0};
}

int FakePathFiles::commit(const TempFile& temp, const std::string& final_path, bool replace) {
  if (fails_now(FakePathCall::commit)) return countdown.os_error;
  if (pending_.count(temp.path) == 0) return kFakeIoError;
  if (!replace && os_.files.count(final_path) != 0) return kEntryAppeared;
  // Closed before it takes the name, as a named file is.
  if (os_.is_open(temp.handle)) {
    if (const DosError error = os_.close(temp.handle); error != DosError::none) {
      return errno_from_dos_error(error);
    }
  }
  os_.files[final_path] = std::move(os_.files.at(temp.path));
  os_.files.erase(temp.path);
  pending_.erase(temp.path);
  return 0;
}

int FakePathFiles::discard(const TempFile& temp) {
  if (pending_.erase(temp.path) == 0) return 0;
  if (os_.is_open(temp.handle)) os_.close(temp.handle);
  os_.files.erase(temp.path);
  return 0;
}

int FakePathFiles::make_directory(const std::string& path) {
  if (fails_now(FakePathCall::make_directory)) return countdown.os_error;
  directories.insert(path);
  return 0;
}

std::string FakePathFiles::describe(int os_error) {
  return system_error_words(os_error);
}

std::string FakePathFiles::describe_cause(DosError cause) {
  return system_error_words(errno_from_dos_error(cause));
}

int FakePathFiles::write_stdout_text(const std::string& text) {
  if (fails_now(FakePathCall::write_stdout)) return countdown.os_error;
  out += text;
  return 0;
}

}  // namespace platform
