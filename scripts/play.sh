#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game if needed, then starts it in its content directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cd "$top/build/content"
exec "$top/build/wingless"
