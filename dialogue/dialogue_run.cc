#include "dialogue/dialogue_run.h"

#include "core/conversion_run.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/progress_ticker.h"
#include "core/run_failure.h"
#include "core/translation_cache.h"
#include "dialogue/file_pair.h"
#include "dialogue/names.h"
#include "dialogue/program_end.h"
#include "dialogue/session.h"

namespace {

// The steps of the run from its banner to its end; every failure unwinds out
// of it, closing the files on the way.
[[noreturn]] void run_steps(Session& session, const RunProfile& profile) {
  start_program(session);
  ConsoleChannel& console = session.console;
  console.open();
  console.print_line("");
  console.print_line(profile.banner);
  console.print_line("");

  const FilePair pair = select_file_pair(session);
  if (profile.before_open) profile.before_open(session);
  const TranslationCache cache(profile.translate);
  CachedLineTranslator translator(cache);

  LineReader reader(session);
  const ByteString input_full_name = open_input(session.dos_files, reader, pair.input);
  LineWriter writer(session);
  create_output(session.dos_files, writer, pair.output, profile.line_end, input_full_name);

  console.print_text("WORKING.");
  ProgressTicker ticker(console);
  convert_lines(session, reader, translator, writer, &ticker);

  if (profile.closing_blank_line) console.print_line("");
  console.close();
  writer.close();
  reader.close();
  end_program(session, kExitDone);
}

}  // namespace

ByteString open_input(platform::DosFiles& files, LineReader& reader, ByteView name) {
  ByteString directory;
  if (!files.current_directory(directory)) fail(kErrNoDirectory, Site::input_directory);
  const NormalisedName normalised = normalise_name(name);
  if (!normalised.ok) fail(kErrBadName, Site::input_name);
  reader.open(files, normalised.name);
  return full_name(directory, normalised.name);
}

void create_output(platform::DosFiles& files, LineWriter& writer, ByteView name, ByteView line_end,
                   ByteView input_full_name) {
  ByteString directory;
  if (!files.current_directory(directory)) fail(kErrNoDirectory, Site::output_directory);
  const NormalisedName normalised = normalise_name(name);
  if (!normalised.ok) fail(kErrBadName, Site::output_name);
  // The console device is opened by name too: CON, in whatever directory.
  const ByteString full = full_name(directory, normalised.name);
  if (full == input_full_name || full == full_name(directory, "CON")) {
    fail(kErrFileIsOpen, Site::output_same_file);
  }
  writer.create(files, normalised.name, line_end);
}

void run_conversion(Session& session, const RunProfile& profile) {
  try {
    run_steps(session, profile);
  } catch (const RunFailure& failure) {
    end_by_failure(session, failure);
  }
}
