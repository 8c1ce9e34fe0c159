#include "cli/image_input.h"

#include <string>

#include "core/run_failure.h"
#include "formats/cbm_name.h"

namespace {

using cbm_disk::CbmNamePattern;
using cbm_disk::DirEntry;

// The pattern of a typed name, or a failure that says what is wrong with it.
CbmNamePattern pattern_of(ByteView typed) {
  ByteString error;
  std::optional<CbmNamePattern> pattern = CbmNamePattern::parse(typed, error);
  if (!pattern) fail_file(error);
  return *pattern;
}

ByteString why_not_read(const DirEntry& e) {
  const ByteString type(cbm_disk::file_type_name(e.type_code()));
  if (e.is_data_type()) return "has no data on the disk: its entry is a line of the listing only";
  if (!e.closed()) {
    return "was never closed (*" + type + " in the listing): its data may be incomplete; not read";
  }
  return "is a " + type + " file; only SEQ, PRG and USR files are read";
}

// The file's name for what tells its kind from its name: the Linux name with
// its type as the extension.
ByteString type_named(const DirEntry& e) {
  const ByteString type(cbm_disk::file_type_name(e.type_code()));
  ByteString name = cbm_disk::linux_file_name(e.visible_name()) + ".";
  for (const char c : type) name += static_cast<char>(c - 'A' + 'a');
  return name;
}

class PlacedImage final : public cbm_disk::ImageSource {
 public:
  PlacedImage(platform::FileIo& io, platform::FileHandle handle, std::size_t size)
      : io_(io), handle_(handle), size_(size) {}
  ~PlacedImage() override { io_.close(handle_); }
  PlacedImage(const PlacedImage&) = delete;
  PlacedImage& operator=(const PlacedImage&) = delete;

  std::size_t size() const override { return size_; }
  void read(std::size_t offset, std::uint8_t* to, std::size_t count) override {
    while (count > 0) {
      const platform::IoResult r = io_.read_at(handle_, offset, to, count);
      if (r.error != platform::DosError::none) {
        fail(read_error(r.error), Site::input_read, r.error, r.os_error);
      }
      // Shorter than it was when it was opened: something else is writing it.
      if (r.count == 0) fail_file("grew shorter while it was read");
      offset += r.count;
      to += r.count;
      count -= r.count;
    }
  }

 private:
  platform::FileIo& io_;
  platform::FileHandle handle_;
  std::size_t size_;
};

// A file of an image, its chain checked as it is opened; the image is kept
// while it is read.
class MemberSource final : public ByteSource {
 public:
  MemberSource(std::shared_ptr<const cbm_disk::DiskImage> image, const DirEntry& entry)
      : image_(std::move(image)), reader_(*image_, entry) {}
  std::size_t read(std::uint8_t* to, std::size_t size) override { return reader_.read(to, size); }

 private:
  std::shared_ptr<const cbm_disk::DiskImage> image_;
  cbm_disk::FileReader reader_;
};

// The directory's listing, made whole (a line an entry).
class ListingSource final : public ByteSource {
 public:
  explicit ListingSource(ByteString bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(std::uint8_t* to, std::size_t size) override {
    const std::size_t n = bytes_.copy(reinterpret_cast<char*>(to), size, at_);
    at_ += n;
    return n;
  }

 private:
  ByteString bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<cbm_disk::ImageSource> placed_image(platform::FileIo& io,
                                                    platform::FileHandle handle, std::size_t size) {
  return std::make_unique<PlacedImage>(io, handle, size);
}

std::optional<ImageMember> image_member(ByteView operand,
                                        const std::function<bool(const ByteString&)>& exists) {
  // Only an operand with an image's name before a colon can be one: the others
  // (every file of a plain batch) are not looked up at all.
  bool whole_looked_at = false;
  std::optional<ImageMember> first;
  for (std::size_t colon = operand.find(':'); colon != ByteView::npos;
       colon = operand.find(':', colon + 1)) {
    if (!cbm_disk::has_image_extension(operand.substr(0, colon))) continue;
    if (!whole_looked_at) {
      if (exists(ByteString(operand))) return std::nullopt;
      whole_looked_at = true;
    }
    ImageMember member{ByteString(operand.substr(0, colon)), ByteString(operand.substr(colon + 1)),
                       std::nullopt};
    if (exists(member.image)) return member;
    if (!first) first = std::move(member);
  }
  return first;
}

const cbm_disk::DiskImage& ImageInputs::image(const ByteString& path) {
  if (image_ && path_ == path) return *image_;
  image_.reset();
  std::unique_ptr<cbm_disk::ImageSource> source = open_(path, kLargestImageBytes);
  try {
    image_ = std::make_shared<const cbm_disk::DiskImage>(std::move(source));
  } catch (const cbm_disk::ImageFault& fault) {
    fail_file(fault.message, path);
  }
  path_ = path;
  return *image_;
}

ByteString ImageInputs::bytes_of(const ImageMember& member, ByteString* kind_name) {
  const std::unique_ptr<ByteSource> source = source_of(member, kind_name);
  ByteString bytes;
  char block[4096];
  for (;;) {
    const std::size_t n = source->read(reinterpret_cast<std::uint8_t*>(block), sizeof block);
    if (n == 0) return bytes;
    bytes.append(block, n);
  }
}

std::unique_ptr<ByteSource> ImageInputs::source_of(const ImageMember& member,
                                                   ByteString* kind_name) {
  const cbm_disk::DiskImage& disk = image(member.image);
  const auto read = [this, kind_name](const DirEntry& e) -> std::unique_ptr<ByteSource> {
    if (kind_name) *kind_name = type_named(e);
    return std::make_unique<MemberSource>(image_, e);
  };
  try {
    if (member.entry) return read(disk.entries().at(*member.entry));
    if (member.name == "$") return std::make_unique<ListingSource>(disk.listing());
    if (member.name.empty()) fail_file("no file name after the image's ':'");
    const CbmNamePattern pattern = pattern_of(member.name);
    const DirEntry* unreadable = nullptr;
    for (const DirEntry& e : disk.entries()) {
      if (!pattern.matches(e.visible_name())) continue;
      if (e.is_data_file()) return read(e);
      if (!unreadable) unreadable = &e;
    }
    if (unreadable && !pattern.has_wildcard()) fail_file(why_not_read(*unreadable));
    fail_file(pattern.has_wildcard() ? "no SEQ, PRG or USR file on the disk matches"
                                     : "no file of that name on the disk");
  } catch (const cbm_disk::ImageFault& fault) {
    fail_file(fault.message);
  }
}

std::vector<DirectoryMember> ImageInputs::directory_members(const ImageMember& operand,
                                                            ByteView directory, ByteView extension,
                                                            std::set<ByteString>& taken) {
  const cbm_disk::DiskImage& disk = image(operand.image);
  const bool every = operand.name.empty();
  const std::optional<CbmNamePattern> pattern =
      every ? std::nullopt : std::optional(pattern_of(operand.name));
  ByteString folder(directory);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::vector<DirectoryMember> members;
  for (const DirEntry& e : disk.entries()) {
    if (!e.is_data_file() || (pattern && !pattern->matches(e.visible_name()))) continue;
    // Two names that make one Linux name, on one disk or two, are kept apart
    // by a number: NAME.txt, NAME-2.txt, ...
    const ByteString base = folder + cbm_disk::linux_file_name(e.visible_name());
    // An output of the bytes as they are is named by the file's type.
    ByteString ext(extension);
    if (ext.empty()) ext = e.type_code() == 1 ? ".seq" : e.type_code() == 2 ? ".prg" : ".usr";
    ByteString output = base + ext;
    for (int n = 2; taken.count(output) != 0; ++n) {
      output = base;
      output += '-';
      output += std::to_string(n);
      output += ext;
    }
    taken.insert(output);
    members.push_back({ImageMember{operand.image, {}, e.index},
                       operand.image + ":" + cbm_disk::shown_cbm_name(e.visible_name()), output});
  }
  if (members.empty() && !every) {
    fail_file("no SEQ, PRG or USR file on the disk matches " + operand.name, operand.image);
  }
  return members;
}
