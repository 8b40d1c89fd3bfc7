#!/usr/bin/env bash
# The kit's main road on the bundled sample: describe the layout of examples/dvdroot, then select
# its disc image through the emulator control client against the fake emulator on loopback, which
# rebuilds fst.bin, boot.bin, appldr.bin and the disc map first.
#
# Everything happens under a scratch directory: the settings store (VARNEL_REGISTRY_ROOT), the
# named events (VARNEL_EVENTS_DIR), a drive E: whose mount directory holds a copy of the sample and
# whose raw source is a FAT32 image made with mkfs.fat and filled from the same tree with mcopy.
# No sudo, no mounting, no questions. KEEP=1 keeps the scratch directory.
#
# Usage: scripts/demo.sh [--no-setup] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SETUP=1
BUILD=""
while (($#)); do
    case $1 in
        --no-setup) SETUP=0 ;;
        --build-dir) BUILD=$2; shift ;;
        *) echo "usage: scripts/demo.sh [--no-setup] [--build-dir DIR]" >&2; exit 2 ;;
    esac
    shift
done

say() { printf '\n== %s\n' "$*"; }

if ((SETUP)); then
    say "setting up the machine"
    bash scripts/setup.sh
fi

if [[ -z $BUILD ]]; then
    BUILD=build/release
    say "building the release preset"
    cmake --preset release >/dev/null
    if ! cmake --build --preset release -j "${JOBS:-$(nproc)}"; then
        # Parts of the kit that do not build yet must not keep the main road from running.
        echo "demo: the whole kit did not build; building the main road's targets alone"
        cmake --build --preset release --target Imgforge TovekController fake_emulator select_disc_image \
            write_sample_layout demo_settings drive_event_stand_in
        cmake --build --preset release --target Flayd || echo "demo: the console editor did not build"
    fi
fi
if [[ $BUILD == /* ]]; then BIN=$BUILD/bin; else BIN=$ROOT/$BUILD/bin; fi
for program in fake_emulator select_disc_image demo_settings; do
    [[ -x $BIN/$program ]] || { echo "demo: $BIN/$program is missing" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kit-demo.XXXXXX")
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    if [[ ${KEEP:-0} == 1 ]]; then echo "demo: kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

export VARNEL_REGISTRY_ROOT=$WORK/registry
export VARNEL_EVENTS_DIR=$WORK/events
export MTOOLS_SKIP_CHECK=1
mkdir -p -m 700 "$VARNEL_REGISTRY_ROOT" "$VARNEL_REGISTRY_ROOT/machine" "$VARNEL_REGISTRY_ROOT/user"
mkdir -p -m 700 "$VARNEL_EVENTS_DIR"

MOUNT=$WORK/mnt
GAME=$MOUNT/Games/Sample
IMAGE=$WORK/emulation-drive.img
say "making drive E: in $WORK"
mkdir -p "$GAME"
cp -r examples/dvdroot "$GAME/dvdroot"
head -c 8192 /dev/zero >"$MOUNT/bi2.bin"
mkfs.fat -C -F 32 -n EMUDRIVE "$IMAGE" 65536 >/dev/null
mcopy -s -i "$IMAGE" "$MOUNT/Games" "$MOUNT/bi2.bin" ::/
"$BIN/demo_settings" drive E "$MOUNT" "$IMAGE"
# A small stand-in apploader of our own, found through the companion-tools setting.
mkdir -p "$WORK/tools"
printf 'sample apploader\n' >"$WORK/tools/apploader.img"
"$BIN/demo_settings" tools KvxApploaderPath "$WORK/tools/apploader.img"
echo "drive E: -> $MOUNT (raw source $IMAGE)"

LAYOUT=$GAME/sample.vxq
say "describing the layout"
if [[ -x $BIN/Flayd ]] && "$BIN/Flayd" -nologo -new "$LAYOUT" "-DvdRoot=E:\\Games\\Sample\\dvdroot" \
    "-GameName=Sample Disc" "-GameApp=main.dol" && [[ -s $LAYOUT ]]; then
    echo "Flayd -new wrote $LAYOUT"
elif [[ -x $BIN/write_sample_layout ]]; then
    echo "demo: the console editor is not available; writing the layout with write_sample_layout"
    "$BIN/write_sample_layout" "$GAME/dvdroot" 'E:\Games\Sample\dvdroot' "$LAYOUT"
else
    sed 's/$/\r/' examples/sample.vxq >"$LAYOUT"
fi
tr -d '\r' <"$LAYOUT" | sed 's/^/    /'

# Waits (bounded) until a background program has written its ready line.
wait_for_line() {
    local file=$1 pattern=$2
    for _ in $(seq 1 100); do
        grep -q "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "demo: no '$pattern' in $file" >&2
    return 1
}

say "starting the fake emulator and the drive's flush watcher"
"$BIN/fake_emulator" --port 0 --log "$WORK/emulator.log" >"$WORK/emulator.out" 2>&1 &
PIDS+=($!)
wait_for_line "$WORK/emulator.out" "listening on"
PORT=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$WORK/emulator.out")
echo "fake emulator on 127.0.0.1:$PORT"
if [[ -x $BIN/drive_event_stand_in ]]; then
    "$BIN/drive_event_stand_in" >"$WORK/watcher.out" 2>&1 &
    PIDS+=($!)
    wait_for_line "$WORK/watcher.out" "watching"
fi

say "selecting the disc image"
echo "(boot.bin, appldr.bin and fst.bin are not on the drive's image yet: the build reports them and maps them with first cluster 0)"
"$BIN/select_disc_image" --port "$PORT" "$LAYOUT"

# The system files were just written beside the layout; on the real drive they lie on the volume
# itself. Put them on the image as well and select again: now every record has its first cluster.
say "copying the system files onto the drive's image and selecting again"
mcopy -o -i "$IMAGE" "$GAME/boot.bin" "$GAME/appldr.bin" "$GAME/fst.bin" ::/Games/Sample
"$BIN/select_disc_image" --port "$PORT" "$LAYOUT"

say "what the build produced in $GAME"
ls -l "$GAME" | sed 's/^/    /'
echo "fst.bin: $(stat -c %s "$GAME/fst.bin") bytes"
MAP=$(ls "$MOUNT"/*fst.bin)
echo "disc map: $MAP ($(stat -c %s "$MAP") bytes)"
say "disc map records (kvxfst.log)"
sed 's/^/    /' "$GAME/kvxfst.log"
say "what the emulator received"
sed 's/^/    /' "$WORK/emulator.log"
if [[ -f $WORK/watcher.out ]]; then
    say "flush requests the drive watcher saw"
    sed 's/^/    /' "$WORK/watcher.out"
fi
