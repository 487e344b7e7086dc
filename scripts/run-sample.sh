#!/usr/bin/env bash
# Builds the launcher and runs it, with tracing, on the sample entry class.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
CLASSPATH="$PWD/build/classes" build/bin/zumbrelkin -t
