#pragma once

// A Petmate file read as it comes, a block at a time, never held whole. The
// JSON parser (nlohmann-json's) pulls its input, so it runs on a thread of its
// own and takes each block the caller gives it, while what the frames need is
// gathered from its events (petmate_layout.h); the caller waits while a block
// is read, so the two never run at once.

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chars/byte_string.h"
#include "formats/screen_art.h"

namespace cbm_formats {

class BlockChannel;
namespace petmate {
struct Layout;
}  // namespace petmate

class PetmateFeed {
 public:
  PetmateFeed();
  /// Ends the input, so that the parser stops, and waits for it.
  ~PetmateFeed();
  PetmateFeed(const PetmateFeed&) = delete;
  PetmateFeed& operator=(const PetmateFeed&) = delete;

  /// Gives the parser the next bytes of the file; returns once it has read
  /// them all, or at once when it has stopped (at a fault of the JSON, or at
  /// the end of the document and what follows it).
  void feed(ByteView bytes);
  /// Ends the file and makes its frames, as read_petmate does of the whole
  /// file; called once. Throws what the parser's thread threw.
  bool finish(std::vector<ScreenArt>& frames, std::string& error, std::vector<std::string>& notes);

 private:
  std::unique_ptr<petmate::Layout> layout_;
  std::unique_ptr<BlockChannel> channel_;
  bool json_ = false;
  std::exception_ptr failure_;
  std::thread parser_;
};

}  // namespace cbm_formats
