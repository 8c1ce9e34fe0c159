// An output put in place where the system refuses to link an unnamed file by
// its descriptor alone (it asks a privilege for that, by EPERM or, on older
// systems, ENOENT): the refusal is met once and the file is linked through
// /proc for the rest of the run, each output whole, with its bits from the
// umask, nothing left beside it; with -f over the old file.

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kRefuse = REFUSE_FD_LINKS_BIN;
const std::string kSeq = kCorpus + "/cbm/alienocampus.seq";

class RefusedFdLinks : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const CliResult probe = run_cli(
        {.program = kRefuse, .args = {GetParam(), "--probe", dir.path()}, .cwd = dir.path()});
    if (probe.status != ExitStatus::code(0)) {
      GTEST_SKIP() << "links by descriptor cannot be refused here: " << probe.err;
    }
    const std::string bytes = read_file(kSeq).value_or("");
    ASSERT_FALSE(bytes.empty());
    for (const char* name : {"a.seq", "b.seq", "c.seq"}) dir.write(name, bytes);
    const CliResult plain =
        run_cli({.program = kKelvaro, .args = {"a.seq", "-"}, .cwd = dir.path()});
    ASSERT_EQ(plain.status, ExitStatus::code(0)) << plain.err;
    converted = plain.out;
  }
  // kelvaro ARGS with the links by descriptor refused.
  CliResult run(const std::vector<std::string>& args, mode_t mask = 022) {
    std::vector<std::string> all = {GetParam(), kKelvaro};
    all.insert(all.end(), args.begin(), args.end());
    return run_cli({.program = kRefuse, .args = all, .cwd = dir.path(), .umask = mask});
  }

  TempDir dir;
  std::string converted;
};

TEST_P(RefusedFdLinks, ABatchIsLinkedThroughProc) {
  const CliResult r = run({"-d", "out", "a.seq", "b.seq", "c.seq"}, 027);
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree(dir / "out"),
            (Tree{{"a.txt", converted}, {"b.txt", converted}, {"c.txt", converted}}));
  for (const char* name : {"out/a.txt", "out/b.txt", "out/c.txt"}) {
    EXPECT_EQ(mode_of(dir / name), 0640) << name;
  }
}

TEST_P(RefusedFdLinks, AnOutputThatExistsIsKeptOrReplacedWhole) {
  dir.write("old.txt", "old\r\n");
  ASSERT_EQ(::chmod((dir / "old.txt").c_str(), 0604), 0);
  CliResult r = run({"a.seq", "old.txt"});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, "kelvaro: old.txt: already exists (use -f to replace it)\n");
  EXPECT_EQ(dir.read("old.txt"), "old\r\n");

  r = run({"-f", "a.seq", "old.txt"});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("old.txt"), converted);
  EXPECT_EQ(mode_of(dir / "old.txt"), 0604);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.seq", "b.seq", "c.seq", "old.txt"}));
}

INSTANTIATE_TEST_SUITE_P(, RefusedFdLinks, ::testing::Values("EPERM", "ENOENT"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace e2e
