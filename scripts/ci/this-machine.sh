#!/usr/bin/env bash
# The test command (README) on the machine CI runs on.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/test.sh
