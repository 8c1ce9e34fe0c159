// Runs a program where a file cannot be linked into a directory by its
// descriptor alone (linkat with AT_EMPTY_PATH), as on a system that asks a
// privilege for it: every such call fails with the error given, every other
// call goes through. A seccomp filter does it, which the program inherits.
//
//   refuse_fd_links EPERM|ENOENT PROGRAM [ARG...]   runs PROGRAM so
//   refuse_fd_links EPERM|ENOENT --probe DIR         exits 0 when the refusal
//                                                    works here (3 when not)

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// The flags argument of linkat, its low half (both architectures are little endian).
constexpr unsigned kFlagsOffset = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t);

bool refuse_links_by_descriptor(int error) {
  if (kArch == 0) return false;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOffset),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xFFFF)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Whether an unnamed file in `dir` is now refused its link by descriptor, with `error`.
bool refused_here(const char* dir, int error) {
  const int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool linked =
      linkat(fd, "", AT_FDCWD, (std::string(dir) + "/probe").c_str(), AT_EMPTY_PATH) == 0;
  const int why = errno;
  if (linked) unlink((std::string(dir) + "/probe").c_str());
  close(fd);
  return !linked && why == error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    static_cast<void>(std::fprintf(stderr, "usage: %s EPERM|ENOENT PROGRAM [ARG...]\n", argv[0]));
    return 2;
  }
  const int error = std::strcmp(argv[1], "ENOENT") == 0 ? ENOENT : EPERM;
  if (!refuse_links_by_descriptor(error)) {
    std::perror("refuse_fd_links: seccomp");
    return 3;
  }
  if (std::strcmp(argv[2], "--probe") == 0) return argc > 3 && refused_here(argv[3], error) ? 0 : 3;
  execv(argv[2], argv + 2);
  std::perror("refuse_fd_links: exec");
  return 127;
}
