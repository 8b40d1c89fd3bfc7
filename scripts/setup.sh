#!/usr/bin/env bash
# Installs, by Debian package name, everything a fresh Debian 12 machine lacks for building and
# testing the kit, and creates the kit group. Quiet and quick when all is there.
set -euo pipefail

PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config ccache
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev fonts-dejavu-core
    dosfstools mtools
    libusb-1.0-0-dev libsystemd-dev
    clang libclang-rt-14-dev clang-format clang-tidy python3
    socat netcat-openbsd xdg-utils util-linux procps iproute2 locales
    xvfb xdotool openbox x11-utils dbus
    lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The kit group owns the named events and the USB device sockets.
KIT_GROUP="${KIT_GROUP:-varnel}"
if ! getent group "$KIT_GROUP" >/dev/null; then
    if [[ $(id -u) -eq 0 ]]; then
        groupadd --system "$KIT_GROUP"
    else
        sudo groupadd --system "$KIT_GROUP"
    fi
fi
