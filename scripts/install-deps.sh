#!/usr/bin/env bash
# Installs the Debian packages that Quorvane's build, tests and program need.
# Does nothing when they are all present; refreshes the package index only when one is missing.
# Besides the build: Qt's Wayland platform, which the program runs on where no X display is; setcap,
# which gives qvmon-events its capability at install and in the tests; the tools that check the
# sources' format, the menu entry, the metainfo, the manual and the .deb (lintian); and dpkg-shlibdeps,
# which fills in the .deb's dependencies.
#   scripts/install-deps.sh           build, tests, the program and its package
#   scripts/install-deps.sh --bench   also the tools the benchmarks compare against and run (ss, setpriv)
#   scripts/install-deps.sh --fuzz    also clang and its libFuzzer, for scripts/reliability/fuzz.sh
#   scripts/install-deps.sh --tidy    also clang-tidy, for scripts/tidy.sh
# Options add up: scripts/install-deps.sh --fuzz --tidy installs both.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3
    qt6-base-dev libgl-dev qt6-wayland
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
    xvfb xauth
    libcap2-bin
    clang-format desktop-file-utils appstream groff-base dpkg-dev lintian
)
for option in "$@"; do
    case "$option" in
    --bench) packages+=(hyperfine procps diffutils iproute2 util-linux) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --tidy) packages+=(clang-tidy) ;;
    *)
        echo "install-deps.sh: unknown option $option" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
