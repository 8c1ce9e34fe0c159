#include "dialogue/file_pair.h"

#include "dialogue/file_name_editor.h"
#include "dialogue/names.h"
#include "dialogue/program_end.h"
#include "dialogue/session.h"

void error_stop(Session& session, ByteView message) {
  session.console.print_line("");
  session.console.print_text("ERROR: ");
  session.console.print_line(message);
  session.console.print_line("");
  end_program(session, kExitStopped);
}

bool file_exists(platform::DosFiles& files, ByteView name) {
  const NormalisedName normalised = normalise_name(name);
  return files.name_exists(normalised.ok ? normalised.name : ByteString(name));
}

FilePair select_file_pair(Session& session) {
  FilePair pair;
  session.console.print_text("File IN  : ");
  pair.input = read_file_name(session);
  if (pair.input.empty()) error_stop(session, "Filename not specified.");
  if (pair.input == "." || pair.input == ".." || !file_exists(session.dos_files, pair.input)) {
    error_stop(session, "File " + pair.input + " does not exist.");
  }

  session.console.print_text("File OUT : ");
  pair.output = read_file_name(session);
  if (pair.output.empty()) error_stop(session, "Filename not specified.");
  if (file_exists(session.dos_files, pair.output)) {
    error_stop(session, "File " + pair.output + " already exists.");
  }
  return pair;
}
