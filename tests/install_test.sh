#!/usr/bin/env bash
# Install and start-up checks run by ctest:
#   install_test.sh install|validate|package|open-capture BUILD_DIR SOURCE_DIR
set -euo pipefail
mode=$1 build=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
install)
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  expected=(
    bin/capdecode
    bin/capdecode-cli
    share/applications/de.capdecode.capdecode.desktop
    share/capdecode/examples/capdecode.INI
    share/capdecode/examples/daten/COR55-0.CAP
    share/capdecode/help/capdecode-hilfe.html
    share/icons/hicolor/scalable/apps/capdecode.svg
    share/man/man1/capdecode-cli.1.gz
    share/man/man1/capdecode.1.gz
    share/doc/capdecode/copyright
    share/doc/capdecode/changelog.gz
    share/metainfo/de.capdecode.capdecode.metainfo.xml
    share/mime/packages/capdecode.xml
  )
  status=0
  for f in "${expected[@]}"; do
    [ -e "$work/prefix/$f" ] || { echo "missing after install: $f"; status=1; }
  done
  if find "$work/prefix" -name '*.TXT' -o -name '*.log' -o -name .gitignore | grep .; then
    echo "generated files were installed"; status=1
  fi
  "$work/prefix/bin/capdecode-cli" --help | grep -q -- --drive || { echo "installed CLI does not run"; status=1; }
  exit $status
  ;;
validate)
  # The desktop entry and the AppStream metadata as installed; any message fails.
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  status=0
  out=$(desktop-file-validate "$work/prefix/share/applications/de.capdecode.capdecode.desktop" 2>&1) || status=1
  [ -z "$out" ] || { echo "$out"; status=1; }
  out=$(appstreamcli validate --no-net --strict \
    "$work/prefix/share/metainfo/de.capdecode.capdecode.metainfo.xml" 2>&1) || { echo "$out"; status=1; }
  grep -E '^[EWIP]: ' <<<"$out" && status=1
  # The version is the CMake project's; the man page and the metadata repeat it.
  version=$("$work/prefix/bin/capdecode-cli" --version | cut -d' ' -f2)
  grep -q "<release version=\"$version\"" "$work/prefix/share/metainfo/de.capdecode.capdecode.metainfo.xml" ||
    { echo "the metadata's release is not $version"; status=1; }
  for page in capdecode-cli.1 capdecode.1; do
    zgrep -q "^\.TH .* \"capdecode ${version%.*}\"" "$work/prefix/share/man/man1/$page.gz" ||
      { echo "the version of man page $page is not ${version%.*}"; status=1; }
  done
  exit $status
  ;;
package)
  (cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
  deb=$(ls "$work"/pkg/capdecode_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  status=0
  for dep in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 qt6-translations-l10n fonts-liberation2; do
    grep -q "$dep" <<<"$depends" || { echo "missing dependency: $dep"; status=1; }
  done
  dpkg-deb -c "$deb" >"$work/contents"
  for f in ./usr/bin/capdecode ./usr/bin/capdecode-cli ./usr/share/capdecode/help/capdecode-hilfe.html; do
    grep -q " $f\$" "$work/contents" || { echo "not in the package: $f"; status=1; }
  done
  # Debian's own check of the package: any error or warning fails.
  out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [ -z "$out" ] || { echo "lintian:"; echo "$out"; status=1; }
  exit $status
  ;;
open-capture)
  cp -r "$source/examples/." "$work/"
  rm -f "$work"/daten/*.TXT "$work"/log/*.log
  cd "$work"
  # The toolkit's own options before the capture: logged as given, not taken for a capture.
  QT_QPA_PLATFORM=offscreen "$build/capdecode" -style fusion daten/COR55-0.CAP &
  pid=$!
  for _ in $(seq 100); do
    [ -s daten/COR55-0.TXT ] && tail -n 1 daten/COR55-0.TXT | grep -q "Ende der Fahrt" && break
    sleep 0.1
  done
  # SIGTERM closes the window as its close box does: the program ends
  # normally, with the logs' closing lines.
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || { echo "SIGTERM ended the program with status $rc"; exit 1; }
  tail -n 1 log/capdecode.log | grep -q -- "^- zu  \*\* " || { echo "the main log was not closed"; exit 1; }
  tail -n +10 daten/COR55-0.TXT | cmp - "$source/tests/data/COR55-0.expected"
  echo "the capture named at start was decoded"
  sed -n 2p log/capdecode.log | tr -d '\r' | grep -qx -- "parameter= -style fusion daten/COR55-0.CAP " ||
    { echo "command line not logged as given: $(sed -n 2p log/capdecode.log)"; exit 1; }
  ;;
esac
