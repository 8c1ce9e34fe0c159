#pragma once

#include "frontend/byte_string.h"
#include "frontend/run_profile.h"

struct Session;
class ProgressTicker;
class TranslationCache;

/// The whole life of a program: banner, file pair, the profile's step before the
/// files open, the conversion line by line with progress dots, the closing and the
/// end of the program. Never returns.
[[noreturn]] void run_conversion(Session& session, const RunProfile& profile);

/// Builds the output line of one input line in the run's string memory, after the
/// input line: for each byte a tick, then its translation. Ends the run with error
/// 5 when the output line would pass 32,767 bytes, and with error 14 when the
/// string memory cannot hold it.
ByteView translate_line(Session& session, const TranslationCache& cache, ByteView line,
                        ProgressTicker& ticker);
