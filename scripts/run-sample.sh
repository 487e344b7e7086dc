#!/usr/bin/env bash
# Builds the launcher with its virtual machine layer and the sample entry
# class, nothing else, and runs the launcher on the sample with tracing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target zumbrelkin sample_classes jdk_archive
CLASSPATH="$PWD/build/share/zumbrelkin/classes" build/bin/zumbrelkin -t
