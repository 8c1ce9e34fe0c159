#pragma once

// dusmeri --ansi: the input is an ANSI screen, made into a CBM screen.

#include <memory>
#include <optional>
#include <vector>

#include "ansi/bbs_codes.h"
#include "chars/byte_string.h"
#include "chars/cbm_charsets.h"
#include "cli/cli_run.h"
#include "cli/command_line.h"
#include "dusmeri/ibm_to_cbm.h"
#include "dusmeri/transliteration.h"

namespace dusmeri {

struct AnsiChoices {
  bool ansi = false;
  int width = 40;
  std::optional<int> background;
  bool clear = false;
  /// The BBS colour codes read (--codes); unset: told by their form.
  std::optional<ansi::ColourCodes> codes;
  /// --fit: two PC columns into each CBM column.
  bool fit = false;
  /// --columns=FROM-TO: the PC's columns drawn, from 1.
  int first_column = 1;
  std::optional<int> last_column;
  /// The options that go only with --ansi that were given, as "--width".
  std::vector<ByteString> screen_options;
};

/// The options of --ansi, with ids from `first_id` on.
std::vector<OptionSpec> ansi_options(int first_id);

/// Takes option `id` (one of ansi_options(first_id)) with `value`; a usage
/// error (fail_usage) for what is wrong with it.
void take_ansi_option(AnsiChoices& choices, int first_id, int id, ByteView value);

/// The rest of dusmeri's options, as --ansi takes them.
struct TextChoices {
  bool utf8 = false;
  bool names = false;    ///< -c, which does not go with --ansi
  bool classic = false;  ///< nor does --classic
  CbmTarget target;
  bool lead = false;
  /// With utf8: the transliteration, made once for every file.
  std::shared_ptr<Transliteration> latin = {};
};

/// A usage error (fail_usage) for what is wrong with the options together:
/// one that goes only with --ansi without it, or one that does not go with it.
void check_ansi_options(const AnsiChoices& choices, const TextChoices& text);

/// The conversion of one file as an ANSI screen: the whole file read at once,
/// one warning for the cells beyond the width, a failure (fail_file) for a file that
/// cannot be drawn. The options are those check_ansi_options takes.
FileSetup ansi_file_setup(const AnsiChoices& choices, const TextChoices& text, CliFile& file);

}  // namespace dusmeri
