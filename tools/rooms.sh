#!/usr/bin/env bash
# Prints the rooms of the source tree and the rooms each one may use, as the build links
# them (cmake --graphviz), lowest first; with --dot, the graph itself for Graphviz's dot:
#   bash tools/rooms.sh            # one line a room: "room: rooms it uses"
#   bash tools/rooms.sh --dot | dot -Tsvg > rooms.svg
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B "$work/build" -DBUILD_TESTING=OFF --graphviz="$work/rooms.dot" >/dev/null
# node ids to names, then the edges between the project's libraries and programs.
awk '
    /\[ label = / { match($0, /"node[0-9]+"/); id = substr($0, RSTART, RLENGTH)
                    match($0, /label = "[^"]*"/); name = substr($0, RSTART + 9, RLENGTH - 10)
                    names[id] = name }
    / -> / && $1 ~ /^"node/ { from = names[$1]; to = names[$3]
                              if (from ~ /^vellumbrook/ && to ~ /^vellumbrook/) print from, to }
' "$work/rooms.dot" | sed 's/vellumbrook_//g' | grep -v '^core ' | sort -u > "$work/edges"
if [ "${1:-}" = "--dot" ]; then
    echo 'digraph rooms {'
    echo '  rankdir = BT; node [shape = box, fontname = "sans-serif"];'
    awk '{ printf "  \"%s\" -> \"%s\";\n", $1, $2 }' "$work/edges"
    echo '}'
    exit 0
fi
# Lowest first: a room after every room it uses.
awk '{ print $2, $1 }' "$work/edges" | tsort | while read -r room; do
    uses=$(awk -v room="$room" '$1 == room { print $2 }' "$work/edges" | tr '\n' ' ')
    echo "$room: ${uses% }"
done
