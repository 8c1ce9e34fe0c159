#pragma once

#include "chars/byte_string.h"
#include "platform/platform.h"

struct Session;

/// Whether an entry of this name exists in the current directory, of any type. The
/// name is looked up as opening would take it: normalised where the naming rules
/// accept it, else as typed.
bool file_exists(platform::DosFiles& files, ByteView name);

/// Ends a checked failure of the dialogue: a blank line, "ERROR: " and the
/// message, a blank line on the console; then the end of the program with
/// status 1.
[[noreturn]] void error_stop(Session& session, ByteView message);

struct FilePair {
  ByteString input;
  ByteString output;
};

/// Asks for the input and the output name and checks them: both given, the input
/// there (and neither "." nor ".."), the output not there. A failed check ends the
/// program with its error block.
FilePair select_file_pair(Session& session);
