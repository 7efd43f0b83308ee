#!/bin/sh
# Makes sure the Debian packages a make target needs are installed: installs
# them when run as root, otherwise says what to install and fails.  Without
# dpkg (not a Debian system) it says so and lets the build go on: a missing
# tool then speaks for itself.
# Usage: tools/deps.sh PACKAGE...
set -u
if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "deps: no dpkg here, so the packages cannot be checked; going on (needs:$(printf ' %s' "$@"))" >&2
    exit 0
fi
missing=""
for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null || {
        echo "deps: apt-get could not install:$missing" >&2
        exit 1
    }
    exit 0
fi
echo "bootpad needs these Debian packages:$missing" >&2
echo "Install them with: sudo apt-get install$missing" >&2
exit 1
