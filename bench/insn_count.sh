#!/usr/bin/env bash
# Instructions per pixel of every kernel on arm64, plain against vector,
# counted under user-mode emulation: qemu-aarch64 logs each translated block
# (in_asm) and each execution of a block (exec, with chaining off), which add
# up to the instructions executed.  Each kernel runs 2 and 4 times; the
# difference is two calls of the kernel alone.  Timings under emulation mean
# nothing; instruction counts do.
#   bash bench/insn_count.sh [JOBS]      (prints a Markdown table)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-4}
build=build-aarch64/insn
# A second build without the compiler's loop vectorisation: the plain
# functions as scalar code, for reference (GCC vectorises them at -O2 and up).
for b in "$build" "$build-scalar"; do
  extra=()
  [ "$b" = "$build" ] || extra=(-DCMAKE_CXX_FLAGS="-fno-tree-vectorize -fno-tree-slp-vectorize")
  cmake -S . -B "$b" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-aarch64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DZC_BUILD_TESTS=OFF -DZC_BUILD_BENCH=OFF -DZC_BUILD_TOOLS=OFF -DZC_BUILD_GST=OFF -DZC_BUILD_INSN_DRIVER=ON \
    "${extra[@]}" >/dev/null
  cmake --build "$b" -j"$jobs" --target zc_insn_driver >/dev/null
done
logs=$build/logs
mkdir -p "$logs"

count() {  # build kernel level calls -> instructions executed
  local log
  log="$logs/$(echo "$2" | tr -c 'A-Za-z0-9\n' '_')-$(basename "$1")-$3-$4.log"
  qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -D "$log" "$1/zc_insn_driver" "$2" "$3" "$4"
  /usr/bin/python3 - "$log" <<'EOF'
import re, sys
# Block start -> instructions (its latest translation); the sum over executions.
sizes, total, block, n, reading = {}, 0, None, 0, False
trace = re.compile(r'Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/')
insn = re.compile(r'0x([0-9a-f]+):')
with open(sys.argv[1], errors='replace') as f:
    for line in f:
        if line.startswith('IN:'):
            block, n, reading = None, 0, True
            continue
        if reading:
            m = insn.match(line)
            if m:
                block = int(m.group(1), 16) if block is None else block
                n += 1
                continue
            if block is not None:
                sizes[block] = n
            reading = False
        m = trace.match(line)
        if m:
            total += sizes.get(int(m.group(1), 16), 0)
print(total)
EOF
  rm -f "$log"
}
row() {  # index name pixels -> one table row into $logs/row-index
  local s2 s4 p2 p4 v2 v4
  s2=$(count "$build-scalar" "$2" plain 2) s4=$(count "$build-scalar" "$2" plain 4)
  p2=$(count "$build" "$2" plain 2) p4=$(count "$build" "$2" plain 4)
  v2=$(count "$build" "$2" vector 2) v4=$(count "$build" "$2" vector 4)
  /usr/bin/python3 -c "
s = ($s4 - $s2) / 2 / $3; p = ($p4 - $p2) / 2 / $3; v = ($v4 - $v2) / 2 / $3
print('| %s | %.1f | %.1f | %.1f | %.1fx | %.1fx |' % ('$2', s, p, v, p / v, s / v))" > "$logs/row-$1"
}

i=0
while IFS=$'\t' read -r name pixels; do
  row "$i" "$name" "$pixels" &
  i=$((i + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done < <(qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/zc_insn_driver" --list)
wait
echo "Instructions per pixel on arm64 (one call; the scalar column is the plain function built"
echo "without the compiler's auto-vectorisation)"
echo
echo "| kernel | plain, scalar | plain | vector | plain / vector | scalar / vector |"
echo "|---|---:|---:|---:|---:|---:|"
for ((k = 0; k < i; k++)); do cat "$logs/row-$k"; done
