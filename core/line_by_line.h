#pragma once

#include "core/conversion_run.h"

/// Hands every line to another translation's translate(), with no table: the
/// conversion loop then takes no runs of lines and no line by the table. For
/// the tests and fuzzers that hold the quick paths to the lines read one by
/// one.
class LineByLine final : public LineTranslator {
 public:
  explicit LineByLine(LineTranslator& inner) : inner_(inner) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override {
    return inner_.translate(run, line, ticker);
  }
  ByteView translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) override {
    return inner_.translate_piece(run, piece, ticker);
  }

 private:
  LineTranslator& inner_;
};
