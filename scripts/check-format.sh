#!/usr/bin/env bash
# Checks that every tracked C++ file matches .clang-format, using Debian's clang-format (installed by
# scripts/install-deps.sh), so that every machine formats the same way.
#   scripts/check-format.sh         list the files that do not match and fail; change nothing
#   scripts/check-format.sh --fix   format those files in place
# Run from anywhere inside the repository; only files git tracks are looked at, so build folders and
# generated files never count.
set -euo pipefail

fix=false
for argument in "$@"; do
  case "$argument" in
    --fix) fix=true ;;
    *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
  esac
done

for tool in git clang-format; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-format: $tool is missing; run scripts/install-deps.sh" >&2
    exit 2
  fi
done

# Outside a checkout, or in one git refuses (owned by another user), nothing could be checked: that
# is a failure, never a pass.
if ! top=$(git rev-parse --show-toplevel 2>&1); then
  echo "check-format: git cannot find the checkout: $top" >&2
  exit 2
fi
cd "$top"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
if ! git ls-files -z -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hpp' '*.inl' >"$reports/.files" 2>"$reports/.git"; then
  cat "$reports/.git" >&2
  echo "check-format: git could not list the files" >&2
  exit 2
fi
mapfile -d '' -t files <"$reports/.files"
rm -f "$reports/.files" "$reports/.git"
if [[ ${#files[@]} -eq 0 ]]; then
  echo "check-format: git lists no C++ files in $top: nothing was checked" >&2
  exit 2
fi

# clang-format runs on batches of files, on every core (starting it costs more than formatting a file),
# each batch reporting into a file of its own so that the reports never interleave; each file that
# differs is named at the start of its "code should be clang-formatted" lines.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 32 sh -c 'clang-format --dry-run --Werror "$@" 2>"$(mktemp -p "$0")"' "$reports" ||
  status=$?
mapfile -t unformatted < <(cat "$reports"/* |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
if [[ $status -ne 0 && ${#unformatted[@]} -eq 0 ]]; then
  # It failed for another reason (a broken .clang-format, a file it cannot read): show why.
  cat "$reports"/* >&2
  echo "check-format: clang-format failed" >&2
  exit 2
fi

if [[ ${#unformatted[@]} -eq 0 ]]; then
  exit 0
fi

if [[ "$fix" == true ]]; then
  printf '%s\0' "${unformatted[@]}" | xargs -0 -P "$(nproc)" -n 16 clang-format -i
  echo "check-format: formatted ${#unformatted[@]} file(s):"
  printf '  %s\n' "${unformatted[@]}"
  exit 0
fi

echo "check-format: ${#unformatted[@]} of ${#files[@]} file(s) do not match .clang-format" \
  "(scripts/check-format.sh --fix formats them):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
