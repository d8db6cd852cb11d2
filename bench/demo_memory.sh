#!/usr/bin/env bash
# eval of xdotool's output sets the window's geometry variables.
# wait_for's conditions are evaluated later, so they are quoted on purpose.
# shellcheck disable=SC2016,SC2034
# The client's memory against the local server's demo data: the real
# build/bin/Tessaro (its own process, web engine initialised as always) on a
# virtual X display (Xvfb: OpenGL is Mesa's llvmpipe there, as on a machine
# without a graphics driver), signed in as demo by QR through the local
# server, measured after sign-in, with the music window open, and with the
# news window open too. For each step: VmRSS, RssAnon, RssFile and Pss of the
# client, the resident memory of its child processes (the web engine's), and
# the client's resident memory by kind of mapping; then what each window
# added. On demand only; it needs Xvfb, xdotool and curl, and built Tessaro
# and tessaro-devserver (ninja -C build Tessaro tessaro-devserver).
#
#   bench/demo_memory.sh [folder]     (logs and screenshots; default build/demo-memory)
#
# DEVSERVER_PORT picks the server's port (18193). Pin it like the other
# benchmarks (taskset); the client and server inherit it.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/demo-memory}
port=${DEVSERVER_PORT:-18193}
origin="http://127.0.0.1:$port"
BUILD_DIR=${BUILD_DIR:-build}
for tool in Xvfb xdotool curl python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "demo_memory: $tool is missing (apt-get install xvfb xdotool curl)" >&2
    exit 2
  fi
done
for program in "$BUILD_DIR/bin/Tessaro" "$BUILD_DIR/bin/tessaro-devserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_memory: $program is not built" >&2
    exit 2
  fi
done
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "demo_memory: port $port is taken; set DEVSERVER_PORT" >&2
  exit 2
fi
display=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
if [ -z "$display" ]; then
  echo "demo_memory: no free X display between :90 and :199" >&2
  exit 2
fi
mkdir -p "$out"
rm -rf "$out/profile"
rm -f "$out"/*.png "$out"/*.log
profile="$(cd "$out" && pwd)/profile"
export XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache"
mkdir -p "$XDG_CONFIG_HOME/Tessaro/Tessaro" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

xvfb_pid=""
server_pid=""
client_pid=""
cleanup() {
  local pid
  for pid in "$client_pid" "$server_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "demo_memory: $*" >&2; }
wait_for() {
  local cond=$1 tenths=${2:-300}
  for _ in $(seq 1 "$tenths"); do
    if eval "$cond"; then
      return 0
    fi
    sleep 0.1
  done
  say "gave up waiting for: $cond"
  return 1
}

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
wait_for 'xdotool getdisplaygeometry >/dev/null 2>&1' 100

"$BUILD_DIR/bin/tessaro-devserver" --port "$port" --client-settings >"$out/devserver.log" 2>&1 &
server_pid=$!
wait_for "grep -q 'listening on' '$out/devserver.log'" 600

waiting_code() {
  curl -s "$origin/qrlogin" | grep -o '<code>[^<]*</code>' | tail -n 1 | sed 's/<[^>]*>//g'
}
TESSARO_SERVER=$origin "$BUILD_DIR/bin/Tessaro" >"$out/client.log" 2>&1 &
client_pid=$!
wait_for '[ -n "$(waiting_code)" ]' 600
curl -s -X POST "$origin/qrlogin/confirm?code=$(waiting_code)&account=demo" >/dev/null
wait_for "grep -q '登录成功' '$out/client.log'" 600
say "signed in as demo"

shot() {
  if command -v import >/dev/null; then
    import -window root "$out/$1.png"
  fi
}

# One line of figures, then the mappings: "<step>".
measure() {
  python3 - "$client_pid" "$1" <<'PY'
import os, re, sys
pid, step = sys.argv[1], sys.argv[2]

def kib(text, name):
    m = re.search(r'^' + re.escape(name) + r'\s+(\d+)', text, re.M)
    return int(m.group(1)) if m else -1

def children(p):
    out = []
    try:
        for t in os.listdir(f'/proc/{p}/task'):
            with open(f'/proc/{p}/task/{t}/children') as f:
                for c in f.read().split():
                    out.append(c)
                    out.extend(children(c))
    except OSError:
        pass
    return out

status = open(f'/proc/{pid}/status').read()
rollup = open(f'/proc/{pid}/smaps_rollup').read()
threads = kib(status, 'Threads:')
kids = children(pid)
kid_rss = 0
kid_pss = 0
for c in kids:
    try:
        kid_rss += kib(open(f'/proc/{c}/status').read(), 'VmRSS:')
        kid_pss += kib(open(f'/proc/{c}/smaps_rollup').read(), 'Pss:')
    except OSError:
        pass
print(f"{step}|{kib(status,'VmRSS:')}|{kib(status,'RssAnon:')}|{kib(status,'RssFile:')}|"
      f"{kib(rollup,'Pss:')}|{threads}|{len(kids)}|{kid_rss}|{kid_pss}")

maps = []
cur = None
for line in open(f'/proc/{pid}/smaps'):
    parts = line.split()
    if parts and '-' in parts[0] and not parts[0].endswith(':'):
        lo, hi = (int(x, 16) for x in parts[0].split('-'))
        cur = {'perms': parts[1], 'name': ' '.join(parts[5:]), 'size': (hi - lo) // 1024, 'rss': 0}
        maps.append(cur)
    elif line.startswith('Rss:') and cur is not None:
        cur['rss'] = int(parts[1])
kinds = {}
for i, m in enumerate(maps):
    n = m['name']
    rw = m['perms'].startswith('rw')
    if not n:
        nxt = maps[i + 1] if i + 1 < len(maps) else None
        prv = maps[i - 1] if i > 0 else None
        if rw and nxt and not nxt['name'] and nxt['perms'].startswith('---') and m['size'] + nxt['size'] == 65536:
            k = 'malloc arenas (threads\' heaps)'
        elif rw and m['size'] == 8192 and prv and not prv['name'] and prv['perms'].startswith('---') and prv['size'] == 4:
            k = 'thread stacks'
        else:
            k = 'other anonymous (large blocks, JS heap, pictures, renderer)'
    elif n == '[heap]':
        k = 'main heap [heap]'
    elif n.startswith('[stack'):
        k = 'main stack'
    elif re.search(r'\.(ttf|otf|ttc)\b|/fonts/', n):
        k = 'fonts'
    elif re.search(r'libLLVM|_dri|gallium|libGL', n):
        k = 'OpenGL driver (Mesa, LLVM)'
    elif 'libQt6WebEngine' in n:
        k = 'libQt6WebEngine*'
    elif 'libQt6' in n:
        k = 'other Qt libraries'
    elif re.search(r'/App$|libApp', n):
        k = "the client's own library"
    elif 'gst' in n:
        k = 'GStreamer'
    elif '.sqlite' in n:
        k = "the store's files"
    elif re.search(r'memfd:|/dev/shm|SYSV|/dev/dri', n):
        k = 'shared memory'
    elif '.so' in n:
        k = 'other libraries'
    else:
        k = 'other files (' + os.path.basename(n)[:24] + ')'
    kinds[k] = kinds.get(k, 0) + m['rss']
for k, v in sorted(kinds.items(), key=lambda kv: -kv[1]):
    if v >= 512:
        print(f"map|{k}|{v}")
PY
}

results="$out/results.txt"
: >"$results"
settle() { sleep "${1:-8}"; }
settle 10
measure "after sign-in" >>"$results"
shot 01-signed-in

main_window=$(xdotool search --onlyvisible --name '^Tessaro$' | tail -n 1)
xdotool windowmove "$main_window" 0 0
sleep 1
visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }
# The rail's third tab (the discover panel), then its entries: music first,
# news second (the panel's unit is 500/750 px).
xdotool mousemove --window "$main_window" 30 234 click 1
sleep 2
before=$(visible_windows)
xdotool mousemove --window "$main_window" 310 47 click 1
wait_for '[ "$(visible_windows)" -gt "$before" ]' 300
settle 10
measure "music window open" >>"$results"
shot 02-music

xdotool windowactivate "$main_window" 2>/dev/null || true
xdotool windowmove "$main_window" 0 0
sleep 1
before=$(visible_windows)
xdotool mousemove --window "$main_window" 310 131 click 1
wait_for '[ "$(visible_windows)" -gt "$before" ]' 300
settle 12
measure "music and news windows open" >>"$results"
shot 03-news

python3 - "$results" <<'PY'
import sys
steps = []
maps = {}
for line in open(sys.argv[1]):
    parts = line.rstrip('\n').split('|')
    if parts[0] == 'map':
        maps.setdefault(steps[-1][0], {})[parts[1]] = int(parts[2])
    else:
        steps.append((parts[0], [int(x) for x in parts[1:]]))
mib = lambda k: k / 1024.0
print("the client against the local server's demo data (Xvfb, llvmpipe), MiB")
print(f"  {'step':34} {'VmRSS':>7} {'RssAnon':>7} {'RssFile':>7} {'Pss':>7} {'threads':>7} {'children':>8} {'their RSS':>9} {'their Pss':>9}")
for name, v in steps:
    print(f"  {name:34} {mib(v[0]):7.1f} {mib(v[1]):7.1f} {mib(v[2]):7.1f} {mib(v[3]):7.1f} {v[4]:7d} {v[5]:8d} {mib(v[6]):9.1f} {mib(v[7]):9.1f}")
for (a, va), (b, vb) in zip(steps, steps[1:]):
    print(f"  {b} adds {mib(vb[0] - va[0]):.1f} MiB to the client (and {mib(vb[6] - va[6]):.1f} MiB in child processes); by mapping:")
    ka, kb = maps.get(a, {}), maps.get(b, {})
    for k in sorted(set(ka) | set(kb), key=lambda k: -(kb.get(k, 0) - ka.get(k, 0))):
        d = kb.get(k, 0) - ka.get(k, 0)
        if abs(d) >= 512:
            print(f"    {k:62} {mib(d):+8.1f}")
for name, _ in steps[:1]:
    print(f"  where it is ({name}), resident MiB by mapping:")
    for k, v in sorted(maps.get(name, {}).items(), key=lambda kv: -kv[1]):
        print(f"    {k:62} {mib(v):8.1f}")
PY
