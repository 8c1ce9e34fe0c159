#pragma once

// The temporary file an output is written to before it is put in place,
// owned: whatever ends the conversion of a file (a failure, a signal that
// unwinds), the file is removed when its owner goes, unless it was committed.

#include "chars/byte_string.h"
#include "platform/path_files.h"

class TempOutput {
 public:
  /// Messages about the removal go to `messages`, as "program: OUTPUT: ...".
  TempOutput(platform::PathFiles& files, platform::TextStreams& messages, ByteView program)
      : files_(files), messages_(messages), program_(program) {}
  ~TempOutput() { discard(); }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  /// Makes the temporary file beside `final_path`, to become it with the
  /// permission bits `mode`; `shown` is the output's name in messages.
  /// Returns its handle, which a writer may borrow (the owner closes it).
  /// Fails (fail_file) naming `shown` when it cannot be made.
  platform::FileHandle create(const ByteString& final_path, unsigned mode, ByteView shown);
  /// Whether a temporary file is held (made and not yet committed or removed).
  bool held() const { return !temp_.path.empty(); }
  /// Puts the file in place as `final_path` (over an entry there only when
  /// `replace`). Fails (fail_file) when it cannot; the file is then still
  /// held, and removed with its owner.
  void commit(const ByteString& final_path, bool replace);
  /// Removes the file now, if one is held; a removal that fails is told on
  /// standard error, since the file is then left behind.
  void discard();

 private:
  platform::PathFiles& files_;
  platform::TextStreams& messages_;
  ByteString program_;
  ByteString shown_;
  platform::TempFile temp_;
};
