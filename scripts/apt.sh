# SPDX-License-Identifier: MIT
# Sourced by the set-up scripts: apt-get as root (sudo when not root), and the install of only
# the packages not installed yet.

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
# Another install holding the package lock is waited for, not failed on.
apt() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt update -q
    apt install -y -q --no-install-recommends "${missing[@]}"
  fi
}
