#!/usr/bin/env bash
# The shell completion of tuxia-get for one shell, asked as that shell asks it at a Tab: every
# long option that `tuxia-get --help` names is offered, the category names after --category,
# folders and no plain files after --out, files after --archive and --config, and no option
# where an option's value goes.
# Usage: completions_test.sh bash|zsh|fish TUXIA_GET COMPLETIONS_FOLDER
set -euo pipefail
shell=$1
program=tuxia-get
get=$2
test_name=completions_test
folder=$3

source "$(dirname "$0")/completion_driver.sh"

help=$("$get" --help)
mapfile -t options < <(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
# An option that takes a value has its placeholder after it: "--jobs N".
mapfile -t valued < <(grep -oE -- '--[a-z-]+ [A-Z]+( |$)' <<<"$help" | cut -d' ' -f1 | sort -u)
[[ " ${options[*]} " == *" --category "* && " ${valued[*]} " == *" --out "* ]] ||
  fail "cannot read the options from --help: ${options[*]} / ${valued[*]}"

all=$(candidates "tuxia-get --")
for option in "${options[@]}"; do
  grep -qxF -- "$option" <<<"$all" || fail "'tuxia-get --' does not offer $option"
done
offers_exactly "tuxia-get --ca" --category
offers_exactly "tuxia-get --category " element background wordart 元素 背景 艺术字
offers_exactly "tuxia-get --category=" element background wordart 元素 背景 艺术字
offers_exactly "tuxia-get --out " sub
offers_exactly "tuxia-get --out=" sub
offers_exactly "tuxia-get --archive " sub file.txt
offers_exactly "tuxia-get --config " sub file.txt
offers_exactly "tuxia-get -- --"

if [ "$shell" = fish ]; then
  # fish offers options after any option; its own reading of the file says which take values.
  definitions=$(fish --no-config -c 'source $argv[1]; complete -c tuxia-get' "$folder/tuxia-get.fish")
  for option in "${options[@]}"; do
    definition=$(grep -E -- "-l ${option#--}( |$)" <<<"$definitions") || fail "no definition of $option"
    takes=no
    grep -qE -- '--(exclusive|require-parameter|force-files)' <<<"$definition" && takes=yes
    wants=no
    [[ " ${valued[*]} " == *" $option "* ]] && wants=yes
    [ $takes = $wants ] || fail "fish reads $option as taking a value: $takes; --help: $wants"
  done
else
  for option in "${options[@]}"; do
    after=$(candidates "tuxia-get $option --")
    if [[ " ${valued[*]} " == *" $option "* ]]; then
      [ -z "$after" ] || fail "'tuxia-get $option --' offers options for the value: $(echo $after)"
    elif [ "$option" != --help ] && [ "$option" != --version ]; then
      # --help and --version end the command line; after any other flag the options go on.
      [ -n "$after" ] || fail "'tuxia-get $option --' offers no options"
    fi
  done
fi
echo "completions_test ($shell): ${#options[@]} options, ${#valued[@]} with values, categories and files offered"
