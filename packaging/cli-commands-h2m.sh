#!/bin/sh
# Writes a help2man include with one subsection per kiro-cli command, each
# holding the text of "kiro-cli COMMAND --help".
# Usage: cli-commands-h2m.sh KIRO_CLI OUTPUT
set -eu
cli=$1
out=$2
{
  echo '[COMMANDS]'
  "$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p' | while read -r name; do
    echo ".SS $name"
    echo '.nf'
    # roff: a backslash is written \e; a line may not start with a dot or a quote.
    "$cli" "$name" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'
    echo '.fi'
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
