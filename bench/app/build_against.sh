#!/usr/bin/env bash
# Builds one benchmark source of this tree against another build of Fluxa
# (an earlier release's), with the compile flags and the link line that
# build gives its bench_startup: the benchmark then runs that build's code.
# The source may use only what both trees offer.
#
#   bench/app/build_against.sh BUILD SOURCE OUTPUT
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "$0" # the comment at the head of this file
  exit 0
fi
build=$(cd "$1" && pwd)
src=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$(dirname "$out")"
python3 - "$build" "$src" "$out" <<'PY'
import json, shlex, subprocess, sys
build, src, out = sys.argv[1:4]
obj = out + '.o'
entry = next(e for e in json.load(open(build + '/compile_commands.json'))
             if e['file'].endswith('/bench/app/bench_startup.cpp'))
args = shlex.split(entry['command'])
args[args.index('-o') + 1] = obj
args[args.index('-c') + 1] = src
subprocess.run(args, cwd=entry['directory'], check=True)
link = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'bench/app/bench_startup'], check=True,
                      capture_output=True, text=True).stdout.strip().splitlines()[-1]
words = shlex.split(link.replace(': && ', '', 1).replace(' && :', ''))
own = 'bench/app/CMakeFiles/bench_startup.dir/'
words = [obj if w.endswith('bench_startup.cpp.o') else w for w in words if not (w.startswith(own) and 'mocs' in w)]
words[words.index('-o') + 1] = out
subprocess.run(words, cwd=build, check=True)
PY
