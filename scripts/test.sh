#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite with g++, then the
# suite that needs no real virtual machine, with the fuzz targets' smoke
# runs, under AddressSanitizer and UndefinedBehaviorSanitizer with clang.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUMBRELKIN_SANITIZE=ON -DZUMBRELKIN_FUZZ=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --label-exclude jdk
