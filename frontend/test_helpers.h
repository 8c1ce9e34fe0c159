#pragma once

// Shared by the unit tests: run a piece of the front end over the fake platform
// and see how the program ended.

#include <functional>
#include <optional>

#include "frontend/session.h"
#include "platform/fake_platform.h"

/// Runs `body` on a fresh session over `os`; returns the exit status if the
/// program ended, or nothing if `body` returned.
inline std::optional<int> run_session(platform::FakePlatform& os,
                                      const std::function<void(Session&)>& body,
                                      const ByteString& program = "KELVARO") {
  Session session(os, program);
  start_program(session);
  try {
    body(session);
  } catch (const platform::FakeExit& exit) {
    return exit.status;
  }
  return std::nullopt;
}

/// Bytes from a list of values, for lines and files with control bytes.
inline ByteString bytes(std::initializer_list<int> values) {
  ByteString out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
