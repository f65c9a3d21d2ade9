#!/usr/bin/env bash
# Runs one experiment whole and again as 4 shards under GNU parallel, merges
# the shards, and checks that the merged CSV and summary are byte for byte
# those of the single run, and that a merge with a shard left out (the last
# one too) or a shard of other settings is refused.
# Usage: experiment_shards_test.sh EXPERIMENT_COMMAND...
# (e.g. plenvar experiment, or plenvar-experiment experiment)
set -uo pipefail
command -v parallel >/dev/null || { echo "SKIP: GNU parallel is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
options=(--tasks 8 --sets 60 --utilisation-from 0.7 --utilisation-to 1.0 --utilisation-step 0.1
         --hyperperiod 1000 --seed 2024 --jobs 1)
failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

"$@" "${options[@]}" --output single.csv >single.summary || fail "the single run ended with status $?"
parallel --halt now,fail=1 "$* ${options[*]} --shard {}/4 --output shard{}.csv >/dev/null" ::: 0 1 2 3 ||
  fail "a shard ended with an error"
"$@" --merge shard3.csv shard1.csv shard0.csv shard2.csv --output merged.csv >merged.summary ||
  fail "the merge ended with status $?"
cmp -s single.csv merged.csv || fail "the merged CSV differs from the single run"
# The summaries after the line that names the file written.
cmp -s <(tail -n +2 single.summary) <(tail -n +2 merged.summary) || fail "the merge's summary differs from the single run's"
[ "$(wc -l <single.csv)" -eq 242 ] || fail "single.csv has $(wc -l <single.csv) lines, expected 242"

"$@" --merge shard0.csv shard1.csv shard3.csv --output partial.csv >/dev/null 2>partial.err &&
  fail "a merge without shard 2 was accepted"
grep -q "60 sets are missing: 2, 6, 10, 14, 18, ...; expected every set from 0 to 239" partial.err ||
  fail "the missing shard was reported as: $(cat partial.err)"
"$@" --merge shard0.csv shard1.csv shard2.csv --output partial.csv >/dev/null 2>partial.err &&
  fail "a merge without the last shard was accepted"
grep -q "60 sets are missing: 3, 7, 11, 15, 19, ...; expected every set from 0 to 239" partial.err ||
  fail "the missing last shard was reported as: $(cat partial.err)"
other=("${options[@]}")
other[1]=5  # --tasks
"$@" "${other[@]}" --shard 3/4 --output other.csv >/dev/null || fail "the shard of 5 tasks failed"
"$@" --merge shard0.csv shard1.csv shard2.csv other.csv --output mixed.csv >/dev/null 2>mixed.err &&
  fail "a merge of shards of 8 and 5 tasks was accepted"
grep -q "shard0.csv has --tasks 8 but other.csv has --tasks 5; expected the shards of one run" mixed.err ||
  fail "the shard of other settings was reported as: $(cat mixed.err)"
[ "$failures" -eq 0 ] && echo "4 shards under GNU parallel merge to the single run"
exit $((failures > 0))
