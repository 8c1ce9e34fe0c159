#include "formats/basic_tokens.h"

#include <array>

namespace cbm_formats {
namespace {

// 128 to 203: the keywords of BASIC 2.0, the base of every dialect.
constexpr std::array<std::string_view, 76> kV2 = {
    "END",  "FOR",    "NEXT",    "DATA",   "INPUT#", "INPUT", "DIM",  "READ", "LET",  "GOTO",
    "RUN",  "IF",     "RESTORE", "GOSUB",  "RETURN", "REM",   "STOP", "ON",   "WAIT", "LOAD",
    "SAVE", "VERIFY", "DEF",     "POKE",   "PRINT#", "PRINT", "CONT", "LIST", "CLR",  "CMD",
    "SYS",  "OPEN",   "CLOSE",   "GET",    "NEW",    "TAB(",  "TO",   "FN",   "SPC(", "THEN",
    "NOT",  "STEP",   "+",       "-",      "*",      "/",     "^",    "AND",  "OR",   ">",
    "=",    "<",      "SGN",     "INT",    "ABS",    "USR",   "FRE",  "POS",  "SQR",  "RND",
    "LOG",  "EXP",    "COS",     "SIN",    "TAN",    "ATN",   "PEEK", "LEN",  "STR$", "VAL",
    "ASC",  "CHR$",   "LEFT$",   "RIGHT$", "MID$",   "GO",
};
constexpr std::uint8_t kFirstAfterV2 = 0x80 + kV2.size();  // 204

// 204 to 218: the disk commands of BASIC 4.0.
constexpr std::array<std::string_view, 15> kV4 = {
    "CONCAT", "DOPEN", "DCLOSE", "RECORD",  "HEADER", "COLLECT", "BACKUP",    "COPY",
    "APPEND", "DSAVE", "DLOAD",  "CATALOG", "RENAME", "SCRATCH", "DIRECTORY",
};

// 204 to 253: BASIC 3.5's keywords; BASIC 7.0 has the same but for 206,
// which there is a prefix.
constexpr std::array<std::string_view, 50> kV35 = {
    "RGR",    "RCLR",   "RLUM",      "JOY",    "RDOT",     "DEC",    "HEX$",    "ERR$",
    "INSTR",  "ELSE",   "RESUME",    "TRAP",   "TRON",     "TROFF",  "SOUND",   "VOL",
    "AUTO",   "PUDEF",  "GRAPHIC",   "PAINT",  "CHAR",     "BOX",    "CIRCLE",  "GSHAPE",
    "SSHAPE", "DRAW",   "LOCATE",    "COLOR",  "SCNCLR",   "SCALE",  "HELP",    "DO",
    "LOOP",   "EXIT",   "DIRECTORY", "DSAVE",  "DLOAD",    "HEADER", "SCRATCH", "COLLECT",
    "COPY",   "RENAME", "BACKUP",    "DELETE", "RENUMBER", "KEY",    "MONITOR", "USING",
    "UNTIL",  "WHILE",
};

// BASIC 7.0's two-byte keywords: after 206 the functions from 2 on, after 254
// the statements from 2 on; an empty entry is a number without a keyword.
constexpr std::uint8_t kFunctionPrefix = 0xCE;
constexpr std::uint8_t kStatementPrefix = 0xFE;
constexpr std::array<std::string_view, 9> kV70Functions = {
    "POT", "BUMP", "PEN", "RSPPOS", "RSPRITE", "RSPCOLOR", "XOR", "RWINDOW", "POINTER",
};
constexpr std::array<std::string_view, 37> kV70Statements = {
    "BANK",     "FILTER", "PLAY",    "TEMPO",  "MOVSPR", "SPRITE",    "SPRCOLOR", "RREG",
    "ENVELOPE", "SLEEP",  "CATALOG", "DOPEN",  "APPEND", "DCLOSE",    "BSAVE",    "BLOAD",
    "RECORD",   "CONCAT", "DVERIFY", "DCLEAR", "SPRSAV", "COLLISION", "BEGIN",    "BEND",
    "WINDOW",   "BOOT",   "WIDTH",   "SPRDEF", "QUIT",   "STASH",     "",         "FETCH",
    "",         "SWAP",   "OFF",     "FAST",   "SLOW",
};
constexpr std::uint8_t kFirstSecond = 2;

template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& table, std::size_t index) {
  return index < N ? table[index] : std::string_view();
}

}  // namespace

bool basic_dialect_at(std::uint16_t address, BasicDialect& dialect) {
  switch (address) {
    case 0x0801:
    case 0x1201:
      dialect = BasicDialect::v2;
      return true;
    case 0x0401:
      dialect = BasicDialect::v4;
      return true;
    case 0x1001:
      // BASIC 3.5 holds every keyword of an unexpanded VIC-20's 2.0 as well.
      dialect = BasicDialect::v35;
      return true;
    case 0x1C01:
      dialect = BasicDialect::v70;
      return true;
    default:
      return false;
  }
}

std::string_view dialect_name(BasicDialect dialect) {
  switch (dialect) {
    case BasicDialect::v2:
      return "BASIC 2.0";
    case BasicDialect::v4:
      return "BASIC 4.0";
    case BasicDialect::v35:
      return "BASIC 3.5";
    case BasicDialect::v70:
      return "BASIC 7.0";
  }
  return "BASIC";
}

bool is_token_prefix(BasicDialect dialect, std::uint8_t token) {
  return dialect == BasicDialect::v70 && (token == kFunctionPrefix || token == kStatementPrefix);
}

std::string_view keyword_of(BasicDialect dialect, std::uint8_t token, std::uint8_t second) {
  if (token < 0x80) return {};
  if (token < kFirstAfterV2) return kV2[token - 0x80];
  const std::size_t index = token - kFirstAfterV2;
  switch (dialect) {
    case BasicDialect::v2:
      return {};
    case BasicDialect::v4:
      return entry(kV4, index);
    case BasicDialect::v35:
      return entry(kV35, index);
    case BasicDialect::v70:
      if (token == kFunctionPrefix || token == kStatementPrefix) {
        if (second < kFirstSecond) return {};
        return token == kFunctionPrefix ? entry(kV70Functions, second - kFirstSecond)
                                        : entry(kV70Statements, second - kFirstSecond);
      }
      return entry(kV35, index);
  }
  return {};
}

}  // namespace cbm_formats
