#include "formats/block_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace cbm_formats {
namespace {

// The reader's side as a parser uses it: every byte, in turn, to the end.
std::string read_all(BlockChannel& channel) {
  std::string got;
  while (channel.more()) {
    got += channel.byte();
    channel.next();
  }
  return got;
}

// The reader starts on a thread of its own as the first block is given, so
// its first look for bytes may come before the block, just after it, or while
// it is being given; in each case it reads every block whole, once. Many runs,
// as only some of them meet the reader at each point.
TEST(BlockChannel, TheReaderGetsEveryBlockWhoeverComesFirst) {
  for (int run = 0; run < 3000; ++run) {
    BlockChannel channel;
    std::string got;
    std::thread reader([&] { got = read_all(channel); });
    // A wait of its own length in each run, so that the block comes at every
    // point of the reader's start.
    for (int spin = 0; spin < run % 200; ++spin) std::this_thread::yield();
    std::string block = "ab";
    channel.give(block);
    block = "cde";  // the caller's buffer, used again once give returns
    channel.give(block);
    block = "f";
    channel.give(block);
    channel.end();
    reader.join();
    ASSERT_EQ(got, "abcdef") << "run " << run;
  }
}

TEST(BlockChannel, AReaderThatStopsLetsTheCallerGoOn) {
  BlockChannel channel;
  std::thread reader([&] {
    ASSERT_TRUE(channel.more());
    EXPECT_EQ(channel.byte(), 'x');
    channel.stop();
  });
  channel.give("xyz");
  channel.give("more");  // returns at once: nobody reads it
  channel.end();
  reader.join();
}

}  // namespace
}  // namespace cbm_formats
