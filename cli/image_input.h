#pragma once

// Files inside disk images as inputs of the command line. An operand
// IMAGE.d64:NAME (or .d71, .d81, in any case) names the file NAME in the
// image, matched as the drive matches (cbm_disk::CbmNamePattern), the first
// match taken; NAME "$" is the directory as the machine lists it. With -d, an
// image stands for every SEQ, PRG and USR file in it (IMAGE:NAME for those
// NAME matches), each written under its CBM name made a Linux file name.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "chars/byte_string.h"
#include "cli/cli_run.h"
#include "core/line_reader.h"
#include "formats/disk_image.h"
#include "formats/image_source.h"
#include "platform/platform.h"

/// A file inside a disk image, as an input names it.
struct ImageMember {
  ByteString image;  ///< the image's path
  ByteString name;   ///< as typed after the colon; "$" for the directory
  /// The entry -d chose (its place in the directory), else the first match of name.
  std::optional<std::size_t> entry;
};

/// The image and the name of `operand` when it has the form IMAGE.d64:NAME,
/// else nothing. When the operand as a whole names a file (`exists`), that
/// file wins; else the split is at the first colon after an image's
/// extension whose image exists, or at the first such colon when none does.
std::optional<ImageMember> image_member(ByteView operand,
                                        const std::function<bool(const ByteString&)>& exists);

/// One file of an image that -d converts, with the output it goes to.
struct DirectoryMember {
  ImageMember member;
  ByteString input;   ///< IMAGE:NAME as messages show it
  ByteString output;  ///< DIR/name.txt, kept apart from every other output
};

/// An image file read where it is wanted (pread), through `io`: it closes
/// `handle` when it goes. A read that fails, or that finds the file shorter
/// than `size`, throws the RunFailure of a failed read of the input.
std::unique_ptr<cbm_disk::ImageSource> placed_image(platform::FileIo& io,
                                                    platform::FileHandle handle, std::size_t size);

/// The images of a run, opened once each: the last one is kept.
class ImageInputs {
 public:
  /// Opens an image (at most `limit` bytes, failing beyond) or throws; the
  /// runner's own opening, with its failures and signals.
  using ImageOpener = std::function<std::unique_ptr<cbm_disk::ImageSource>(const ByteString& path,
                                                                           std::size_t limit)>;
  /// Reads the whole of a file (at most `limit` bytes, failing beyond) or
  /// throws: the image is then held in memory.
  using WholeFileReader = std::function<ByteString(const ByteString& path, std::size_t limit)>;
  explicit ImageInputs(ImageOpener open) : open_(std::move(open)) {}
  explicit ImageInputs(WholeFileReader read)
      : open_([read = std::move(read)](const ByteString& path, std::size_t limit) {
          return std::make_unique<cbm_disk::MemoryImage>(read(path, limit));
        }) {}

  /// The image at `path`. Throws a RunFailure (fail_file) about the image when it cannot be
  /// read or is none.
  const cbm_disk::DiskImage& image(const ByteString& path);
  /// The bytes of a member, read as they are wanted: a file's data or the
  /// directory's listing; for a file, `kind_name` (when given) is set to its
  /// name with its type as the extension ("intro.prg"), for what tells a
  /// file's kind by its name. Throws a RunFailure (fail_file) when there is no
  /// such file or its chain cannot be followed, before any byte is read.
  std::unique_ptr<ByteSource> source_of(const ImageMember& member, ByteString* kind_name = nullptr);
  /// All the bytes of source_of at once.
  ByteString bytes_of(const ImageMember& member, ByteString* kind_name = nullptr);
  /// The files of the image `operand` (IMAGE or IMAGE:NAME) that -d converts
  /// into `directory`, each output named by its CBM name with `extension`
  /// and none of them one of `taken` (which they join). Throws a RunFailure (fail_file).
  std::vector<DirectoryMember> directory_members(const ImageMember& operand, ByteView directory,
                                                 ByteView extension, std::set<ByteString>& taken);

 private:
  ImageOpener open_;
  ByteString path_;
  // Shared with the sources of its files, which may outlive its turn.
  std::shared_ptr<const cbm_disk::DiskImage> image_;
};

/// The largest image (a D81 with its error bytes).
inline constexpr std::size_t kLargestImageBytes = 822400;
