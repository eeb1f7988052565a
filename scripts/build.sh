#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins in Release, copies each bundle into
# ~/.vst3 and renders a short demo through each of them into build/demo.
#   scripts/build.sh [--bench]     --bench also builds the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."

bench=OFF
[ "${1:-}" = "--bench" ] && bench=ON

bash scripts/setup.sh

build_dir=build/release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOUSE_TESTS=ON -DHOUSE_BENCHMARKS=$bench
cmake --build "$build_dir" --parallel "${JOBS:-$(nproc)}"

vst3_dir="$HOME/.vst3"
demo_dir="$PWD/build/demo"
mkdir -p "$vst3_dir" "$demo_dir"

host="$build_dir/tools/host/host"
for bundle in $(find "$build_dir" -path '*_artefacts/*' -name '*.vst3' -type d -prune); do
    name=$(basename "$bundle" .vst3)
    rm -rf "${vst3_dir:?}/$name.vst3"
    cp -r "$bundle" "$vst3_dir/"
    echo "installed $vst3_dir/$name.vst3"
    "$host" render "$vst3_dir/$name.vst3" --signal drums --seconds 4 --rate 48000 --block 512 \
        --tempo 120 --playing --out "$demo_dir/$name-demo.wav" > "$demo_dir/$name-demo.json"
    echo "rendered $demo_dir/$name-demo.wav"
done
