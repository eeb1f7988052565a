#!/usr/bin/env bash
# One of our plug-ins as built at several git revisions, side by side in one run: each
# revision's bundle is played by that revision's tools/host (bench command: thread CPU time of
# the processing calls only) on the same core, the revisions in turn, forwards in even rounds
# and backwards in odd ones, and the script prints for every rate, block size and preset the
# CPU milliseconds per second of stereo audio of each revision, min and median over the
# rounds, and each median / the first revision's median.
#
#   scripts/bench-revisions.sh [options]
#
# Every revision is checked out once into a detached worktree, build/revisions/<commit>, and
# built there in Release (only the host and the product's bundle); later runs reuse both. The
# name WORKTREE stands for this working tree as it is, built in build/release, so that work
# not yet committed can be measured. A preset is set as that revision's own tree defines it.
#
# Options:
#   --product name      Vapella, Tarnel or Velmor (Vapella)
#   --revs "a b ..."    git revisions or WORKTREE; the first is the one the others are
#                       compared with (main WORKTREE)
#   --presets "1 3"     presets, each measured in its own rounds (1 3 6 9): Vapella's factory
#                       preset numbers, Tarnel's factory preset names with _ for a space,
#                       Velmor's program numbers, or default for the plug-in's defaults
#   --rates "48000"     sample rates (48000 96000)
#   --blocks "64 256"   block sizes (32 64 256)
#   --rounds n          rounds per rate, block size and preset (3)
#   --seconds s         seconds of the signal per run (10)
#   --signal name       the host's test signal (noise: white noise at -12 dBFS peak)
#   --core n            the core every run is pinned to (the last one)
#   --no-build          use the worktrees and builds as they are
#
# Builds with ${JOBS:-3} compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }

source scripts/bench-common.sh

product=Vapella
revs="main WORKTREE"
presets="1 3 6 9"
rates="48000 96000"
blocks="32 64 256"
rounds=3
seconds=10
signal=noise
core=$(( $(nproc) - 1 ))
build=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --product)  product=$2; shift 2 ;;
    --revs)     revs=$2; shift 2 ;;
    --presets)  presets=$2; shift 2 ;;
    --rates)    rates=$2; shift 2 ;;
    --blocks)   blocks=$2; shift 2 ;;
    --rounds)   rounds=$2; shift 2 ;;
    --seconds)  seconds=$2; shift 2 ;;
    --signal)   signal=$2; shift 2 ;;
    --core)     core=$2; shift 2 ;;
    --no-build) build=no; shift ;;
    *) usage ;;
  esac
done
case "$product" in
  Vapella|Tarnel|Velmor) ;;
  *) usage ;;
esac

# The host options that put the product into preset $1 as the tree at $2 defines it.
preset_options() {
  case "$1/$product" in
    default/*)  echo "" ;;
    */Vapella)  vapella_preset "$1" "$2" ;;
    */Tarnel)   tarnel_preset "${1//_/ }" "$2" ;;
    */Velmor)   echo "--program $1" ;;
  esac
}

# Each revision's label, source tree and build folder, in the order given.
labels=()
trees=()
builds=()
for rev in $revs; do
  if [ "$rev" = WORKTREE ]; then
    labels+=(WORKTREE)
    trees+=(.)
    builds+=(build/release)
    continue
  fi
  commit=$(git rev-parse --verify --quiet "$rev^{commit}") \
    || { echo "$bench_script: no revision $rev" >&2; exit 1; }
  short=$(git rev-parse --short=7 "$commit")
  tree=build/revisions/$short
  if [ ! -e "$tree/.git" ]; then
    [ $build = yes ] || { echo "$bench_script: no worktree $tree (run without --no-build)" >&2; exit 1; }
    mkdir -p build/revisions
    git worktree add --detach "$tree" "$commit" >/dev/null
  fi
  [ "$(git -C "$tree" rev-parse HEAD)" = "$commit" ] \
    || { echo "$bench_script: $tree is not at $rev ($short); remove it with git worktree remove" >&2; exit 1; }
  labels+=("$([ "$rev" = "$short" ] && echo "$short" || echo "$rev@$short")")
  trees+=("$tree")
  builds+=("$tree/build/release")
done
count=${#labels[@]}
[ "$count" -ge 1 ] || usage

if [ $build = yes ]; then
  bash scripts/setup.sh
  for ((r = 0; r < count; ++r)); do
    [ -f "${builds[r]}/CMakeCache.txt" ] \
      || cmake -S "${trees[r]}" -B "${builds[r]}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOUSE_TESTS=ON
    cmake --build "${builds[r]}" --parallel "${JOBS:-3}" --target host "${product}_VST3"
  done
fi

hosts=()
bundles=()
for ((r = 0; r < count; ++r)); do
  hosts+=("${builds[r]}/tools/host/host")
  bundles+=("$(product_bundle "$product" "${builds[r]}")")
  [ -x "${hosts[r]}" ] && [ -d "${bundles[r]}" ] \
    || { echo "$bench_script: no host or bundle in ${builds[r]} (run without --no-build)" >&2; exit 1; }
done

echo "$product at ${labels[*]}: $seconds s of $signal per run, $rounds rounds, every run on core $core,"
echo "the revisions forwards in even rounds and backwards in odd ones; CPU ms per second of audio"
for ((r = 0; r < count; ++r)); do
  echo "  r$((r + 1)) = ${labels[r]}"
done
printf '%-6s %5s %-7s' rate block preset
for ((r = 0; r < count; ++r)); do
  printf ' %9s %9s' "r$((r + 1)) min" "r$((r + 1)) med"
  ((r == 0)) || printf ' %7s' "r$((r + 1))/r1"
done
printf '\n'

for rate in $rates; do
  for block in $blocks; do
    for preset in $presets; do
      options=()
      for ((r = 0; r < count; ++r)); do
        options+=("$(preset_options "$preset" "${trees[r]}")")
      done
      runs=()
      for ((round = 0; round < rounds; ++round)); do
        # Who goes first alternates, so that a drift in the machine's load hits all alike.
        for ((turn = 0; turn < count; ++turn)); do
          r=$((round % 2 == 0 ? turn : count - 1 - turn))
          read -r -a preset_args <<<"${options[r]}"
          runs[r]+="$(cpu_ms_per_second "${hosts[r]}" "$core" "${bundles[r]}" --rate "$rate" --block "$block" \
                        --seconds "$seconds" --signal "$signal" "${preset_args[@]}") "
        done
      done
      printf '%-6s %5s %-7s' "$rate" "$block" "$preset"
      for ((r = 0; r < count; ++r)); do
        read -r low median < <(tr ' ' '\n' <<<"${runs[r]}" | sed '/^$/d' | statistics)
        printf ' %9s %9s' "$low" "$median"
        if ((r == 0)); then
          first=$median
        else
          printf ' %7.2f' "$(awk -v a="$median" -v b="$first" 'BEGIN { print a / b }')"
        fi
      done
      printf '\n'
    done
  done
done
