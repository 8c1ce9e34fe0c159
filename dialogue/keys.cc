#include "dialogue/keys.h"

#include "dialogue/program_end.h"
#include "dialogue/session.h"

namespace {

// The extended keys that come through: scan codes of the letters with Alt, the
// function keys, the cursor block and the combinations above 79.
bool known_scan_code(std::uint8_t scan) {
  return scan == 3 || scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
         (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
         scan == 75 || scan == 77 || (scan >= 79 && scan <= 140);
}

// An answers file written on Linux ends its lines with LF alone: such an LF stands
// for Enter. An LF right after a CR stays as it is, for the editor to pass over.
int adapt_line_end(Session& session, int byte) {
  const int previous = session.last_stdin_byte;
  session.last_stdin_byte = byte;
  return (byte == 10 && previous != 13) ? 13 : byte;
}

ByteString poll_redirected(Session& session) {
  const int byte = session.keyboard.read_stdin_byte();
  if (byte == platform::kStdinInterrupted) {
    end_if_signalled(session);
    return {};
  }
  if (byte < 0) end_program(session, kExitStopped);
  const int key = adapt_line_end(session, byte);
  // Byte 254 is the one value that does not come back as itself: it is the
  // marker of an extended key, so it comes as one that no prompt accepts.
  if (key == 254) return ByteString{'\0', from_byte(254)};
  return ByteString(1, from_byte(static_cast<std::uint8_t>(key)));
}

}  // namespace

ByteString key_string(std::uint8_t ch, std::uint8_t scan) {
  // An enhanced keyboard marks its separate cursor and editing keys with 224 or 240.
  if (ch == 224 || ch == 240) ch = 0;
  if (ch != 0) {
    if (ch == 253) return {};
    return ByteString(1, from_byte(ch));
  }
  if (scan == 0 || !known_scan_code(scan)) return {};
  return ByteString{'\0', from_byte(scan)};
}

ByteString poll_key(Session& session) {
  end_if_signalled(session);
  // Back from a stop: the screen shows the shell's lines, not the dialogue.
  if (session.process.take_resumed()) session.console.redraw_line();
  if (!session.stdin_is_console) return poll_redirected(session);
  if (!session.keyboard.key_waiting()) return {};
  const platform::BiosKey key = session.keyboard.take_key();
  return key_string(key.ch, key.scan);
}

ByteString upper_case(ByteView text) {
  ByteString out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}
