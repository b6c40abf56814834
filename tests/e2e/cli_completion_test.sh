# Completion scripts in real shells: the bash script is sourced into bash (and the zsh script into
# zsh through bashcompinit), the completion variables are set the way each shell sets them (bash
# splits "export:lang" into three words at ":" and "=" into its own word), the completion function
# is called, and COMPREPLY is compared.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

ln -s "$ORVIK" "$FAKE_BIN/orvik"
WORK="$E2E_ROOT/work"
mkdir -p "$WORK/backups"
: >"$WORK/backup-2024.sql.gz"
: >"$WORK/data.csv"
cd "$WORK" || exit 1

# bash_complete LINE WORD...: the words are COMP_WORDS as bash splits LINE; the cursor is at the
# end of LINE. Prints COMPREPLY sorted, space-separated.
bash_complete() {
  local line=$1
  shift
  bash --norc --noprofile -c '
    source <(orvik completion bash) || exit 9
    COMP_LINE=$1; COMP_POINT=${#1}; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    __orvik_complete
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"
  ' bash "$line" "$@"
}

# zsh_complete LINE WORD...: the same through zsh's bashcompinit (zsh keeps "export:lang" whole;
# COMP_CWORD is 0-based there too). Outside real completion zsh's compgen does not filter by the
# word, so this also checks that the script does.
zsh_complete() {
  local line=$1
  shift
  zsh -f -c '
    compdef() { :; }  # compinit costs seconds here; bashcompinit only needs compdef to exist
    source <(orvik completion zsh) || exit 9
    COMP_LINE=$1; COMP_POINT=${#1}; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    __orvik_complete
    print -l -- "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"
  ' zsh "$line" "$@"
}

case_ "bash: top-level commands"
got=$(bash_complete "orvik " orvik "")
for want in app backup completion export:lang help import:lang set:hostname ssh-key version; do
  if [[ " $got " == *" $want "* ]]; then _pass; else _fail "no $want in [$got]"; fi
done
if [[ $got == *__complete* ]]; then _fail "hidden command offered: $got"; else _pass; fi

case_ "bash: command prefix"
expect_eq "$(bash_complete "orvik ver" orvik ver)" "verify version"

case_ "bash: flag of a command whose name bash split at the colon"
expect_eq "$(bash_complete "orvik export:lang --f" orvik export : lang --f)" "--file"

case_ "bash: command name with a colon, cursor after the colon"
expect_eq "$(bash_complete "orvik export:" orvik export :)" "lang"
expect_eq "$(bash_complete "orvik import:l" orvik import : l)" "lang"
expect_eq "$(bash_complete "orvik set:" orvik set :)" "hostname"

case_ "bash: subcommands, alias resolution and fixed argument words"
expect_eq "$(bash_complete "orvik app u" orvik app u)" "uninstall update upgrade"
expect_eq "$(bash_complete "orvik app " orvik app "")" "install uninstall update"
expect_eq "$(bash_complete "orvik app upgrade --" orvik app upgrade --)" "--help"
expect_eq "$(bash_complete "orvik app install x --" orvik app install x --)" "--force --help"
expect_eq "$(bash_complete "orvik devmode " orvik devmode "")" "off on"
expect_eq "$(bash_complete "orvik completion " orvik completion "")" "bash fish powershell zsh"
expect_eq "$(bash_complete "orvik help ap" orvik help ap)" "app"
expect_eq "$(bash_complete "orvik help app in" orvik help app in)" "install"

case_ "bash: flags listed after positionals and before them"
expect_eq "$(bash_complete "orvik new --a" orvik new --a)" "--admin-password --apps --auto-check-version"
expect_eq "$(bash_complete "orvik new demo --loc" orvik new demo --loc)" "--local"

case_ "bash: file names for path arguments and path flags only"
expect_eq "$(bash_complete "orvik restore back" orvik restore back)" "backup-2024.sql.gz backups"
expect_eq "$(bash_complete "orvik export:lang vi -f da" orvik export : lang vi -f da)" "data.csv"
expect_eq "$(bash_complete "orvik import:lang vi --file=da" orvik import : lang vi --file = da)" "data.csv"
expect_eq "$(bash_complete "orvik new demo --ssh-key back" orvik new demo --ssh-key back)" "backup-2024.sql.gz backups"
expect_eq "$(bash_complete "orvik new demo --name " orvik new demo --name "")" ""
expect_eq "$(bash_complete "orvik dashboard " orvik dashboard "")" ""
expect_eq "$(bash_complete "orvik version " orvik version "")" ""

if command -v zsh >/dev/null 2>&1; then
  case_ "zsh: commands, colon names, flags and files through bashcompinit"
  expect_eq "$(zsh_complete "orvik ver" orvik ver)" "verify version"
  expect_eq "$(zsh_complete "orvik export:l" orvik export:l)" "export:lang"
  expect_eq "$(zsh_complete "orvik export:lang --f" orvik export:lang --f)" "--file"
  expect_eq "$(zsh_complete "orvik app u" orvik app u)" "uninstall update upgrade"
  expect_eq "$(zsh_complete "orvik restore back" orvik restore back)" "backup-2024.sql.gz backups"
  expect_eq "$(zsh_complete "orvik dashboard " orvik dashboard "")" ""
else
  echo "SKIP: zsh is not installed; the zsh completion was not exercised"
fi

# fish_complete LINE: what fish offers for LINE (its own "complete -C"), names only, sorted.
fish_complete() {
  # shellcheck disable=SC2016 # fish variables, expanded by fish
  fish -N -c 'orvik completion fish | source || exit 9; complete -C"$argv[1]"' "$1" |
    cut -f1 | sort | tr "\n" " " | sed "s/ $//"
}

if command -v fish >/dev/null 2>&1; then
  case_ "fish: commands, colon names, flags, --flag=value and files"
  expect_eq "$(fish_complete "orvik ver")" "verify version"
  expect_eq "$(fish_complete "orvik export:l")" "export:lang"
  expect_eq "$(fish_complete "orvik export:lang --f")" "--file"
  expect_eq "$(fish_complete "orvik app u")" "uninstall update upgrade"
  expect_eq "$(fish_complete "orvik restore back")" "backup-2024.sql.gz backups/"
  expect_eq "$(fish_complete "orvik import:lang vi --file=da")" "--file=data.csv"
  expect_eq "$(fish_complete "orvik import:lang vi -f da")" "data.csv"
  expect_eq "$(fish_complete "orvik dashboard ")" ""
else
  echo "SKIP: fish is not installed; the fish completion was not exercised"
fi

case_ "the powershell script calls back the program"
run_orvik completion powershell
expect_status 0
expect_out_has "Register-ArgumentCompleter -CommandName 'orvik'"

e2e_done
