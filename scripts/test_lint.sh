#!/usr/bin/env bash
# The habits the code already follows, kept by linters on every file that git
# tracks (files a build generates are not the project's own):
#   - the C++ (.cpp, .h and their CMake templates .cpp.in, .h.in) is formatted as
#     clang-format 14 with the repository's .clang-format would format it;
#   - every shell script (by its .sh name or its shebang) passes shellcheck at
#     warning level and has no unquoted expansion (SC2086, which shellcheck rates
#     below warning); a justified exception is a `# shellcheck disable=` with its
#     reason beside it;
#   - every Python file (by its .py name or its shebang) passes pyflakes.
# Every linter runs, then the suite fails if any of them found something.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v git >/dev/null || missing+=(git)
command -v clang-format-14 >/dev/null || missing+=(clang-format-14)
command -v shellcheck >/dev/null || missing+=(shellcheck)
# Debian's pyflakes3 runs under the system's Python, whatever python3 is first on
# PATH (a pyenv, say); without it, a pyflakes module of that python3 serves.
if command -v pyflakes3 >/dev/null; then
  pyflakes=(pyflakes3)
elif python3 -c 'import pyflakes' 2>/dev/null; then
  pyflakes=(python3 -m pyflakes)
else
  missing+=("pyflakes (Debian: pyflakes3)")
fi
if ((${#missing[@]} > 0)); then
  echo "test_lint: not installed: ${missing[*]} (scripts/install_packages.sh installs them)" >&2
  exit 1
fi
if ! tracked_list="$(git ls-files -z 2>/dev/null | tr '\0' '\n')"; then
  echo "test_lint: $(pwd) is not a git checkout, so there is no list of the project's files" >&2
  exit 1
fi
mapfile -t tracked <<<"$tracked_list"

cxx=() cxx_templates=() shell=() python=()
for file in "${tracked[@]}"; do
  # A tracked file deleted in the working tree is not there to check.
  [[ -f "$file" ]] || continue
  case "$file" in
    *.cpp | *.h) cxx+=("$file") ;;
    *.cpp.in | *.h.in) cxx_templates+=("$file") ;;
    *.sh) shell+=("$file") ;;
    *.py) python+=("$file") ;;
    *)
      shebang=""
      IFS= read -r shebang <"$file" || true
      if [[ "$shebang" =~ ^#!.*[/[:space:]](sh|bash|dash|ksh)([[:space:]]|$) ]]; then
        shell+=("$file")
      elif [[ "$shebang" =~ ^#!.*[/[:space:]]python3?([[:space:]]|$) ]]; then
        python+=("$file")
      fi
      ;;
  esac
done

# A linter given no files passes whatever the files say: that is a fault of the
# search, not a clean tree.
none=()
((${#cxx[@]} > 0)) || none+=(C++)
((${#shell[@]} > 0)) || none+=(shell)
((${#python[@]} > 0)) || none+=(Python)
if ((${#none[@]} > 0)); then
  echo "test_lint: found no files to check of kind: ${none[*]}" >&2
  exit 1
fi

failed=()

echo "--- clang-format: ${#cxx[@]} C++ files and ${#cxx_templates[@]} templates"
clang-format-14 --dry-run -Werror "${cxx[@]}" || failed+=(clang-format)
# A template's @NAME@ placeholders are not C++: clang-format would split them, and
# configure_file needs them whole. Each is read as the identifier _NAME_ of the
# same length, so that the findings keep their lines and columns.
for template in "${cxx_templates[@]}"; do
  sed 's/@\([A-Za-z0-9_]*\)@/_\1_/g' "$template" |
    clang-format-14 --dry-run -Werror --assume-filename="$template" ||
    failed+=("clang-format $template")
done

echo "--- shellcheck: ${#shell[@]} shell scripts"
# -x follows the files that a script sources where their path is known (literally
# or from a `# shellcheck source=` directive, relative to the repository's root).
shellcheck -S warning -x --format=gcc "${shell[@]}" || failed+=(shellcheck)
# An unquoted $path splits at blanks and expands stars: in a root script that
# removes or moves files, the wrong files. shellcheck rates it info, which
# -S warning leaves out, so this one check runs at info level too.
shellcheck -S info --include=SC2086 -x --format=gcc "${shell[@]}" ||
  failed+=("shellcheck SC2086")

echo "--- pyflakes: ${#python[@]} Python files"
"${pyflakes[@]}" "${python[@]}" || failed+=(pyflakes)

if ((${#failed[@]} > 0)); then
  echo "test_lint: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test_lint: clang-format, shellcheck and pyflakes found nothing"
