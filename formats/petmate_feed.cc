#include "formats/petmate_feed.h"

#include "formats/block_channel.h"
#include "formats/petmate_layout.h"

namespace cbm_formats {
PetmateFeed::PetmateFeed()
    : layout_(std::make_unique<petmate::Layout>()), channel_(std::make_unique<BlockChannel>()) {
  parser_ = std::thread([this] {
    try {
      json_ = petmate::gather(*channel_, *layout_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    channel_->stop();
  });
}

PetmateFeed::~PetmateFeed() {
  channel_->end();
  if (parser_.joinable()) parser_.join();
}

void PetmateFeed::feed(ByteView bytes) {
  channel_->give(bytes);
}

bool PetmateFeed::finish(std::vector<ScreenArt>& frames, std::string& error,
                         std::vector<std::string>& notes) {
  channel_->end();
  parser_.join();
  if (failure_) std::rethrow_exception(failure_);
  return petmate::frames_of(json_, *layout_, frames, error, notes);
}

}  // namespace cbm_formats
