#include "cli/temp_output.h"

#include "cli/cli_run.h"
#include "failure/failure.h"

platform::FileHandle TempOutput::create(const ByteString& final_path, unsigned mode,
                                        ByteView shown) {
  discard();
  shown_ = ByteString(shown);
  platform::TempFile made = files_.create_temp_beside(final_path, mode);
  if (made.os_error != 0) fail_file(files_.describe(made.os_error), shown_);
  temp_ = std::move(made);
  return temp_.handle;
}

void TempOutput::commit(const ByteString& final_path, bool replace) {
  if (const int error = files_.commit(temp_, final_path, replace); error != 0) {
    fail_file(error == platform::kEntryAppeared
                  ? "appeared during the conversion; it was left as it is"
                  : files_.describe(error),
              shown_);
  }
  temp_ = {};
}

void TempOutput::discard() {
  if (!held()) return;
  const platform::TempFile temp = std::move(temp_);
  temp_ = {};
  if (const int error = files_.discard(temp); error != 0) {
    messages_.write_stderr(program_ + ": " + shown_ + ": its temporary file " +
                           shown_name(temp.path) +
                           " could not be removed: " + files_.describe(error) + "\n");
  }
}
