#!/usr/bin/env bash
# The shell completion of tuxia-get for one shell, asked as that shell asks it at a Tab: every
# long option that `tuxia-get --help` names is offered, the category names after --category,
# folders and no plain files after --out, files after --archive and --config, and no option
# where an option's value goes.
# Usage: completions_test.sh bash|zsh|fish TUXIA_GET COMPLETIONS_FOLDER
set -euo pipefail
shell=$1
get=$2
folder=$3

fail() {
  echo "completions_test ($shell): $*" >&2
  exit 1
}
command -v "$shell" >/dev/null || fail "$shell is not installed (bash tools/install-deps installs it)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$scratch/work/sub"
touch "$scratch/work/file.txt"
cd "$scratch/work"

help=$("$get" --help)
mapfile -t options < <(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
# An option that takes a value has its placeholder after it: "--jobs N".
mapfile -t valued < <(grep -oE -- '--[a-z-]+ [A-Z]+( |$)' <<<"$help" | cut -d' ' -f1 | sort -u)
[[ " ${options[*]} " == *" --category "* && " ${valued[*]} " == *" --out "* ]] ||
  fail "cannot read the options from --help: ${options[*]} / ${valued[*]}"

# zsh's own completion run in a pseudo-terminal: every match that a completion function adds is
# printed as it is added, then the shell ends. compinit's dump file, made by the first run, spares
# the later ones the scan of every completion function.
cat >"$scratch/complete.zsh" <<'EOF'
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PS1= PS2= RPS1=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)3}"
zpty -w shell 'zstyle ":completion:*" list-grouped false; zstyle ":completion:*" insert-tab false'
# Calls that only gather (-O, -A, -D) pass through; "${(U):-match}" keeps the echo of this line
# from looking like a match.
zpty -w shell 'compadd() {
  if [[ " $* " == *" -"[OAD]" "* ]]; then builtin compadd "$@"; return; fi
  local -a found; builtin compadd -A found "$@"
  local m; for m in $found; print -r -- "${(U):-match}:$IPREFIX$m"
  builtin compadd "$@"
}'
zpty -w shell 'comppostfuncs=(exit); bindkey "^I" complete-word'
zpty -w shell "$2"$'\t'
output=
while zpty -r shell chunk; do output+=$chunk; done
for line in ${(f)output}; do
  line=${line%$'\r'}
  [[ $line == *MATCH:* ]] && print -r -- ${line##*MATCH:}
done
EOF

# The candidates that the shell offers at the end of the command line `$1`, one a line, each
# without the "--option=" before it and a folder's closing slash.
candidates() {
  case $shell in
    bash)
      local -a words
      read -ra words <<<"$1"
      [[ $1 == *" " ]] && words+=("")
      # As bash splits at COMP_WORDBREAKS: "--out=dir" is "--out", "=" and "dir".
      local -a split=()
      local word
      for word in "${words[@]}"; do
        if [[ $word == --*=* ]]; then split+=("${word%%=*}" "=" "${word#*=}"); else split+=("$word"); fi
      done
      bash --norc --noprofile -c '
        source "$1"
        shift
        spec=$(complete -p tuxia-get)
        function=${spec#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" tuxia-get "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$folder/tuxia-get" "${split[@]}"
      ;;
    zsh) timeout 60 zsh -f "$scratch/complete.zsh" "$folder" "$1" "$scratch/zcompdump" ;;
    fish) fish --no-config -c 'source $argv[1]; complete -C$argv[2]' "$folder/tuxia-get.fish" "$1" |
      cut -f1 ;;
  esac | sed -e 's/^--[a-z-]*=//' -e 's|/$||' | grep -v '^$' | sort -u || true
}

# Fails unless the candidates at the end of `$1` are exactly the words after it.
offers_exactly() {
  local line=$1
  shift
  local got want
  got=$(candidates "$line")
  want=$(printf '%s\n' "$@" | sort -u)
  [ "$got" = "$want" ] || fail "'$line' offers [$(echo $got)], not [$(echo $want)]"
}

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
