# Shell functions the benchmark scripts share. Sourced by them from the repository's root;
# messages name the script that sourced it.

bench_script=$(basename "$0" .sh)

# The host options that put Tarnel into the factory preset of this name, as the tree at $2
# (default: this one) defines it.
tarnel_preset() {
  local tree=${2:-.} document
  document=$(grep -l "preset=\"$1\"" "$tree"/resources/tarnel/presets/*.xml | head -n 1)
  [ -n "$document" ] || { echo "$bench_script: no Tarnel factory preset \"$1\"" >&2; exit 1; }
  echo "--plugin-state $document"
}

# The host options that put Vapella into its factory preset number $1, as the tree at $2
# (default: this one) defines it: one --param #index=value per column of the preset's row.
vapella_preset() {
  local tree=${2:-.} options
  options=$(awk -v n="$1" '
    $0 ~ "^ *// " n " \"" { inside = 1; next }
    inside && /} }/ { exit }
    inside { gsub(/[{},]/, " "); for (i = 1; i <= NF; ++i) printf "--param #%d=%s ", count++, $i }
  ' "$tree/vapella/FactoryPresets.cpp")
  [ -n "$options" ] || { echo "$bench_script: no Vapella factory preset $1" >&2; exit 1; }
  echo "$options"
}

# The Release bundle of product $1 in build folder $2.
product_bundle() {
  echo "$2/$(echo "$1" | tr '[:upper:]' '[:lower:]')/${1}_artefacts/Release/VST3/$1.vst3"
}

# Prints the CPU ms per second of audio of one run of host $1 (bench command) playing plugin $3
# pinned to core $2, the rest being the host's options; or stops the script with the host's
# answer.
cpu_ms_per_second() {
  local host=$1 core=$2 plugin=$3
  shift 3
  local answer value
  answer=$(taskset -c "$core" "$host" bench "$plugin" "$@" 2>/dev/null | tail -n 1)
  value=$(sed -n 's/.*"cpuMsPerSecond": \([0-9.eE+-]*\).*/\1/p' <<<"$answer")
  if [ -z "$value" ]; then
    echo "$bench_script: $host bench $plugin answered: ${answer:-nothing}" >&2
    exit 1
  fi
  echo "$value"
}

# min and median of the numbers on standard input
statistics() {
  sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", v[1], m }'
}
