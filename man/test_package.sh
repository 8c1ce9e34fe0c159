#!/bin/sh
# Builds the Debian package with cpack from a configured and built tree,
# unpacks it into a scratch root, checks what it holds, and runs the two
# installed programs with answers from a file and no controlling terminal.
# A second build must give the same bytes: the package is reproducible.
# Usage: test_package.sh CPACK CPACK_CONFIG SCRATCH_DIR MAN_SOURCE_DIR
set -u
# The modes cpack gives the members of the .deb follow the umask; a package
# is built with the usual one.
umask 022
cpack=$1
config=$2
scratch=$3
pages=$4

for tool in dpkg-deb setsid; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if [ ! -x "$cpack" ]; then
  echo "SKIP: cpack is not installed ($cpack)"
  exit 77
fi

fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/root" || fail "cannot make $scratch"

# build DIR: builds the package into DIR and sets deb to its path.
build() {
  if ! "$cpack" --config "$config" -G DEB -B "$1" >"$1.log" 2>&1; then
    cat "$1.log"
    fail "cpack -G DEB failed"
  fi
  set -- "$1"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
  deb=$1
}
build "$scratch/second"
second=$deb
build "$scratch/out"
echo "built $deb"
cmp "$second" "$deb" || fail "two builds of the package differ: it is not reproducible"
echo "a second build gives the same $(wc -c <"$deb") bytes"

for field in Package Version Architecture Maintainer Section Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field field"
done
[ "$(dpkg-deb -f "$deb" Package)" = cbmtext ] || fail "the package is not named cbmtext"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package does not depend on libc6"
# ICU and FreeType are opened when a run needs them, not linked, so only the
# package's own list can name them.
for library in libicu libfreetype; do
  dpkg-deb -f "$deb" Depends | grep -q "$library" ||
    fail "the package does not depend on $library, which the programs open"
done

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
root=$scratch/root
doc=$root/usr/share/doc/cbmtext
head -n 1 "$doc/copyright" 2>/dev/null | grep -q '^Format: .*copyright-format/1.0/' ||
  fail "usr/share/doc/cbmtext/copyright is missing or not machine-readable"
[ -f "$doc/changelog.gz" ] || fail "usr/share/doc/cbmtext/changelog.gz is missing"
# Every gzip file of the package is made as gzip -9n does: the header's flags
# (no file name) and time stamp are all zero, so it never changes with the
# time of the build.
for gz in "$doc"/*.gz "$root"/usr/share/man/man1/*.gz; do
  [ -f "$gz" ] || continue
  header=$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ')
  [ "$header" = " 0 0 0 0 0" ] || fail "${gz#"$root"/} has a name or a time stamp in its header:$header"
done
for program in kelvaro dusmeri; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing"
  installed=$root/usr/share/man/man1/$program.1
  if [ -f "$installed.gz" ]; then
    gzip -dc "$installed.gz" | cmp -s - "$pages/$program.1" ||
      fail "usr/share/man/man1/$program.1.gz is not the page $program.1"
  elif [ -f "$installed" ]; then
    cmp -s "$installed" "$pages/$program.1" ||
      fail "usr/share/man/man1/$program.1 is not the page $program.1"
  else
    fail "the manual page of $program is not in usr/share/man/man1"
  fi
done

# run PROGRAM ANSWERS: runs the installed program in a fresh directory that
# holds the input file IN (already written there), answers from a file, with no
# controlling terminal, so the dialogue goes to standard output.
run() {
  printf "$2" >"$work/answers"
  (cd "$work" && timeout 60 setsid -w "$root/usr/bin/$1" <answers >console.txt 2>stderr.txt)
  status=$?
  [ "$status" -eq 0 ] || {
    cat "$work/console.txt" "$work/stderr.txt"
    fail "installed $1 ended with status $status"
  }
  grep -q "WORKING\." "$work/console.txt" || fail "installed $1 showed no WORKING. on the console"
}

# expect FILE OCTAL_BYTES: the file holds exactly these bytes.
expect() {
  printf "$2" >"$work/expected"
  cmp "$work/expected" "$work/$1" || {
    od -c "$work/$1"
    fail "$1 does not hold the expected bytes"
  }
}

# kelvaro, answered C: {Clr} and small letters, CBM capitals, the double quote
# and the pound sign; every line ends CR LF.
work=$scratch/kelvaro
mkdir -p "$work"
printf '\223\110\105\114\114\117\r\310\305\314\314\317\040\042\134\r' >"$work/in.seq"
run kelvaro 'in.seq\nout.txt\nc\n'
expect OUT.TXT '{Clr}hello\r\nHELLO \042\234\r\n'

# dusmeri: letters swap their code ranges, the right half block becomes reverse
# video around the left half block, and every line ends with CR alone.
work=$scratch/dusmeri
mkdir -p "$work"
printf 'Hello\r\n\336\r\n' >"$work/in.txt"
run dusmeri 'in.txt\nout.seq\n'
expect OUT.SEQ '\150\105\114\114\117\r\022\241\222\r'

echo "the package installs kelvaro, dusmeri and their manual pages, and both convert"
