/*
 * Holds the completion scripts as templates and fills in the program's name. All of them work
 * alike: they collect the words up to the cursor, run the program's hidden completion command,
 * split the directive line from the candidates, and turn to file names only when there are no
 * candidates and the directive is 1. Bash and zsh share one body behind different headers. The
 * public functions pick a template and pass it to Fill, which keeps no state.
 */
#include <cctype>
#include <string>

#include "cli/completion.h"

namespace orvik::cli {

namespace {

// Shared by bash and zsh (through bashcompinit). Bash splits words at ":" and "=" (they are in
// COMP_WORDBREAKS), so "export:lang" arrives as three words: the function rebuilds the words from
// the line, asks the program, then strips from each candidate the part before the last break
// character, which readline keeps in place.
constexpr const char* kBashBody = R"(__@FUNC@_complete() {
    [[ -n ${ZSH_VERSION-} ]] && emulate -L ksh
    local line=${COMP_LINE:0:$COMP_POINT} word candidate sep i n=0 directive=0
    local -a words=() candidates=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        sep=0
        while [[ $line == [[:blank:]]* ]]; do line=${line:1}; sep=1; done
        if ((i == COMP_CWORD)); then
            word=$line
        else
            word=${COMP_WORDS[i]}
            if [[ $line == "$word"* ]]; then line=${line:${#word}}; else sep=1; fi
        fi
        if ((i > 0 && sep == 0 && n > 0)); then
            words[n-1]="${words[n-1]}$word"
        else
            words[n]=$word
            n=$((n + 1))
        fi
    done
    local cur=${words[n-1]} program=${words[0]}
    [[ $program == "~/"* ]] && program=$HOME/${program:2}
    local output
    output=$("$program" __complete "${words[@]:1}" 2>/dev/null) || return 0
    while IFS= read -r candidate; do
        case $candidate in
            :[0-9]) directive=${candidate:1} ;;
            "") ;;
            *) candidates+=("${candidate%%$'\t'*}") ;;
        esac
    done <<<"$output"
    if ((${#candidates[@]} == 0 && directive == 1)); then
        local flag="" value=$cur
        if [[ $cur == -*=* ]]; then flag="${cur%%=*}="; value=${cur#*=}; fi
        while IFS= read -r candidate; do
            [[ -n $candidate && $candidate == "$value"* ]] && candidates+=("$flag$candidate")
        done < <(compgen -f -- "$value")
        type compopt >/dev/null 2>&1 && compopt -o filenames 2>/dev/null
    fi
    local breaks="" prefix=""
    [[ ${COMP_WORDBREAKS-} == *:* ]] && breaks="$breaks:"
    [[ ${COMP_WORDBREAKS-} == *=* ]] && breaks="$breaks="
    if [[ -n $breaks && $cur == *[$breaks]* ]]; then prefix=${cur%"${cur##*[$breaks]}"}; fi
    COMPREPLY=()
    for candidate in "${candidates[@]}"; do COMPREPLY+=("${candidate#"$prefix"}"); done
    return 0
}
complete -F __@FUNC@_complete @PROG@
)";

// Only shell comments, so it can stand in front of the body without changing what the body does.
// Its markers are filled in too, which makes the commands it shows ready to copy.
constexpr const char* kBashHeader = R"(# bash completion for @PROG@
#
# Load it in the current shell:
#   source <(@PROG@ completion bash)
# Load it in every new shell:
#   @PROG@ completion bash > /etc/bash_completion.d/@PROG@
#
# Each completion asks the program itself ("@PROG@ __complete WORDS..."), so it always matches the
# commands and flags of the installed version.

)";

// Must come before the shared body, whose last line calls "complete": zsh has that command only
// after bashcompinit, which in turn needs compinit. compinit runs only if compdef is missing, so a
// shell that has already set up completion does not do it twice. The body itself switches to ksh
// emulation, because it counts array elements from 0.
constexpr const char* kZshHeader =
    R"(# zsh completion for @PROG@ (the bash completion, through bashcompinit)
#
# Load it in the current shell, or put this line in ~/.zshrc:
#   source <(@PROG@ completion zsh)

if ! (( $+functions[compdef] )); then
    autoload -U +X compinit && compinit
fi
autoload -U +X bashcompinit && bashcompinit

)";

// The "-f" on the last line turns off fish's own file completion, so paths appear only through
// directive 1. The directive must be removed from the output before the count, or an empty answer
// would look like one candidate. For the token "--file=src/a" the path completed is "src/a", and
// "--file=" is put back in front of each result. Candidates are printed with their tab, which fish
// reads as the start of a description.
constexpr const char* kFish = R"(# fish completion for @PROG@
#
# Load it in the current shell:
#   @PROG@ completion fish | source
# Load it in every new shell:
#   @PROG@ completion fish > ~/.config/fish/completions/@PROG@.fish

function __@FUNC@_complete
    set -l words (commandline -opc)
    set -l program $words[1]
    set -e words[1]
    set -l output ($program __complete $words (commandline -ct) 2>/dev/null)
    or return
    set -l directive (string replace ':' '' -- $output[-1])
    set -e output[-1]
    if test (count $output) -eq 0; and test "$directive" = 1
        set -l token (commandline -ct)
        # A value typed as --flag=value: complete the path after "=" and keep the flag in front.
        if string match -qr -- '^--[^=]+=' $token
            set -l flag (string replace -r -- '=.*' '=' $token)
            set -l value (string replace -r -- '^--[^=]+=' '' $token)
            printf '%s\n' $flag(__fish_complete_path $value)
        else
            __fish_complete_path $token
        end
        return
    end
    printf '%s\n' $output
end

complete -c @PROG@ -f -a '(__@FUNC@_complete)'
)";

// Words that begin at or after the cursor are dropped, and the last one is replaced by the part
// being completed. After a blank there is no such word, so an empty one is added to keep the
// program from completing the word before it. CompletionResult refuses an empty tooltip, so a
// candidate without a description uses its own text there.
constexpr const char* kPowerShell = R"(# powershell completion for @PROG@
#
# Load it in the current shell:
#   @PROG@ completion powershell | Out-String | Invoke-Expression
# Add that line to your PowerShell profile to load it in every new shell.

Register-ArgumentCompleter -CommandName '@PROG@' -Native -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = @($commandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $cursorPosition } |
        ForEach-Object { $_.ToString() })
    $program = $words[0]
    $rest = @($words | Select-Object -Skip 1)
    if ($wordToComplete -eq '') { $rest += '' }
    elseif ($rest.Count -gt 0) { $rest[-1] = $wordToComplete }
    $output = @(& $program __complete @rest 2>$null)
    if ($output.Count -eq 0) { return }
    $directive = $output[-1] -replace '^:', ''
    $candidates = @($output | Select-Object -SkipLast 1)
    if ($candidates.Count -eq 0 -and $directive -eq '1') { return }
    foreach ($line in $candidates) {
        $parts = $line -split "`t", 2
        $help = if ($parts.Count -gt 1 -and $parts[1] -ne '') { $parts[1] } else { $parts[0] }
        [System.Management.Automation.CompletionResult]::new(
            $parts[0], $parts[0], 'ParameterValue', $help)
    }
}
)";

// The search goes on after the inserted value, so a value that contains the marker is not replaced
// again and the loop ends. The marker must not be empty, as an empty one is found at every
// position.
void ReplaceAll(std::string& text, const std::string& marker, const std::string& value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.replace(at, marker.size(), value);
    at += value.size();
  }
}

// Takes the template by value and edits that copy. A name like "my-tool" stays as it is for @PROG@
// but becomes "my_tool" for @FUNC@, giving the function "__my_tool_complete".
std::string Fill(std::string text, const std::string& program) {
  std::string func;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char c : program) func += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  ReplaceAll(text, "@PROG@", program);
  ReplaceAll(text, "@FUNC@", func);
  return text;
}

}  // namespace

// How the body deals with break characters: with ":" in COMP_WORDBREAKS and "export:la" typed, the
// prefix is "export:", so the candidate "export:lang" is handed to readline as "lang".
std::string BashScript(const std::string& program) {
  return Fill(std::string(kBashHeader) + kBashBody, program);
}
// The header goes first, since it defines what the body calls when it is loaded.
std::string ZshScript(const std::string& program) {
  return Fill(std::string(kZshHeader) + kBashBody, program);
}
std::string FishScript(const std::string& program) { return Fill(kFish, program); }
std::string PowerShellScript(const std::string& program) { return Fill(kPowerShell, program); }

}  // namespace orvik::cli
