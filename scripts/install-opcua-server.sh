#!/usr/bin/env bash
# Puts the OPC UA server script where velmoracnc looks for it: python/opcua_server/ of a user data folder. The script
# imports plant_gateway from the checkout through the Python environment's path file (scripts/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/common.sh"

usage="usage: install-opcua-server.sh [--help] [USER-DATA-FOLDER]
Copies plant_gateway/server/opcua_server.py into USER-DATA-FOLDER/python/opcua_server/ (default: the main job's
build/run/VelmoraCNC-1). The server's certificate and key (gw_node_server_cert.der, gw_node_server_key.der, DER)
and its users (python -m plant_gateway_helpers add-user NAME --folder USER-DATA-FOLDER/certificates) go into
USER-DATA-FOLDER/certificates/."
case "${1:-}" in
  --help | -h)
    printf '%s\n' "$usage"
    exit 0
    ;;
  -*) vx_usage_error "$usage" "install-opcua-server.sh: unknown option $1" ;;
esac
[ $# -le 1 ] || vx_usage_error "$usage" "install-opcua-server.sh: one folder at most"
folder="${1:-$here/build/run/VelmoraCNC-1}"
target="$folder/python/opcua_server"
mkdir -p "$target" "$folder/certificates"
cp "$here/plant_gateway/server/opcua_server.py" "$target/opcua_server.py.tmp"
mv "$target/opcua_server.py.tmp" "$target/opcua_server.py"
echo "install-opcua-server: $target/opcua_server.py"
