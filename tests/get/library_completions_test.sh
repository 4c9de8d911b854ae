#!/usr/bin/env bash
# The shell completion of tuxia-library for one shell, asked as that shell asks it at a Tab: the
# commands that `tuxia-library --help` names, each command's own options and no other's, folders
# after import, files after forget, nothing after find.
# Usage: library_completions_test.sh bash|zsh|fish TUXIA_LIBRARY COMPLETIONS_FOLDER
set -euo pipefail
shell=$1
library=$2
program=tuxia-library
test_name=library_completions_test
folder=$3

source "$(dirname "$0")/completion_driver.sh"

help=$("$library" --help)
# "  find [--json] TEXT...  ...": the command and the option in its brackets or after it.
commands_section=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -E '^  [a-z]+ ')
mapfile -t commands < <(awk '{print $1}' <<<"$commands_section" | sort -u)
option_of() { grep -E "^  $1 " <<<"$commands_section" | grep -o -- '--[a-z]*' | sort -u; }
[[ " ${commands[*]} " == *" find "* && $(option_of find) == --json ]] ||
  fail "cannot read the commands from --help: ${commands[*]}"

offers_exactly "tuxia-library " "${commands[@]}"
offers_exactly "tuxia-library im" import
offers_exactly "tuxia-library import " sub
offers_exactly "tuxia-library forget " sub file.txt
offers_exactly "tuxia-library find "
all_options=$(for c in "${commands[@]}"; do option_of "$c"; done | sort -u)
for command in "${commands[@]}"; do
  got=$(candidates "tuxia-library $command --")
  own=$(option_of "$command" || true)
  for option in $all_options; do
    if grep -qxF -- "$option" <<<"$own"; then
      grep -qxF -- "$option" <<<"$got" || fail "'tuxia-library $command --' does not offer $option"
    elif grep -qxF -- "$option" <<<"$got"; then
      fail "'tuxia-library $command --' offers $option, which is not $command's"
    fi
  done
done
got=$(candidates "tuxia-library --")
for option in --help --version; do
  grep -qxF -- "$option" <<<"$got" || fail "'tuxia-library --' does not offer $option"
done
echo "library_completions_test ($shell): ${#commands[@]} commands, their options, folders and files offered"
