# What the completion tests of tuxia-get and tuxia-library share: a scratch home with a folder
# "sub" and a file "file.txt" to complete, and the candidates that a shell offers at a Tab.
# Sourced with `shell` (bash, zsh or fish), `program` (the command's name, whose completion file
# lies in `folder`) and `test_name` set.

fail() {
  echo "$test_name ($shell): $*" >&2
  exit 1
}
command -v "$shell" >/dev/null || fail "$shell is not installed (bash tools/install-deps installs it)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$scratch/work/sub"
touch "$scratch/work/file.txt"
cd "$scratch/work"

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
        program=$1
        source "$2"
        shift 2
        spec=$(complete -p "$program")
        function=${spec#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$program" "$folder/$program" "${split[@]}"
      ;;
    zsh) timeout 60 zsh -f "$scratch/complete.zsh" "$folder" "$1" "$scratch/zcompdump" ;;
    fish) fish --no-config -c 'source $argv[1]; complete -C$argv[2]' "$folder/$program.fish" "$1" |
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

