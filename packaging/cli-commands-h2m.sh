#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a help2man include with one subsection per kiro-cli command and
# per action of a command ("archive export", at any depth), each made from the text of
# "kiro-cli COMMAND [ACTION] --help" (itself made from the program's own
# command descriptions): headings in bold, "  name  help" rows as tagged
# paragraphs, examples as they stand.
# Usage: cli-commands-h2m.sh KIRO_CLI OUTPUT
set -eu
cli=$1
out=$2

# The names listed under a "Heading:" of a help text.
names() {
  sed -n "/^$1:/,/^\$/s/^  \\([a-z][-a-z]*\\) .*/\\1/p"
}

section() {
  echo ".SS \"$*\""
  "$cli" "$@" --help | awk '
    function esc(s) {
      gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    NR == 1 { sub(/^[^:]*: /, ""); print esc($0); next }
    /^$/ { if (verbatim) print ".fi"; verbatim = 0; print ".PP"; next }
    /^Usage: / { sub(/^Usage: /, ""); print ".B " esc($0); next }
    /^Examples:$/ { print "\\fB" esc($0) "\\fR"; print ".nf"; verbatim = 1; next }
    /^[A-Z][^:]*:$/ { print "\\fB" esc($0) "\\fR"; next }
    verbatim { sub(/^  /, ""); print esc($0); next }
    /^  [^ ]/ {
      # "  left  help": left alone when no help follows on the line.
      line = substr($0, 3)
      left = line; help = ""
      if (match(line, /  +/)) { left = substr(line, 1, RSTART - 1); help = substr(line, RSTART + RLENGTH) }
      print ".TP"; print ".B " esc(left)
      if (help != "") print esc(help)
      next
    }
    /^   / { sub(/^ +/, ""); print esc($0); next }
    { print esc($0) }
    END { if (verbatim) print ".fi" }'
}

# A command, then its actions, theirs, ...
command() {
  section "$@"
  "$cli" "$@" --help | names Actions | while read -r action; do
    command "$@" "$action"
  done
}

{
  echo '[COMMANDS]'
  "$cli" --help | names Commands | while read -r name; do
    command "$name"
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
