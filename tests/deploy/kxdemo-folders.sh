#!/usr/bin/env bash
# kxdemo's design folder: by default "demo" beside the executable, found when
# it runs (so a tool installed elsewhere than the build finds the design
# installed beside it, and one without it says so); a design folder that is
# not there, or a design without templates asked for its templates, stops
# the tool with status 1 and the folder's name, and nothing is written.
#
#   kxdemo-folders.sh KXDEMO SCRATCH_DIR
set -euo pipefail
kxdemo=$1 scratch=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/bin" "$scratch/bare"
# The tool away from its design: a link of the same file in a folder with
# no "demo" beside it (a copy where the link cannot be made).
ln "$kxdemo" "$scratch/bin/kxdemo" 2>/dev/null || cp "$kxdemo" "$scratch/bin/kxdemo"
# A design without templates.
cp -r "$(dirname "$kxdemo")/demo/." "$scratch/bare" && rm -r "$scratch/bare/templates"

# name | command (in the scratch folder) | status | what stderr says | what must exist afterwards, or "-" for nothing
cases=(
  "DefaultDesign|$kxdemo $scratch/a.fdb|0||$scratch/a.fdb $scratch/templates/letter.docx"
  "DefaultDesignTemplates|$kxdemo --templates $scratch/t1|0||$scratch/t1/letter.docx $scratch/t1/customer.html"
  "NamedDesignMissing|$kxdemo $scratch/b.fdb $scratch/none|1|kxdemo: the design folder $scratch/none does not exist|-"
  "NamedDesignMissingTemplates|$kxdemo --templates $scratch/t2 $scratch/none|1|kxdemo: the design folder $scratch/none does not exist|-"
  "DesignWithoutTemplates|$kxdemo --templates $scratch/t3 $scratch/bare|1|kxdemo: the design folder $scratch/bare has no templates folder|-"
  "ToolAwayFromItsDesign|$scratch/bin/kxdemo $scratch/c.fdb|1|kxdemo: the design folder $scratch/bin/demo does not exist|-"
  "ToolAwayFromItsDesignTemplates|$scratch/bin/kxdemo --templates $scratch/t4|1|kxdemo: the design folder $scratch/bin/demo does not exist|-"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name command want_status want_error want_files <<<"$c"
  before=$(cd "$scratch" && find . | sort)
  read -r -a argv <<<"$command"
  (cd "$scratch" && "${argv[@]}") >"$scratch/$name.out" 2>"$scratch/$name.err" && status=0 || status=$?
  problem=
  [ "$status" = "$want_status" ] || problem="exit status $status, not $want_status"
  if [ -n "$want_error" ]; then
    [ "$(cat "$scratch/$name.err")" = "$want_error" ] || problem+="; stderr: $(cat "$scratch/$name.err")"
  fi
  if [ "$want_files" = - ]; then
    after=$(cd "$scratch" && find . ! -name "$name.out" ! -name "$name.err" | sort)
    [ "$after" = "$before" ] || problem+="; it wrote $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
  else
    for f in $want_files; do [ -s "$f" ] || problem+="; no $f"; done
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem" >&2
    failed=1
  else
    echo "ok $name"
  fi
done
[ "$failed" = 0 ] || fail "kxdemo's design folders"
