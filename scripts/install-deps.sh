#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev locales
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libcurl4-openssl-dev python3 python3-aiosmtpd openssl
  xvfb xauth imagemagick xdotool fonts-dejavu-core)
# Only what is missing: no package index update when everything is there.
MISSING=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || MISSING+=("$p")
done
if [ ${#MISSING[@]} -gt 0 ]; then
  echo "Installing: ${MISSING[*]}"
  # The suite connects as SYSDBA with this password; preset it for a first install.
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password quillbert" \
    | debconf-set-selections
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${MISSING[@]}" >/dev/null
fi
# Brazilian settings for the demo and the screenshots (codes as 1.101, Qt's buttons in
# Portuguese).
if ! grep -qiE '^pt_BR\.utf-?8$' <<<"$(locale -a)"; then
  sed -i -E 's/^# *(pt_BR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
