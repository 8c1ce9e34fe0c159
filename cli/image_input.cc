#include "cli/image_input.h"

#include <string>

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

}  // namespace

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
  ByteString bytes = read_(path, kLargestImageBytes);
  try {
    image_ = std::make_unique<cbm_disk::DiskImage>(std::move(bytes));
  } catch (const cbm_disk::ImageFault& fault) {
    fail_file(fault.message, path);
  }
  path_ = path;
  return *image_;
}

ByteString ImageInputs::bytes_of(const ImageMember& member, ByteString* kind_name) {
  const cbm_disk::DiskImage& disk = image(member.image);
  const auto read = [&disk, kind_name](const DirEntry& e) {
    if (kind_name) *kind_name = type_named(e);
    return disk.read_file(e);
  };
  try {
    if (member.entry) return read(disk.entries().at(*member.entry));
    if (member.name == "$") return disk.listing();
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
