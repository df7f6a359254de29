# Set-up shared by ./run, ./test and the end-to-end harness (tests/e2e).
# Source it from bash; it only defines variables and functions.

VESTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VESTREL_BUILD=$VESTREL_ROOT/build
# What ./run builds: vestrel.exe, the simulated unit and every helper the
# tour starts (the CMake target lists them).
VESTREL_RUN_TARGET=tour_programs

# Debian package, then what shows it is there: a file when it starts with
# "/", otherwise a command. Checking by presence keeps a set-up machine from
# touching apt at all.
VESTREL_PACKAGES=(
    cmake:cmake
    make:make
    g++-mingw-w64-x86-64-posix:x86_64-w64-mingw32-g++-posix
    gcc-mingw-w64-x86-64-posix:x86_64-w64-mingw32-gcc-posix
    # Builds (never runs) the 32-bit stand-in driver of the driver tests.
    gcc-mingw-w64-i686-posix:i686-w64-mingw32-gcc-posix
    wine:wine
    wine64:/usr/lib/wine/wine64
    googletest:/usr/src/googletest/CMakeLists.txt
    xvfb:Xvfb
    xauth:xauth
    xdotool:xdotool
    # import is ImageMagick's alone; a "convert" can be something else.
    imagemagick:/usr/bin/import
    x11-utils:xwininfo
    # The package test unpacks and inspects the Windows zip.
    unzip:unzip
    file:file
    # The end-to-end cases and the tour read the status line's counts.
    tesseract-ocr:tesseract
    # Makes the Windows installer (./package).
    nsis:makensis
    # The spectrum's FFT: Eigen's FFT module, header-only.
    libeigen3-dev:/usr/include/eigen3/unsupported/Eigen/FFT
)

vestrel_say() {
    printf 'vestrel: %s\n' "$*"
}

# Installs whatever is missing with apt-get, through sudo when not root.
vestrel_install_missing() {
    local entry pkg check
    local -a missing=() as_root=()
    for entry in "${VESTREL_PACKAGES[@]}"; do
        pkg=${entry%%:*}
        check=${entry#*:}
        if [[ $check == /* ]]; then
            [[ -e $check ]] && continue
        else
            command -v "$check" >/dev/null 2>&1 && continue
        fi
        missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0

    vestrel_say "installing missing packages: ${missing[*]}"
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null 2>&1; then
            vestrel_say "not root and no sudo: install these as root, then try again: ${missing[*]}"
            return 1
        fi
        as_root=(sudo)
    fi
    local -a apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y
                  -o DPkg::Lock::Timeout=600
                  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
    "${as_root[@]}" "${apt[@]}" update || return 1
    "${as_root[@]}" "${apt[@]}" install "${missing[@]}" || return 1
}

# Configures build/ with the mingw-w64 toolchain (the root CMakeLists picks
# it) and builds; extra arguments go to "cmake --build", e.g. --target.
vestrel_build() {
    cmake -S "$VESTREL_ROOT" -B "$VESTREL_BUILD" || return 1
    cmake --build "$VESTREL_BUILD" -j2 "$@"
}

# vestrel_poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or SECONDS have passed (status 1).
vestrel_poll() {
    local limit=$1 end
    shift
    end=$(($(date +%s%N) + limit * 1000000000))
    while :; do
        "$@" && return 0
        (($(date +%s%N) >= end)) && return 1
        sleep 0.05
    done
}

_vestrel_xvfb_ready() {
    # Ready when it answers; give up early when it died (display taken).
    kill -0 "$2" 2>/dev/null || return 0
    xdpyinfo -display "$1" >/dev/null 2>&1
}

# Starts a private Xvfb on the first free display from VESTREL_XVFB_FIRST
# (default 90) on, its screen VESTREL_XVFB_SCREEN (default 1280x1024x24);
# sets VESTREL_XVFB_DISPLAY and VESTREL_XVFB_PID. $1: log.
vestrel_xvfb_start() {
    local log=$1 n pid
    local first=${VESTREL_XVFB_FIRST:-90}
    for ((n = first; n < first + 100; n++)); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 "${VESTREL_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset >>"$log" 2>&1 &
        pid=$!
        vestrel_poll 15 _vestrel_xvfb_ready ":$n" "$pid"
        if kill -0 "$pid" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            VESTREL_XVFB_DISPLAY=:$n
            VESTREL_XVFB_PID=$pid
            return 0
        fi
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    return 1
}

vestrel_xvfb_stop() {
    [[ -n ${VESTREL_XVFB_PID:-} ]] || return 0
    kill "$VESTREL_XVFB_PID" 2>/dev/null
    wait "$VESTREL_XVFB_PID" 2>/dev/null
    VESTREL_XVFB_PID=
}

# Makes $WINEPREFIX without the Mono and Gecko installers, which would wait
# for a download that cannot happen. $1: log.
vestrel_prefix_create() {
    mkdir -p "$WINEPREFIX" || return 1
    WINEDLLOVERRIDES=mscoree,mshtml= timeout 300 wineboot -i >>"$1" 2>&1
    [[ -d $WINEPREFIX/drive_c/windows ]]
}

# Settings for a prefix that runs on Xvfb without anyone watching. $1: log.
vestrel_prefix_for_tests() {
    # Windows that no window manager looks after: otherwise every close
    # stalls for two seconds and keyboard focus is never set.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$1" 2>&1
    # A program that crashes prints a backtrace and ends, instead of waiting
    # behind a "Program Error" box that nobody can close.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$1" 2>&1
}

# A throw-away test session in directory $1: a private Xvfb, a fresh prefix
# under $1, a persistent wineserver and one idle Wine process, so that each
# program start takes a fraction of a second instead of seconds. Exports
# DISPLAY and WINEPREFIX.
vestrel_session_start() {
    local dir=$1 log=$1/session.log
    unset WINEARCH WINESERVER WINELOADER
    export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=mscoree,mshtml=
    vestrel_xvfb_start "$log" || { vestrel_say "could not start Xvfb (see $log)"; return 1; }
    export DISPLAY=$VESTREL_XVFB_DISPLAY
    export WINEPREFIX=$dir/prefix
    VESTREL_SESSION_PREFIX=$WINEPREFIX
    mkdir -p "$WINEPREFIX"
    # Persistent from the start: a running server cannot be made so later.
    wineserver -p >>"$log" 2>&1
    vestrel_prefix_create "$log" || { vestrel_say "could not create the Wine prefix (see $log)"; return 1; }
    vestrel_prefix_for_tests "$log"
    # The idle process reads a pipe that only we hold open for writing, so it
    # also ends by itself when we go away.
    mkfifo "$dir/idle.fifo" || return 1
    exec {VESTREL_IDLE_FD}<>"$dir/idle.fifo"
    wine cmd.exe /c pause <"$dir/idle.fifo" >>"$log" 2>&1 {VESTREL_IDLE_FD}>&- &
}

# Ends everything vestrel_session_start started; safe to call twice.
vestrel_session_stop() {
    if [[ -n ${VESTREL_IDLE_FD:-} ]]; then
        exec {VESTREL_IDLE_FD}>&-
        VESTREL_IDLE_FD=
    fi
    if [[ -n ${VESTREL_SESSION_PREFIX:-} ]]; then
        WINEPREFIX=$VESTREL_SESSION_PREFIX wineserver -k >/dev/null 2>&1
        WINEPREFIX=$VESTREL_SESSION_PREFIX timeout 30 wineserver -w >/dev/null 2>&1
        VESTREL_SESSION_PREFIX=
    fi
    vestrel_xvfb_stop
}
