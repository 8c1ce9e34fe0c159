#!/bin/sh
# Builds the Debian package with cpack from a configured and built tree,
# unpacks it into a scratch root, checks what it holds, and runs the two
# installed programs with answers from a file and no controlling terminal.
# Usage: test_package.sh CPACK CPACK_CONFIG SCRATCH_DIR MAN_SOURCE_DIR
set -u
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
mkdir -p "$scratch/out" "$scratch/root" || fail "cannot make $scratch"

if ! "$cpack" --config "$config" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
fi
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $scratch/out, found: $*"
deb=$1
echo "built $deb"

for field in Package Version Architecture Maintainer Section Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field field"
done
[ "$(dpkg-deb -f "$deb" Package)" = cbmtext ] || fail "the package is not named cbmtext"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package does not depend on libc6"

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
root=$scratch/root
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
