#!/bin/bash
# Fetches the real pictures of the accuracy harness from Debian packages into
# a cache folder (nothing of them is committed): photographed surface textures
# of ufoai-textures (metal, concrete, stone, wood, fabric, ground, a rubber
# floor), photographs of plasma-workspace-wallpapers, the sample pictures of
# opencv-doc and two of python3-skimage (bright structures on a dark ground:
# a deep field of galaxies, coins). Packages are downloaded with
# `apt-get download` (no install, no root needed) and unpacked with dpkg-deb;
# files already picked are kept.
#
#   bench/fetch-pictures.sh [DIR]
# DIR defaults to $MM_PICTURES, else ~/.cache/mouldmon/pictures; then run
#   build/bench/accuracy --pictures DIR
# Prints what it could not fetch; exits 0 when at least one package came.
set -u
DIR="${1:-${MM_PICTURES:-$HOME/.cache/mouldmon/pictures}}"
DEBS="$DIR/debs"
mkdir -p "$DIR/textures" "$DIR/photos" "$DEBS" || exit 1

# Textures: path inside the package's texture archive.
TEXTURES=(
  textures/tex_material/metall007.png textures/tex_material/metal002.png
  textures/tex_material/metall012.png textures/tex_material/metall023.png
  textures/tex_buildings/9gratefloor01b.jpg textures/tex_buildings/tin_floor04ach.jpg
  textures/tex_material/conc01.png textures/tex_ctp1/concrete_g_10.jpg
  textures/tex_ctp1/concrete_r_1.jpg textures/tex_buildings/floor005.png
  textures/tex_buildings/sidewalk01.png textures/tex_nature/rock004.png
  textures/tex_nature/rock008.png textures/tex_nature/pjrock6.png
  textures/tex_nature/desert006.png textures/tex_buildings/floor_se03.png
  textures/tex_ctp1/bricks_t_5.jpg textures/tex_material/wood001.png
  textures/tex_material/wood006.png textures/tex_buildings/floor036.png
  textures/tex_buildings/carpet010.png textures/tex_buildings/carpet027.png
  textures/tex_ctp1/grass_g_7.jpg textures/tex_ctp1/ground_b_1.jpg
  textures/tex_nature/jungle002.png textures/tex_base/lab_floor002.png
)
WALLPAPERS=(Autumn ColorfulCups EveningGlow Kite OneStandsOut Path)
SKIMAGE=(hubble_deep_field.jpg coins.png)
OPENCV=(board.jpg building.jpg baboon.jpg fruits.jpg home.jpg aero1.jpg graf1.png butterfly.jpg
        messi5.jpg leuvenA.jpg starry_night.jpg orange.jpg)

got=0
# Downloads package $1 into the cache (once) and unpacks it into $2.
unpack() {
  local pkg="$1" into="$2" deb
  deb=$(ls "$DEBS/${pkg}"_*.deb 2>/dev/null | head -n 1)
  if [ -z "$deb" ]; then
    (cd "$DEBS" && apt-get download -q "$pkg" >/dev/null 2>&1)
    deb=$(ls "$DEBS/${pkg}"_*.deb 2>/dev/null | head -n 1)
  fi
  if [ -z "$deb" ]; then
    echo "fetch-pictures: $pkg could not be downloaded (apt-get download $pkg)" >&2
    return 1
  fi
  mkdir -p "$into" && dpkg-deb -x "$deb" "$into" || {
    echo "fetch-pictures: $deb could not be unpacked" >&2
    return 1
  }
  got=$((got + 1))
}

have_all() { # folder, names...
  local d="$1"; shift
  for n in "$@"; do [ -s "$d/$n" ] || return 1; done
}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

names=()
for t in "${TEXTURES[@]}"; do names+=("$(basename "$t")"); done
if have_all "$DIR/textures" "${names[@]}"; then
  got=$((got + 1))
elif unpack ufoai-textures "$work/ufo"; then
  pk3="$work/ufo/usr/share/games/ufoai/base/0textures.pk3"
  if command -v unzip >/dev/null; then
    unzip -q -o -j "$pk3" "${TEXTURES[@]}" -d "$DIR/textures" || echo "fetch-pictures: some textures missing" >&2
  else
    python3 - "$pk3" "$DIR/textures" "${TEXTURES[@]}" <<'EOF' || echo "fetch-pictures: no unzip, no python3" >&2
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for n in sys.argv[3:]:
    with open(os.path.join(sys.argv[2], os.path.basename(n)), "wb") as f:
        f.write(z.read(n))
EOF
  fi
  rm -rf "$work/ufo"
fi

names=()
for w in "${WALLPAPERS[@]}"; do names+=("$w.jpg"); done
if have_all "$DIR/photos" "${names[@]}"; then
  got=$((got + 1))
elif unpack plasma-workspace-wallpapers "$work/plasma"; then
  for w in "${WALLPAPERS[@]}"; do
    cp -L "$work/plasma/usr/share/wallpapers/$w/contents/images/2560x1600.jpg" "$DIR/photos/$w.jpg" \
      || echo "fetch-pictures: wallpaper $w missing" >&2
  done
  rm -rf "$work/plasma"
fi

if have_all "$DIR/photos" "${OPENCV[@]}"; then
  got=$((got + 1))
else
  src=/usr/share/doc/opencv-doc/examples/data
  if [ ! -d "$src" ] && unpack opencv-doc "$work/ocv"; then
    src="$work/ocv/usr/share/doc/opencv-doc/examples/data"
  fi
  copied=0
  for n in "${OPENCV[@]}"; do
    if [ -s "$src/$n" ]; then
      cp -L "$src/$n" "$DIR/photos/$n" && copied=1
    elif [ -s "$src/$n.gz" ]; then
      gunzip -c "$src/$n.gz" >"$DIR/photos/$n" && copied=1
    else
      echo "fetch-pictures: opencv-doc picture $n missing" >&2
    fi
  done
  got=$((got + copied))
fi

if have_all "$DIR/photos" "${SKIMAGE[@]}"; then
  got=$((got + 1))
elif unpack python3-skimage "$work/skimage"; then
  for n in "${SKIMAGE[@]}"; do
    cp -L "$work/skimage/usr/lib/python3/dist-packages/skimage/data/$n" "$DIR/photos/$n" \
      || echo "fetch-pictures: python3-skimage picture $n missing" >&2
  done
  rm -rf "$work/skimage"
fi

echo "fetch-pictures: $(ls "$DIR/textures" | wc -l) textures, $(ls "$DIR/photos" | wc -l) photographs in $DIR"
[ "$got" -gt 0 ]
