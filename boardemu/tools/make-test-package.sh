#!/usr/bin/env bash
# Builds a firmware update package for tests against the board emulator: a zip archive
# protected with the package password, holding update.xml, a changelog and the images.
# The application image starts with "BEMUAPP1" and a key=value text, so that the emulator
# reports the new version after the update; the OS and PLD images carry "BEMUOS01"/"BEMUPLD1".
set -euo pipefail

out="" version=4 release=13 beta=0 cpu=55 hardware=21 level=14 project="VelmoraCNC-1"
product="Emulated board firmware" password='Tq7mPz!xN2kd#Rw5' ethercat=0
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --release) release="$2"; shift 2 ;;
    --beta) beta="$2"; shift 2 ;;
    --cpu-id) cpu="$2"; shift 2 ;;
    --hardware-id) hardware="$2"; shift 2 ;;
    --interface-level) level="$2"; shift 2 ;;
    --project-id) project="$2"; shift 2 ;;
    --product) product="$2"; shift 2 ;;
    --password) password="$2"; shift 2 ;;
    --with-ethercat) ethercat=1; shift ;;
    -h|--help)
      echo "usage: make-test-package.sh --out FILE.zip [--version N] [--release N] [--beta N] [--cpu-id HEX]"
      echo "       [--hardware-id HEX] [--interface-level N] [--project-id TEXT] [--product TEXT]"
      echo "       [--password TEXT] [--with-ethercat]"
      exit 0 ;;
    *) echo "make-test-package.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || { echo "make-test-package.sh: --out is required" >&2; exit 2; }
command -v zip >/dev/null || { echo "make-test-package.sh: zip is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
filler() { head -c "$1" /dev/zero | tr '\0' 'x'; }

{ printf 'BEMUAPP1version=%s\nrelease=%s\ninterface_level=%s\nproject_id=%s\n' "$version" "$release" "$level" "$project"
  printf '\0'; filler 700; } > "$work/application.bin"
{ printf 'BEMUOS01os_name=KYRONOS\nos_version=5\nos_major=2\nos_minor=%s\n' "$release"; printf '\0'; filler 900; } > "$work/kyronos.frw"
{ printf 'BEMUPLD1pld_version=3\npld_major=1\n'; printf '\0'; filler 300; } > "$work/logic.pld"
printf '{\\rtf1\\ansi Release %s.%s of the emulated board firmware.\\par}\n' "$version" "$release" > "$work/changelog.rtf"

ebk="" eni=""
if [ "$ethercat" = 1 ]; then
  printf 'EBK test file\n' > "$work/bus.ebk"; ebk="bus.ebk"
  printf '<EtherCATConfig/>\n' > "$work/bus.eni"; eni="bus.eni"
fi

cat > "$work/update.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<update version="3">
  <info interface_level="$level" version="$version" release="$release" beta="$beta" cpu_id="$cpu"
        project_id="$project" product_name="$product" update_rtf="changelog.rtf">
    <hardware id="$hardware" update_bin="application.bin" update_frw="kyronos.frw" update_pld="logic.pld"
              update_ebk="$ebk" update_eni="$eni"/>
  </info>
</update>
XML

files=(update.xml changelog.rtf application.bin kyronos.frw logic.pld)
[ -n "$ebk" ] && files+=("$ebk" "$eni")
out="$(realpath -m "$out")"
part="$out.part"
rm -f "$part"
(cd "$work" && zip -q -X -P "$password" "$part" "${files[@]}")
mv -f "$part" "$out"
