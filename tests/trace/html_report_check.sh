#!/usr/bin/env bash
# html_report_check.sh POSTCARD_DUMP FIELD_TRACE_WRITER SCRATCH_DIR
# Writes the page of the field test trace, loads it from the file in headless
# Chromium, takes a screenshot, and checks that the page drew as many marks
# of each sort as the trace holds (counted through --json, and as the trace
# was built) and logged no error. Exits 77 (skipped) without Chromium, except
# under CI, where a check that cannot run fails.
set -uo pipefail
dump="$1" writer="$2" dir="$3"
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
  echo "skipped: chromium is not installed (scripts/install-deps.sh installs it)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
mkdir -p "$dir"
trace="$dir/field.trace" page="$dir/field.html"
"$writer" "$trace" || exit 1
"$dump" --html "$page" "$trace" || { echo "postcard_dump --html exits $?"; exit 1; }
json="$("$dump" --json "$trace")" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Self-contained: nothing is fetched.
if grep -qiE '<(script|img|link|iframe)[^>]* (src|href)=' "$page"; then fail "the page loads something from outside"; fi

flags=(--headless --disable-gpu --no-sandbox --no-first-run --user-data-dir="$dir/profile"
       --virtual-time-budget=5000 --enable-logging=stderr --v=0)
dom="$(timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$page" 2>"$dir/dom.err")" || fail "chromium --dump-dom exits $?"
timeout 120 "$browser" "${flags[@]}" --window-size=1100,1300 --screenshot="$dir/field.png" "file://$page" \
  2>"$dir/shot.err" || fail "chromium --screenshot exits $?"
[ -s "$dir/field.png" ] || fail "no screenshot"
body="$(grep -o '<body[^>]*>' <<<"$dom")"
echo "page: $body"
attr() { sed -nE "s/.* data-$1=\"([0-9a-z]*)\".*/\\1/p" <<<"$body"; }
count() { grep -cE "$1" <<<"$json"; }
[ "$(attr drawn)" = yes ] || fail "the page's script did not finish drawing"
[ -z "$(attr errors)" ] || fail "the page raised $(attr errors) errors"
if grep -hE 'CONSOLE|Uncaught' "$dir/dom.err" "$dir/shot.err"; then fail "the page logged to its console"; fi

# sort, count through --json, count as field_trace.h builds the trace
while read -r sort pattern built; do
  want="$(count "$pattern")"
  [ "$want" = "$built" ] || fail "--json shows $want marks of $sort, the trace holds $built"
  [ "$(attr "$sort")" = "$want" ] || fail "the page drew $(attr "$sort") marks of $sort, the trace holds $want"
done <<'TABLE'
requests "type":"exchange" 7
answers "type":"exchange".*"answered":true 6
timeouts "type":"exchange".*"answered":false 1
late "type":"late_answer" 1
callbacks "type":"(event|error)" 1
fixes "fix":\{[^}]*"position_valid":true 3
injections "injection":\{[^}]*"position_valid":true 1
TABLE
[ "$failures" -eq 0 ] && echo "html report: every mark drawn, no error, screenshot in $dir/field.png"
[ "$failures" -eq 0 ]
