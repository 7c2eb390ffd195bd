#!/usr/bin/env bash
# Installs what is missing, builds the ledger and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRISEL_TESTS=OFF -DORRISEL_BENCH=OFF
cmake --build build-run --parallel "$(nproc)"
exec build-run/bin/orrisel "$@"
