#include "kelvaro/file_kinds.h"

#include <algorithm>
#include <cctype>

#include "chars/cbm_codes.h"
#include "formats/art_stream.h"
#include "formats/basic_program.h"
#include "formats/editor_c_export.h"
#include "formats/input_kind.h"
#include "formats/petmate_feed.h"
#include "formats/petmate_file.h"
#include "formats/screen_dump.h"

namespace kelvaro {
namespace {

using cbm_formats::InputKind;
using cbm_formats::ScreenArt;

// A BASIC program is at most the 64 KiB the machine can hold, and its load
// address; what a file holds after that is never listed.
constexpr std::size_t kMaxProgramBytes = 2 + 65536;
// The most an editor's file may hold: Petmate's JSON of many frames is large.
constexpr std::size_t kMaxEditorFileBytes = 64 << 20;

// Gathers the whole input (up to a bound) and converts it at its end; a
// Petmate file (`petmate`) is given to its reader as it comes instead.
class WholeFile : public StreamTranslator {
 public:
  WholeFile(std::size_t limit, bool refuse_more, CliFile& file, bool petmate = false)
      : limit_(limit), refuse_more_(refuse_more), file_(file) {
    if (petmate) petmate_ = std::make_unique<cbm_formats::PetmateFeed>();
  }

  ByteView feed(ByteView bytes) override {
    if (seen_ + bytes.size() > limit_) {
      if (refuse_more_) {
        fail_file("is larger than the " + std::to_string(limit_ >> 20) +
                  " MiB that kelvaro reads of such a file");
      }
      bytes = bytes.substr(0, limit_ - seen_);
    }
    seen_ += bytes.size();
    if (petmate_) {
      petmate_->feed(bytes);
    } else {
      bytes_.append(bytes);
    }
    return {};
  }

 protected:
  ByteString bytes_;
  std::unique_ptr<cbm_formats::PetmateFeed> petmate_;
  std::size_t seen_ = 0;
  std::size_t limit_;
  bool refuse_more_;
  CliFile& file_;
};

// The CBM stream that `lines` make, each ended by a RETURN.
ByteString stream_of(const std::vector<ByteString>& lines) {
  ByteString out;
  for (const ByteString& line : lines) {
    out += line;
    out += from_byte(cbm_code::kReturn);
  }
  return out;
}

// The screen of the choices, made for `set`, shape and colours changed by
// `adjust`; the font opened for it is kept for the batch.
std::unique_ptr<StreamTranslator> screen_for(ScreenChoices& choices, std::optional<CbmCharset> set,
                                             CliFile& file,
                                             const std::function<void(ScreenChoices&)>& adjust) {
  ScreenChoices copy = choices;
  if (adjust) adjust(copy);
  std::unique_ptr<StreamTranslator> screen = make_screen_stream(copy, set, file);
  if (!choices.font) choices.font = copy.font;
  return screen;
}

// Converts a CBM stream made from the file (a listing, a screen's drawing)
// the way the options chose: through the screen, as the stream itself, or
// as text line by line.
class MadeStream {
 public:
  MadeStream(const OutputChoice& choice, CliFile& file) : choice_(choice), file_(file) {}

  ByteString text(const std::vector<ByteString>& lines, const CbmCharset* set) {
    ByteString out;
    for (const ByteString& line : lines) {
      out += choice_.line_text(line, set);
      out += choice_.line_end;
    }
    *file_.lines_done_counter() += lines.size();
    return out;
  }
  ByteString through_screen(ScreenChoices& choices, ByteView stream, std::optional<CbmCharset> set,
                            const std::function<void(ScreenChoices&)>& adjust) {
    std::unique_ptr<StreamTranslator> screen = screen_for(choices, set, file_, adjust);
    screen->begin();
    ByteString out(screen->feed(stream));
    out += screen->finish();
    return out;
  }

 private:
  const OutputChoice& choice_;
  CliFile& file_;
};

class ProgramListing final : public WholeFile {
 public:
  ProgramListing(const OutputChoice& choice, CliFile& file)
      : WholeFile(kMaxProgramBytes, false, file), choice_(choice) {}

  void begin() override {
    if (choice_.way == OutputChoice::Way::screen &&
        choice_.screen->output == ScreenOutput::picture && file_.output_is_terminal()) {
      fail_file("will not write a picture to a terminal", file_.output_name());
    }
  }
  ByteView finish() override {
    cbm_formats::BasicProgram program;
    std::string error;
    if (!cbm_formats::list_basic_program(bytes_, program, error)) {
      fail_file("is a " + std::string(cbm_formats::dialect_name(program.dialect)) +
                " program that cannot be listed: " + error);
    }
    MadeStream made(choice_, file_);
    switch (choice_.way) {
      case OutputChoice::Way::text:
        out_ = made.text(program.lines, nullptr);
        break;
      case OutputChoice::Way::seq:
        out_ = stream_of(program.lines);
        *file_.lines_done_counter() += program.lines.size();
        break;
      case OutputChoice::Way::screen:
        out_ = made.through_screen(*choice_.screen, stream_of(program.lines), choice_.screen_set,
                                   nullptr);
        break;
    }
    return out_;
  }

 private:
  const OutputChoice& choice_;
  ByteString out_;
};

class EditorScreen final : public WholeFile {
 public:
  EditorScreen(InputKind kind, const OutputChoice& choice, CliFile& file)
      : WholeFile(kMaxEditorFileBytes, true, file, kind == InputKind::petmate),
        kind_(kind),
        choice_(choice) {}

  void begin() override {
    if (choice_.way == OutputChoice::Way::screen &&
        choice_.screen->output == ScreenOutput::picture && file_.output_is_terminal()) {
      fail_file("will not write a picture to a terminal", file_.output_name());
    }
  }
  ByteView finish() override {
    std::vector<ScreenArt> frames;
    read_frames(frames);
    const auto count = static_cast<int>(frames.size());
    // -d gives each frame an output of its own; else --frame chooses one.
    const int frame = file_.frame() > 0 ? file_.frame() : choice_.frame;
    if (frame > count) {
      fail_file("has " + std::to_string(count) + " frame" + (count == 1 ? "" : "s") +
                "; there is no frame " + std::to_string(frame));
    }
    if (count > 1 && file_.frame() == 0 && choice_.frame == 1) {
      file_.warn("has " + std::to_string(count) +
                 " frames; frame 1 is converted (choose another with --frame=N, or -d DIR " +
                 "for all)");
    }
    const ScreenArt& art = frames[static_cast<std::size_t>(frame - 1)];
    const int width = art.width > 40 ? 80 : 40;
    const ByteString stream = cbm_formats::art_stream(art, width);
    switch (choice_.way) {
      case OutputChoice::Way::seq:
        out_ = stream;
        *file_.lines_done_counter() += static_cast<std::uint64_t>(art.height);
        break;
      case OutputChoice::Way::text:
        if (!choice_.utf8_screen) {
          out_ = MadeStream(choice_, file_).text(rows_of(art), &art.charset);
          break;
        }
        [[fallthrough]];
      case OutputChoice::Way::screen: {
        const auto adjust = [&art, width](ScreenChoices& c) {
          c.shape.width = width;
          c.shape.rows = std::max(c.shape.rows, art.height);
          // The file's colours, unless the options chose others.
          const auto given = [&c](const char* name) {
            return std::find(c.given.begin(), c.given.end(), name) != c.given.end();
          };
          if (!given("--background")) c.background = art.background;
          if (!given("--border")) c.border = art.border;
        };
        MadeStream made(choice_, file_);
        out_ = choice_.way == OutputChoice::Way::screen
                   ? made.through_screen(*choice_.screen, stream, art.charset, adjust)
                   : made.through_screen(*choice_.utf8_screen, stream, art.charset, adjust);
        break;
      }
    }
    return out_;
  }

 private:
  void read_frames(std::vector<ScreenArt>& frames) {
    std::string error;
    std::vector<std::string> notes;
    bool read = false;
    switch (kind_) {
      case InputKind::petmate:
        read = petmate_->finish(frames, error, notes);
        break;
      case InputKind::c_export:
        read = cbm_formats::read_c_export(bytes_, frames, error);
        if (!read) error.insert(0, "is a PETSCII editor's C export whose ");
        break;
      default:
        frames.push_back(cbm_formats::read_screen_dump(bytes_));
        read = true;
        break;
    }
    if (!read) fail_file(error);
    for (const std::string& note : notes) file_.warn(note);
  }
  // The screen's rows as CBM text: each cell's glyph, reverse cells between
  // reverse on and off, trailing blanks left out.
  static std::vector<ByteString> rows_of(const ScreenArt& art) {
    std::vector<ByteString> rows;
    for (int r = 0; r < art.height; ++r) {
      ByteString row;
      bool reverse = false;
      for (int c = 0; c < art.width; ++c) {
        const std::uint8_t code = art.codes[static_cast<std::size_t>(r) * art.width + c];
        if (((code & 0x80) != 0) != reverse) {
          reverse = !reverse;
          row += from_byte(reverse ? cbm_code::kReverseOn : cbm_code::kReverseOff);
        }
        row += from_byte(petscii_of_screen_code(code));
      }
      if (reverse) row += from_byte(cbm_code::kReverseOff);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(std::move(row));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  InputKind kind_;
  const OutputChoice& choice_;
  ByteString out_;
};

class CopyStream final : public StreamTranslator {
 public:
  ByteView feed(ByteView bytes) override { return bytes; }
  ByteView finish() override { return {}; }
};

}  // namespace

bool may_hold_frames(ByteView path) {
  const std::size_t dot = path.rfind('.');
  if (dot == ByteView::npos) return false;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "petmate" || ext == "json" || ext == "c";
}

std::size_t frames_in(ByteView bytes) {
  const cbm_formats::InputVerdict verdict = cbm_formats::sniff_input(bytes, true, true, {}, false);
  std::vector<ScreenArt> frames;
  std::string error;
  std::vector<std::string> notes;
  if (verdict.kind == InputKind::petmate) cbm_formats::read_petmate(bytes, frames, error, notes);
  if (verdict.kind == InputKind::c_export) cbm_formats::read_c_export(bytes, frames, error);
  return frames.size();
}

std::unique_ptr<StreamTranslator> make_copy_stream() {
  return std::make_unique<CopyStream>();
}

std::function<bool(const InputStart&, FileSetup&)> examine_input(const OutputChoice& choice,
                                                                 CliFile& file) {
  return [&choice, &file](const InputStart& start, FileSetup& setup) {
    const ByteView name = file.path() == "standard input" ? ByteView() : ByteView(file.kind_name());
    const cbm_formats::InputVerdict verdict =
        cbm_formats::sniff_input(start.bytes, start.whole, start.last_look, name, start.may_wait);
    switch (verdict.kind) {
      case InputKind::undecided:
        return false;
      case InputKind::cbm_stream:
        return true;
      case InputKind::not_text:
        fail_file("looks like " + verdict.what + ", not CBM text; " + verdict.advice);
      case InputKind::basic_program:
        setup = FileSetup{};
        setup.stream = std::make_unique<ProgramListing>(choice, file);
        setup.counted_as = "line";
        return true;
      case InputKind::petmate:
      case InputKind::c_export:
      case InputKind::screen_dump:
        setup = FileSetup{};
        setup.stream = std::make_unique<EditorScreen>(verdict.kind, choice, file);
        setup.counted_as = choice.way == OutputChoice::Way::screen ? "row" : "line";
        return true;
    }
    return true;
  };
}

}  // namespace kelvaro
