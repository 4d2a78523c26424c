#!/usr/bin/env bash
# txt2csv-cli.exe under Wine: the wide command line, separators typed as
# Unicode for GBK and UTF-8 files, folders whose names GBK cannot spell, the
# exit statuses, and a conversion ended part-way.
# Usage: cli_test.sh TXT2CSV-CLI.EXE END_PART_WAY.EXE
set -u
cli="$1"
end_part_way="$2"
wine_run="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1"
    echo "  expected: $(printf '%s' "$2" | od -An -c | head -3)"
    echo "  actual:   $(printf '%s' "$3" | od -An -c | head -3)"
  fi
}

run_cli() {  # directory, arguments...; sets status
  local dir="$1"
  shift
  (cd "$dir" && "$wine_run" "$cli" "$@" >"$work/out" 2>"$work/err" </dev/null)
  status=$?
}

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# The full-width comma typed on the command line matches GBK's A3 AC.
dir="$work/plain"
mkdir -p "$dir"
gbk $'甲，乙，丙\r\n' >"$dir/1.txt"
run_cli "$dir" -s '，' 1.txt 1.csv
check "full-width comma: status" 0 "$status"
check "full-width comma: table" "$(gbk $'甲,乙,丙\r\n' | od -An -tx1)" "$(od -An -tx1 <"$dir/1.csv")"

# A folder named in Korean, outside GBK, still works.
dir="$work/표 폴더"
mkdir -p "$dir"
printf 'a|b\r\n' >"$dir/1.txt"
run_cli "$dir" -s '|' "$dir/1.txt" "$dir/1.csv"
check "Korean folder: status" 0 "$status"
check "Korean folder: table" $'a,b\r' "$(cat "$dir/1.csv")"

# A separator GBK cannot represent matches nothing.
run_cli "$dir" -s '☃' 1.txt -
check "separator outside GBK: status" 0 "$status"
check "separator outside GBK: table" $'a|b\r' "$(cat "$work/out")"

# In a UTF-8 file the same separator is matched as UTF-8, and the table
# starts with the byte-order mark.
printf 'a\xe2\x98\x83b\xef\xbc\x8c\xe4\xb8\xad\r\n' >"$dir/1.txt"
run_cli "$dir" -s '☃' 1.txt -
check "UTF-8 input: status" 0 "$status"
check "UTF-8 input: table" "$(printf '\xef\xbb\xbfa,b\xef\xbc\x8c\xe4\xb8\xad\r\n' | od -An -tx1)" \
  "$(od -An -tx1 <"$work/out")"

# From a pipe, told late: the start is kept in a temporary file meanwhile.
(head -c 3000000 /dev/zero | tr '\0' 'a'; printf '\r\n\xe4\xb8\xad,x') >"$work/long.txt"
cat "$work/long.txt" | (cd "$dir" && "$wine_run" "$cli" >"$work/out" 2>"$work/err")
status=$?
check "UTF-8 from a pipe: status" 0 "$status"
check "UTF-8 from a pipe: start" "ef bb bf 61" "$(head -c 4 "$work/out" | od -An -tx1 | xargs)"
check "UTF-8 from a pipe: end" "0d 0a e4 b8 ad 2c 78 0d 0a" "$(tail -c 9 "$work/out" | od -An -tx1 | xargs)"

# Failures: exit status 1, the old table kept.
printf 'old\r\n' >"$dir/1.csv"
run_cli "$dir" missing.txt 1.csv
check "missing input: status" 1 "$status"
check "missing input: message" "txt2csv-cli: cannot find 'missing.txt': no such file" "$(tr -d '\r' <"$work/err")"
mkdir "$dir/sub.txt"
run_cli "$dir" sub.txt 1.csv
check "directory as input: status" 1 "$status"
run_cli "$dir" 1.txt none/1.csv
check "output folder missing: status" 1 "$status"
check "old table kept" $'old\r' "$(cat "$dir/1.csv")"
run_cli "$dir" --frobnicate
check "usage error: status" 2 "$status"

# TXT2CSV_KERNEL is read under Windows too: a kernel every x86-64 processor
# has runs without a word, a name of none gets a line and the widest, and
# the table is the same.
dir="$work/kernels"
mkdir -p "$dir"
printf 'a|b,c\r\n' >"$dir/1.txt"
for name in scalar nonesuch; do
  said=""
  [ "$name" = nonesuch ] && said="txt2csv-cli: TXT2CSV_KERNEL=nonesuch is no kernel"
  TXT2CSV_KERNEL=$name run_cli "$dir" -s '|' 1.txt -
  check "TXT2CSV_KERNEL=$name: status" 0 "$status"
  check "TXT2CSV_KERNEL=$name: table" $'a,"b,c"\r' "$(cat "$work/out")"
  check "TXT2CSV_KERNEL=$name: said" "$said" "$(head -c ${#said} "$work/err")"
  [ -z "$said" ] && check "TXT2CSV_KERNEL=$name: nothing said" "" "$(cat "$work/err")"
done

# Workbooks: every field a text cell, read back by openpyxl and LibreOffice.
checker="$(cd "$(dirname "$0")/.." && pwd)/workbook_check.py"
dir="$work/표 폴더"
gbk $'110101199003070011|0012|1-2|=1+2|+86|-5||张三|say "hi"|x,y\r\n\r\n全角，逗号|\r\n' >"$dir/gbk.txt"
printf '\xef\xbb\xbf%s' $'0012|中文\r\n' >"$dir/utf8.txt"
printf '\xff\xfe0\x000\x001\x002\x00|\x00-\x005\x00\r\x00\n\x00' >"$dir/utf16.txt"
printf '%s' '{"sheets": [[["110101199003070011", "0012", "1-2", "=1+2", "+86", "-5", "", "张三", "say \"hi\"", "x,y"], [""], ["全角，逗号"]]]}' >"$work/gbk.json"
printf '%s' '{"sheets": [[["0012", "中文"]]]}' >"$work/utf8.json"
printf '%s' '{"sheets": [[["0012", "-5"]]]}' >"$work/utf16.json"
pairs=()
for name in gbk utf8 utf16; do
  run_cli "$dir" -s '|' "$name.txt" "$dir/$name.xlsx"
  check "workbook from $name: status" 0 "$status"
  pairs+=("$work/$name.json" "$dir/$name.xlsx")
done
for reader in openpyxl libreoffice; do
  result="$(/usr/bin/python3 "$checker" "$reader" "${pairs[@]}" 2>&1)"
  check "workbooks read back by $reader" "" "$result"
done
run_cli "$dir" -s '|' --format xlsx gbk.txt -
check "workbook to standard output" "PK" "$(head -c 2 "$work/out")"

# A field longer than a cell holds: nothing written, the old workbook kept.
printf 'old' >"$dir/gbk.xlsx"
(printf 'a\r\nb|'; head -c 32768 /dev/zero | tr '\0' '9') >"$dir/long.txt"
run_cli "$dir" -s '|' long.txt gbk.xlsx
check "field too long: status" 1 "$status"
check "field too long: message" \
  "txt2csv-cli: cannot write 'gbk.xlsx': line 2 has a field of more than 32,767 characters, what a cell holds; it was not changed" \
  "$(tr -d '\r' <"$work/err")"
check "field too long: old workbook kept" "old" "$(cat "$dir/gbk.xlsx")"
check "nothing left beside it" "" "$(cd "$dir" && ls -A | grep -v -e '\.txt$' -e '\.xlsx$' -e '^1\.csv$' -e '^sub\.txt$')"
check "no workbook left in the temporary folder" "" \
  "$(find "${WINEPREFIX:-$(dirname "$wine_run")/../build/wine}/drive_c" -name 'txt2csv-*.xlsx' 2>/dev/null)"
# Ended part-way by TerminateProcess from another program, as the task
# manager does, at several sizes of the table written so far: the table was
# marked for deletion while it was written, so nothing is left of it, and an
# old table stays as it was. Wine removes a marked file when the process that
# holds it is terminated, as Windows does (and when the process is killed
# outright, kill -9 from Linux); it also clears the mark, which commit needs.
windows_path() { local unix="$1"; printf 'Z:%s' "${unix//\//\\}"; }
dir="$work/big"
mkdir -p "$dir"
yes $'\xd6\xd0|a,b|"q"|ccccccccccccccccccccccccccccc\r' | head -c 300000000 >"$dir/1.txt"
ended=0
for old in none kept; do
  for size in 1048576 16777216 67108864 134217728; do
    name="ended at $size bytes, old table $old"
    if [ "$old" = kept ]; then printf 'old\r\n' >"$dir/1.csv"; else rm -f "$dir/1.csv"; fi
    (cd "$dir" && "$wine_run" "$end_part_way" "$(windows_path "$dir")" "$size" start \
      "$(windows_path "$cli")" -s '|' 1.txt 1.csv >"$work/out" 2>"$work/err" </dev/null)
    status=$?
    check "$name: ended part-way ($(tr -d '\r' <"$work/out"))" 0 "$status"
    ended=$((ended + 1))
    # The system may remove the file a moment after the process is gone.
    for _ in $(seq 50); do ls -A "$dir" | grep -q '\.tmp$' || break; sleep 0.1; done
    expected="1.txt"
    [ "$old" = kept ] && expected=$'1.csv\n1.txt'
    check "$name: what is left" "$expected" "$(ls -A "$dir")"
    [ "$old" = kept ] && check "$name: old table" $'old\r' "$(cat "$dir/1.csv")"
  done
done
echo "txt2csv-cli.exe ended part-way $ended times"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
