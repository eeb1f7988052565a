#!/usr/bin/env bash
# One of our plug-ins against a peer LV2 plug-in a user would otherwise pick, side by side in
# one run: tools/host plays each (bench command: thread CPU time of the processing calls only)
# on the same core, peer and ours alternately in paired rounds, and prints the CPU milliseconds
# per second of audio, min and median over the rounds, and ours / peer.
#
#   scripts/bench-peer.sh <pair> [options]
#
# Pairs (the peer at its defaults):
#   tarnel          Tarnel at its defaults                 against Calf Vintage Delay
#   tarnel-heavy    Tarnel's factory preset "Shimmer Echo" against Calf Vintage Delay
#   vapella-1       Vapella's factory preset 1             against Dragonfly Hall Reverb
#   vapella-9       Vapella's factory preset 9             against Dragonfly Hall Reverb
# Neither plug-in offers its factory presets as host programs: a Tarnel preset is restored
# from its document in resources/tarnel/presets, a Vapella preset is sent as the normalised
# values of its row in vapella/FactoryPresets.cpp, parameter by parameter in host order (as
# the plug-in's preset box applies it).
#
# Options:
#   --blocks "64 256"   block sizes, each measured in its own rounds
#   --rounds n          paired rounds per block size (11)
#   --seconds s         seconds of the signal per run (20)
#   --signal name       the host's test signal (noise: white noise at -12 dBFS peak)
#   --core n            the core every run is pinned to (the last one)
#   --state file        our state instead of the pair's (a file the host wrote with --state-out)
#   --build dir         the Release build to use (build/release)
#   --no-build          use the build as it is
#
# Installs the peers (scripts/setup.sh --bench) and builds the host and our bundle in Release
# first, with ${JOBS:-3} compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }

[ $# -ge 1 ] || usage
pair=$1
shift

source scripts/bench-common.sh

calf_delay=http://calf.sourceforge.net/plugins/VintageDelay
dragonfly_hall=https://github.com/michaelwillis/dragonfly-reverb
case "$pair" in
  tarnel)       product=Tarnel;  peer=$calf_delay;     what="defaults";     preset="" ;;
  # The heaviest factory preset: playing each once at blocks of 64, "Shimmer Echo" and
  # "Smeared" cost the most, alike within the noise (both run the octave shifter and the
  # diffuser in the loop).
  tarnel-heavy) product=Tarnel;  peer=$calf_delay;     what="\"Shimmer Echo\""; preset=$(tarnel_preset "Shimmer Echo") ;;
  vapella-1)    product=Vapella; peer=$dragonfly_hall; what="preset 1";     preset=$(vapella_preset 1) ;;
  vapella-9)    product=Vapella; peer=$dragonfly_hall; what="preset 9";     preset=$(vapella_preset 9) ;;
  *) usage ;;
esac

blocks="64 256"
rounds=11
seconds=20
signal=noise
core=$(( $(nproc) - 1 ))
state=
build_dir=build/release
build=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --blocks)   blocks=$2; shift 2 ;;
    --rounds)   rounds=$2; shift 2 ;;
    --seconds)  seconds=$2; shift 2 ;;
    --signal)   signal=$2; shift 2 ;;
    --core)     core=$2; shift 2 ;;
    --state)    state=$(realpath "$2"); what="state $2"; preset=""; shift 2 ;;
    --build)    build_dir=$2; shift 2 ;;
    --no-build) build=no; shift ;;
    *) usage ;;
  esac
done

if [ $build = yes ]; then
  bash scripts/setup.sh --bench
  [ -f "$build_dir/CMakeCache.txt" ] \
    || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOUSE_TESTS=ON
  cmake --build "$build_dir" --parallel "${JOBS:-3}" --target host "${product}_VST3"
fi

host="$build_dir/tools/host/host"
bundle=$(product_bundle "$product" "$build_dir")
read -r -a ours_options <<<"$preset"
[ -z "$state" ] || ours_options+=(--state-in "$state")

# Prints one run's CPU ms per second of audio.
measure() {
  local plugin=$1 block=$2
  shift 2
  cpu_ms_per_second "$host" "$core" "$plugin" --rate 48000 --block "$block" --seconds "$seconds" --signal "$signal" "$@"
}

echo "$product ($what) against $peer at its defaults: 48000 Hz, $seconds s of $signal per run,"
echo "$rounds paired rounds per block size, every run on core $core; CPU ms per second of audio"
printf '%-6s %10s %12s %10s %12s %14s %11s\n' block "peer min" "peer median" "ours min" "ours median" "ratio median" "ratio min"
for block in $blocks; do
  peer_runs=()
  our_runs=()
  for ((round = 0; round < rounds; ++round)); do
    # Who goes first alternates, so that a drift in the machine's load hits both alike.
    if ((round % 2 == 0)); then
      peer_runs+=("$(measure "$peer" "$block")")
      our_runs+=("$(measure "$bundle" "$block" "${ours_options[@]}")")
    else
      our_runs+=("$(measure "$bundle" "$block" "${ours_options[@]}")")
      peer_runs+=("$(measure "$peer" "$block")")
    fi
  done
  read -r peer_min peer_median < <(printf '%s\n' "${peer_runs[@]}" | statistics)
  read -r our_min our_median < <(printf '%s\n' "${our_runs[@]}" | statistics)
  printf '%-6s %10s %12s %10s %12s %14.2f %11.2f\n' "$block" "$peer_min" "$peer_median" "$our_min" "$our_median" \
    "$(awk -v a="$our_median" -v b="$peer_median" 'BEGIN { print a / b }')" \
    "$(awk -v a="$our_min" -v b="$peer_min" 'BEGIN { print a / b }')"
done
