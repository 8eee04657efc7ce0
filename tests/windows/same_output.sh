# Sourced by scripts/windows-test: the Windows programs of the build folder,
# run under Wine (cmake/wine64-run, the build's own prefix), make the same
# bytes as this machine's: pillars-snap.exe's console output, exit code,
# sums, frames, maps and clips; pillars-textures.exe's packs and unpacks.
# Uses native, wbuild, work, limit and fail from the script.

# This machine's path as Wine's drive Z: names it.
winpath() {
    local p=$1
    printf 'Z:%s' "${p//\//\\}"
}

# Runs one case in $work/same/NAME/{native,windows}: the native program in
# one, the .exe in the other, with the same arguments (output names
# relative to the folder each runs in); then every file each left, its
# console output and its exit code must be the same.
#   same_run NAME PROGRAM ARGS...        (PROGRAM: pillars-snap, pillars-textures)
same_run() {
    local name=$1 program=$2
    shift 2
    local dir=$work/same/$name
    mkdir -p "$dir/native" "$dir/windows"
    local native_code=0 windows_code=0
    (cd "$dir/native" && limit 300 "$native/$program" "$@" >../native.out 2>../native.err) || native_code=$?
    (cd "$dir/windows" && limit 300 "$windows_run" "$wbuild/$program.exe" "$@" >../windows.out 2>../windows.err) ||
        windows_code=$?
    same_results "$name" "$dir" "$native_code" "$windows_code"
}

# pillars-snap on this machine's data files (--data), pillars-snap.exe on
# the Windows build's, which pillars-make-assets.exe drew: the same bytes.
same_snap() {
    local name=$1
    shift
    local dir=$work/same/$name
    mkdir -p "$dir/native" "$dir/windows"
    local native_code=0 windows_code=0
    (cd "$dir/native" && limit 300 "$native/pillars-snap" --data "$native" "$@" >../native.out 2>../native.err) ||
        native_code=$?
    (cd "$dir/windows" && limit 300 "$windows_run" "$wbuild/pillars-snap.exe" --data "$(winpath "$wbuild")" "$@" \
        >../windows.out 2>../windows.err) || windows_code=$?
    same_results "$name" "$dir" "$native_code" "$windows_code"
}

# Both runs of a case ended with the same code, wrote the same on standard
# output and left the same files.
same_results() {
    local name=$1 dir=$2 native_code=$3 windows_code=$4
    [ "$native_code" -eq "$windows_code" ] ||
        fail "$name: exit code $windows_code on Windows, $native_code here; $(head -c 600 "$dir/windows.err")"
    cmp -s "$dir/native.out" "$dir/windows.out" || fail "$name: standard output differs ($dir)"
    diff -r "$dir/native" "$dir/windows" >/dev/null ||
        fail "$name: the files differ: $(diff -rq "$dir/native" "$dir/windows" | head -n 3 | tr '\n' ' ')"
    echo "   $name: the same ($(cd "$dir/native" && find . -type f | wc -l) files, exit code $native_code)"
}

snap_cases() {
    windows_run=$PWD/cmake/wine64-run
    cmp -s "$native/texlib3.raw" "$wbuild/texlib3.raw" && cmp -s "$native/3.pal" "$wbuild/3.pal" ||
        fail "the data files pillars-make-assets.exe drew differ from pillars-make-assets's"
    # A walk file as an editor on Windows saves one: CR LF, a comment.
    mkdir -p "$work/same"
    printf '# there and back\r\nup*12 left*6\r\nright*3 up*4 down*2\r\n' >"$work/same/walk.txt"
    same_snap walk --keys "up*20 left*5 down*3 right*2" --png png --map map --sums sums.txt --gif clip.gif
    same_snap turn --keys "right*14 up*3 left*40" --png png --sums sums.txt
    same_snap long --keys "up*40 left*30 up*25 right*60 down*10 left*90 up*50 right*204 down*70" --sums sums.txt \
        --gif clip.gif --gif-scale 2 --rate 10 --gif-once
    same_snap far --keys "down*80 right*102 up*200 left*51 up*90" --map map --sums sums.txt
    same_snap walk-file --keys-file ../../walk.txt --keys "left*2" --sums sums.txt --png png
    # A walk recorded with its times (CR LF too), and its clip at them.
    printf 'wait:1.35 up\r\nwait:0.5 up*20@0.033\r\nwait:2.11 left*2@0.4\r\nwait:0.5 up*45@0.033/3\r\n' \
        >"$work/same/timed.txt"
    same_snap timed-walk --keys-file ../../timed.txt --sums sums.txt --gif clip.gif
    local level
    for level in hall maze gallery; do
        same_snap "level-$level" --level "$level" --keys "up*10 left*8 up*5 right*30" --png png --map map --sums sums.txt
    done
    local adapter
    for adapter in vbe=1.2 vbe=2.0 vbe=none gran=16 gran=4 lfb=no refuse=window refuse=modeset refuse=dosmem \
        vbe=2.0,lfb=no,gran=16 vbe=1.2,gran=8; do
        same_snap "adapter-${adapter//[=,]/-}" --adapter "$adapter" --keys "up*5 left*3 up*2" --png png --sums sums.txt
    done
    same_snap bad-adapter --adapter vbe=9.9 --keys up
    same_snap bad-option --no-such-option
}

# Pictures of every kind pillars-textures reads, drawn by ImageMagick:
# photos (JPEG, one of them turned by its Exif orientation, one
# progressive), lossless ones (PNG of 8 and 16 bits, with transparency,
# indexed; lossless WebP), and four whose colours are equally common, so
# that the shared palette breaks ties.
make_pictures() {
    local dir=$1 convert=/usr/bin/convert
    mkdir -p "$dir"
    "$convert" -size 400x300 gradient:'#3f7fd0'-'#ffd9a0' -blur 0x2 -quality 90 "$dir/sky.jpg"
    "$convert" -size 300x200 plasma:'#5a3a1a'-'#d8b27a' -seed 3 -orient right-top -quality 85 "$dir/turned.jpg"
    "$convert" -size 256x256 gradient:'#102030'-'#e0f0a0' -swirl 120 -interlace JPEG "$dir/progressive.jpg"
    "$convert" -seed 5 -size 200x200 plasma:'#1d6f8a'-'#b9e3c6' "$dir/plasma.png"
    "$convert" -size 128x96 gradient:'#ffe27a'-'#a0203c' -depth 16 "$dir/deep.png"
    "$convert" -size 160x160 xc:none -fill '#c03030' -draw 'circle 80,80 80,10' "$dir/alpha.png"
    "$convert" -size 128x128 pattern:checkerboard -colors 2 PNG8:"$dir/indexed.png"
    "$convert" -seed 7 -size 180x140 plasma:'#303030'-'#f0d0a0' -define webp:lossless=true "$dir/lossless.webp"
    local i colours=('#ff0000 #00ff00' '#0000ff #ffff00' '#ff00ff #00ffff' '#808080 #ffffff')
    for i in 0 1 2 3; do
        read -r a b <<<"${colours[$i]}"
        "$convert" -size 2x1 "xc:$a" -fill "$b" -draw 'point 1,0' -scale 128x128 "$dir/ties-$i.png"
    done
}

textures_cases() {
    windows_run=$PWD/cmake/wine64-run
    local pictures=$work/same/pictures
    make_pictures "$pictures"
    local p=../../pictures
    same_run pack-photos pillars-textures pack -o . "$p/sky.jpg" "$p/turned.jpg" "$p/progressive.jpg" "$p/plasma.png"
    same_run pack-lossless pillars-textures pack -o . --preview preview.png "$p/plasma.png" "$p/deep.png" \
        "$p/alpha.png" "$p/indexed.png" "$p/lossless.webp"
    same_run pack-ties pillars-textures pack -o . "$p/ties-0.png" "$p/ties-1.png" "$p/ties-2.png" "$p/ties-3.png"
    same_run pack-options pillars-textures pack -o . --no-dither --fit stretch --background '#203040' \
        "$p/sky.jpg" "$p/alpha.png" "$p/lossless.webp" "$p/turned.jpg"
    # The packs unpacked.
    local pack
    for pack in pack-photos pack-lossless pack-ties; do
        same_run "un$pack" pillars-textures unpack "../../$pack/native" -o .
    done
    same_run pack-missing pillars-textures pack -o . "$p/none.png" "$p/sky.jpg" "$p/sky.jpg" "$p/sky.jpg"
}
