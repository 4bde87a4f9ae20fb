#!/usr/bin/env bash
# Installs what is missing, builds and starts the board from a folder of its own
# (the board keeps "Setup.sys", "mode.xls" and "生产记录" beside the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DKANBAN_TESTS=OFF
deploy="${KANBAN_HOME:-$HOME/kanban-board}"
mkdir -p "$deploy"
cp build/app/board "$deploy/board"
for f in build/app/mode.xls; do
  if [ -f "$f" ] && [ ! -f "$deploy/$(basename "$f")" ]; then cp "$f" "$deploy/"; fi
done
exec "$deploy/board"
