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

}  // namespace

std::optional<ImageMember> image_member(ByteView operand, bool operand_exists) {
  if (operand_exists) return std::nullopt;
  for (std::size_t colon = operand.find(':'); colon != ByteView::npos;
       colon = operand.find(':', colon + 1)) {
    if (cbm_disk::has_image_extension(operand.substr(0, colon))) {
      return ImageMember{ByteString(operand.substr(0, colon)),
                         ByteString(operand.substr(colon + 1)), std::nullopt};
    }
  }
  return std::nullopt;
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

ByteString ImageInputs::bytes_of(const ImageMember& member, std::uint8_t* type_code) {
  const cbm_disk::DiskImage& disk = image(member.image);
  std::uint8_t unused = 0;
  std::uint8_t& type = type_code ? *type_code : unused;
  type = 0;
  try {
    if (member.entry) {
      const DirEntry& e = disk.entries().at(*member.entry);
      type = e.type_code();
      return disk.read_file(e);
    }
    if (member.name == "$") return disk.listing();
    if (member.name.empty()) fail_file("no file name after the image's ':'");
    const CbmNamePattern pattern = pattern_of(member.name);
    const DirEntry* unreadable = nullptr;
    for (const DirEntry& e : disk.entries()) {
      if (!pattern.matches(e.visible_name())) continue;
      if (e.is_data_file()) {
        type = e.type_code();
        return disk.read_file(e);
      }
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
