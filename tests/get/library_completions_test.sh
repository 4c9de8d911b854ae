#!/usr/bin/env bash
# The shell completion of tuxia-library for one shell, asked as that shell asks it at a Tab: the
# commands that `tuxia-library --help` names, each command's own options and no other's, folders
# after import, files after forget, nothing after find.
# Usage: library_completions_test.sh bash|zsh|fish TUXIA_LIBRARY COMPLETIONS_FOLDER
set -euo pipefail
shell=$1
program=$2
folder=$3

fail() {
  echo "library_completions_test ($shell): $*" >&2
  exit 1
}
command -v "$shell" >/dev/null || fail "$shell is not installed (bash tools/install-deps installs it)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$scratch/work/sub"
touch "$scratch/work/file.txt"
cd "$scratch/work"

help=$("$program" --help)
# "  find [--json] TEXT...  ...": the command and the option in its brackets or after it.
commands_section=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -E '^  [a-z]+ ')
mapfile -t commands < <(awk '{print $1}' <<<"$commands_section" | sort -u)
option_of() { grep -E "^  $1 " <<<"$commands_section" | grep -o -- '--[a-z]*' | sort -u; }
[[ " ${commands[*]} " == *" find "* && $(option_of find) == --json ]] ||
  fail "cannot read the commands from --help: ${commands[*]}"

# zsh's own completion run in a pseudo-terminal, as in completions_test.sh.
cat >"$scratch/complete.zsh" <<'EOF'
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PS1= PS2= RPS1=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)3}"
zpty -w shell 'zstyle ":completion:*" list-grouped false; zstyle ":completion:*" insert-tab false'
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

# The candidates at the end of the command line `$1`, one a line, without a folder's slash.
candidates() {
  case $shell in
    bash)
      local -a words
      read -ra words <<<"$1"
      [[ $1 == *" " ]] && words+=("")
      bash --norc --noprofile -c '
        source "$1"
        shift
        spec=$(complete -p tuxia-library)
        function=${spec#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" tuxia-library "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$folder/tuxia-library" "${words[@]}"
      ;;
    zsh) timeout 60 zsh -f "$scratch/complete.zsh" "$folder" "$1" "$scratch/zcompdump" ;;
    fish) fish --no-config -c 'source $argv[1]; complete -C$argv[2]' "$folder/tuxia-library.fish" "$1" |
      cut -f1 ;;
  esac | sed -e 's|/$||' | grep -v '^$' | sort -u || true
}

offers_exactly() {
  local line=$1
  shift
  local got want
  got=$(candidates "$line")
  want=$(printf '%s\n' "$@" | sort -u)
  [ "$got" = "$want" ] || fail "'$line' offers [$(echo $got)], not [$(echo $want)]"
}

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
