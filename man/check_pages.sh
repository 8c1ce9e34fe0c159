#!/bin/sh
# Formats each manual page with every groff warning on, for the two terminal
# devices man uses (UTF-8 and plain ASCII), and fails on any warning. Also
# fails when a page's title line does not carry the project's version, or its
# NAME line lacks the word PETSCII, by which `man -k petscii` finds both; and
# when the newest entry of the Debian changelog is not of that version.
# Usage: check_pages.sh VERSION CHANGELOG PAGE...
set -u
version=$1
changelog=$2
shift 2

if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff is not installed (Debian package groff-base)"
  exit 77
fi

status=0
# The first line of the newest entry: "cbmtext (VERSION) unstable; urgency=...".
newest=$(sed -n '1p' "$changelog")
case "$newest" in
  "cbmtext ($version) "*) ;;
  *)
    echo "FAIL: $changelog: the newest entry is not of cbmtext $version: $newest"
    status=1
    ;;
esac
for page in "$@"; do
  for device in utf8 ascii; do
    if ! warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1) || [ -n "$warnings" ]; then
      echo "FAIL: $page on device $device:"
      echo "$warnings"
      status=1
    fi
  done
  if ! grep -q "^\.TH [A-Z]* 1 [0-9-]* \"cbmtext $version\"" "$page"; then
    echo "FAIL: $page: the .TH line does not name cbmtext $version"
    status=1
  fi
  if ! sed -n '/^\.SH NAME/{n;p;}' "$page" | grep -q 'PETSCII'; then
    echo "FAIL: $page: the NAME line does not hold the word PETSCII"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$# pages format without warnings; they and the changelog are of $version"
exit "$status"
