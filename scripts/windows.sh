#!/usr/bin/env bash
# Cross-builds RX-M Bench for 64-bit Windows on Debian 12 and makes its NSIS installer.
#
#   scripts/windows.sh          build Qt and the libraries (once), the bench, the installer
#   scripts/windows.sh --test   the same, then runs the Windows build of the tests under wine
#
# Run as root (it installs what it needs with apt-get). Everything comes from Debian's own
# packages: the sources of Qt 6.4.2 (qtbase, qtserialport), SQLite, libpq and QCustomPlot through
# `apt-get source` with a private source list (the system's apt configuration is not touched),
# the MinGW-w64 cross compiler and NSIS.
#
# Variables:
#   RX_WIN_CACHE  where the sources, Qt and the libraries are built and kept
#                 (default: $XDG_CACHE_HOME/rxbench-windows, or ~/.cache/rxbench-windows);
#                 a second run finds them there and builds only the bench
#   RX_WIN_BUILD  the bench's build folder (default: build-windows in the source tree)
#   RX_JOBS       build jobs (default: nproc)
# The installer's path is the last line printed.
set -euo pipefail

run_tests=0
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    -h | --help)
      sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "windows.sh: unknown option $arg (--test, --help)" >&2
      exit 2
      ;;
  esac
done

src=$(cd "$(dirname "$0")/.." && pwd)
cache=${RX_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rxbench-windows}
build=${RX_WIN_BUILD:-$src/build-windows}
jobs=${RX_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
qt=$cache/qt6          # the cross-built Qt
deps=$cache/deps       # SQLite, libpq, QCustomPlot
sources=$cache/sources # the unpacked Debian sources
work=$cache/work       # build folders of the above
mkdir -p "$cache" "$sources" "$work" "$deps/include" "$deps/lib" "$deps/bin"

started=$(date +%s)
step_started=$started
step() {
  local now
  now=$(date +%s)
  echo "== $* (at $((now - started)) s)"
  step_started=$now
}
step_done() {
  echo "   done in $(($(date +%s) - step_started)) s"
}

# --- tools -----------------------------------------------------------------------------------
tools=(g++-mingw-w64-x86-64-posix nsis wine wine64 dpkg-dev tcl cmake ninja-build pkg-config
       qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libboost-dev qt6-translations-l10n)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows.sh: run as root to install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  step_done
fi

cc=$triple-gcc-posix
cxx=$triple-g++-posix
toolchain=$cache/toolchain.cmake
cat >"$toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $deps $qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if ! cmp -s "$toolchain.new" "$toolchain"; then mv "$toolchain.new" "$toolchain"; else rm "$toolchain.new"; fi

# --- sources ---------------------------------------------------------------------------------
# The machine's `deb` entries as `deb-src`, in a list of our own.
fetch_sources() {
  local apt_dir=$cache/apt
  mkdir -p "$apt_dir/lists/partial"
  local list=$apt_dir/sources.list
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # One deb822 stanza per blank-line-separated block: Types, URIs, Suites, Components, Signed-By.
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && enabled != "no")
            for (u in uris) for (s in suites)
              printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), uris[u], suites[s], comps
          types = ""; comps = ""; signed = ""; enabled = ""; delete uris; delete suites
        }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        {
          key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
          if (key == "types") types = $0
          else if (key == "uris") split($0, uris, " ")
          else if (key == "suites") split($0, suites, " ")
          else if (key == "components") comps = $0
          else if (key == "signed-by") signed = $0
          else if (key == "enabled") enabled = tolower($0)
        }
        END { flush() }' "$f"
    done
  } >"$list"
  local apt_opts=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=/nonexistent
                  -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$sources" && apt-get "${apt_opts[@]}" source --download-only -qq "$@")
}

packages=(qt6-base qt6-serialport sqlite3 postgresql-15 qcustomplot)
unpacked() { compgen -G "$sources/$1-[0-9]*/" >/dev/null; }
need=()
for p in "${packages[@]}"; do
  dir=$p
  [ "$p" = qt6-base ] && dir=qt6-base
  unpacked "$dir" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  step "fetching the sources of ${need[*]}"
  fetch_sources "${need[@]}"
  for p in "${need[@]}"; do
    dsc=$(ls "$sources"/"${p}"_*.dsc | head -n1)
    (cd "$sources" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
  done
  step_done
fi
srcdir() { compgen -G "$sources/$1-[0-9]*/" | head -n1 | sed 's:/$::'; }

# --- SQLite: the amalgamation made on the host, compiled for Windows -------------------------
if [ ! -f "$deps/lib/libsqlite3.a" ]; then
  step "SQLite"
  s=$(srcdir sqlite3)
  b=$work/sqlite3
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$s/configure" --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null)
  "$cc" -O2 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE \
    -DSQLITE_THREADSAFE=1 -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  rm -f "$b/libsqlite3.a"
  $triple-ar rcs "$b/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$deps/include/"
  cp "$b/libsqlite3.a" "$deps/lib/"
  step_done
fi

# --- libpq: the PostgreSQL client library only -----------------------------------------------
if [ ! -f "$deps/bin/libpq.dll" ]; then
  step "libpq"
  s=$(srcdir postgresql-15)
  b=$work/postgresql
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$s/configure" --host=$triple CC="$cc" --without-readline --without-zlib --without-icu \
    --without-openssl --without-gssapi --without-ldap >/dev/null)
  for d in src/include src/common src/port src/interfaces/libpq; do
    make -C "$b/$d" -j"$jobs" >/dev/null
  done
  cp "$b/src/interfaces/libpq/libpq.dll" "$deps/bin/"
  cp "$b/src/interfaces/libpq/libpq.a" "$deps/lib/libpq.dll.a"
  cp "$s/src/interfaces/libpq/libpq-fe.h" "$s/src/include/postgres_ext.h" \
    "$b/src/include/pg_config_ext.h" "$b/src/include/pg_config.h" "$deps/include/"
  step_done
fi

# --- Qt: qtbase and qtserialport -------------------------------------------------------------
if [ ! -f "$qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
  step "qtbase (the long one)"
  b=$work/qtbase
  rm -rf "$b"
  cmake -S "$(srcdir qt6-base)" -B "$b" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF -DFEATURE_opengl=ON \
    -DFEATURE_system_sqlite=ON -DSQLite3_INCLUDE_DIR="$deps/include" \
    -DSQLite3_LIBRARY="$deps/lib/libsqlite3.a" \
    -DFEATURE_sql_psql=ON -DPostgreSQL_INCLUDE_DIR="$deps/include" \
    -DPostgreSQL_TYPE_INCLUDE_DIR="$deps/include" -DPostgreSQL_LIBRARY="$deps/lib/libpq.dll.a" \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF \
    -DFEATURE_sql_db2=OFF >"$work/qtbase-configure.log" 2>&1 ||
    { tail -n 40 "$work/qtbase-configure.log"; exit 1; }
  cmake --build "$b" -j"$jobs"
  cmake --install "$b" >/dev/null
  step_done
fi
# A module or library on the cross-built Qt, configured by Qt's own cmake and installed.
qt_build() { # name source cmake-arguments...
  local name=$1 src=$2 b=$work/$1
  shift 2
  step "$name"
  rm -rf "$b"
  "$qt/bin/qt-cmake" -S "$src" -B "$b" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$b" -j"$jobs" >/dev/null
  cmake --install "$b" >/dev/null
  step_done
}
# (Called inside an if, not after ||, where a failing step would not end the script.)
if [ ! -f "$qt/lib/cmake/Qt6SerialPort/Qt6SerialPortConfig.cmake" ]; then
  qt_build qtserialport "$(srcdir qt6-serialport)" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
fi

# --- QCustomPlot (Debian's patches bring its CMake build) ------------------------------------
if [ ! -f "$deps/bin/libQCustomPlotQt6.dll" ]; then
  qt_build qcustomplot "$(srcdir qcustomplot)" -DCMAKE_INSTALL_PREFIX="$deps" -DUSE_QT_VERSION=6
fi


# --- wine, for the tests and for trying the installer ----------------------------------------
export WINEPREFIX=${WINEPREFIX:-$cache/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "a wine prefix"
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  step_done
fi

# --- the bench ---------------------------------------------------------------------------------
# Boost is used for its headers only; they serve any target.
mkdir -p "$deps/boost"
ln -sfn /usr/include/boost "$deps/boost/boost"
mingw_runtime=$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")
winpthread=$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")
runtime_dirs=("$qt/bin" "$deps/bin" "$mingw_runtime" "$winpthread")

# ctest runs each Windows test program through this under wine. Wine drops QT_* from the
# environment, so the test's variables go in through cmd's `set`; QTest writes to a file there.
emulator=$build/winerun.sh
mkdir -p "$build"
{
  echo '#!/usr/bin/env bash'
  echo '# Made by scripts/windows.sh: runs a Windows test program under wine.'
  printf 'export WINEPREFIX=%q WINEDEBUG=-all WINEDLLOVERRIDES=%q\n' "$WINEPREFIX" "mscoree,mshtml="
  printf 'dirs=(%s)\n' "$(printf '%q ' "${runtime_dirs[@]}")"
  printf 'plugins=%q\n' "$qt/plugins"
  cat <<'EOF'
WINEPATH=$(for d in "${dirs[@]}"; do winepath -w "$d"; done | paste -sd';')
export WINEPATH
# cmd takes no quotes from wine: the program is started by its name in its own folder.
name=$(basename "$1")
cd "$(dirname "$1")" || exit 1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sets="set QT_PLUGIN_PATH=$(winepath -w "$plugins")&& "
while IFS= read -r entry; do
  sets+="set $entry&& "
done < <(env | grep -E '^(QT|RX)_[A-Za-z0-9_]*=' | grep -v '[&|<>^%"]')
args=("$@")
case "$name" in
  tst_*) args+=(-o "$(winepath -w "$out/result.txt"),txt") ;;
esac
wine cmd /c "$sets$name ${args[*]}" </dev/null
rc=$?
[ -f "$out/result.txt" ] && cat "$out/result.txt"
exit $rc
EOF
} >"$emulator.new"
chmod +x "$emulator.new"
if ! cmp -s "$emulator.new" "$emulator"; then mv "$emulator.new" "$emulator"; else rm "$emulator.new"; fi

# Qt's own texts in Chinese: the translation files are the same on every platform.
mkdir -p "$qt/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$qt/translations/"
step "the bench, all programs and tests"
cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt;$deps" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBoost_NO_BOOST_CMAKE=ON -DBoost_INCLUDE_DIR="$deps/boost" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >"$build/configure.log" 2>&1 ||
  { tail -n 40 "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs"
step_done

# --- the installer -----------------------------------------------------------------------------
step "the installer"
version=$(sed -n 's/^project(rxbench VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/profiles"
cp "$build/src/rxbench.exe" "$build/src/rxsim.exe" "$stage/"
for kind in platforms styles sqldrivers imageformats; do
  mkdir -p "$stage/plugins/$kind"
done
cp "$qt/plugins/platforms/"{qwindows,qoffscreen,qminimal}.dll "$stage/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
cp "$qt/plugins/sqldrivers/"{qsqlite,qsqlpsql}.dll "$stage/plugins/sqldrivers/"
cp "$qt/plugins/imageformats/"*.dll "$stage/plugins/imageformats/"
cp "$src"/profiles/*.profile "$stage/profiles/"
cp "$src/README.md" "$stage/"
mkdir -p "$stage/translations"
cp "$qt/translations/qtbase_zh_CN.qm" "$stage/translations/"
printf '[Paths]\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$stage/qt.conf"
# The DLLs the programs and plugins import, from where the build put them; what is not there
# comes with Windows. Windows names files without regard to case (LIBPQ.dll is libpq.dll).
find_dll() {
  local d found
  for d in "$stage" "${runtime_dirs[@]}"; do
    found=$(find "$d" -maxdepth 1 -iname "$1" -print -quit)
    [ -n "$found" ] && { echo "$found"; return 0; }
  done
  return 1
}
queue=("$stage"/*.exe "$stage"/plugins/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    path=$(find_dll "$dll") || continue
    [ "$(dirname "$path")" = "$stage" ] && continue
    cp "$path" "$stage/"
    queue+=("$stage/$(basename "$path")")
  done < <($triple-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $triple-strip --strip-unneeded {} +

installer=$build/rxbench-$version-win64-setup.exe
menu='$SMPROGRAMS\RX-M Bench'
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\RX-M Bench'
nsi=$build/rxbench.nsi
winpath() { printf '%s' "${1//\//\\}"; }
{
  cat <<EOF
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
Name "RX-M Bench $version"
OutFile "$installer"
InstallDir "\$PROGRAMFILES64\\RX-M Bench"
InstallDirRegKey HKLM "Software\\RX-M Bench" "InstallDir"
RequestExecutionLevel admin
LoadLanguageFile "\${NSISDIR}\\Contrib\\Language files\\SimpChinese.nlf"
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
Section
  SetShellVarContext all
EOF
  (cd "$stage" && find . -type d | sort) | while read -r d; do
    d=${d#.}
    d=${d#/}
    echo "  SetOutPath \"\$INSTDIR${d:+\\$(winpath "$d")}\""
    (cd "$stage/$d" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "  File \"$stage/${d:+$d/}${f#./}\""
    done
  done
  cat <<EOF
  SetOutPath "\$INSTDIR"
  WriteUninstaller "\$INSTDIR\\uninstall.exe"
  WriteRegStr HKLM "Software\\RX-M Bench" "InstallDir" "\$INSTDIR"
  CreateDirectory "$menu"
  CreateShortcut "$menu\\RX-M Bench.lnk" "\$INSTDIR\\rxbench.exe"
  CreateShortcut "$menu\\RX-M Bench 演示.lnk" "\$INSTDIR\\rxbench.exe" "--demo"
  CreateShortcut "$menu\\卸载 RX-M Bench.lnk" "\$INSTDIR\\uninstall.exe"
  WriteRegStr HKLM "$key" "DisplayName" "RX-M Bench $version"
  WriteRegStr HKLM "$key" "DisplayVersion" "$version"
  WriteRegStr HKLM "$key" "DisplayIcon" "\$INSTDIR\\rxbench.exe"
  WriteRegStr HKLM "$key" "UninstallString" '"\$INSTDIR\\uninstall.exe"'
  WriteRegStr HKLM "$key" "QuietUninstallString" '"\$INSTDIR\\uninstall.exe" /S'
  WriteRegDWORD HKLM "$key" "NoModify" 1
  WriteRegDWORD HKLM "$key" "NoRepair" 1
SectionEnd
Section "Uninstall"
  SetShellVarContext all
EOF
  # What the installer put there, and the folders once empty: never anything else in them
  # (the installation folder may be one the user already had).
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    echo "  Delete \"\$INSTDIR\\$(winpath "${f#./}")\""
  done
  echo "  Delete \"\$INSTDIR\\uninstall.exe\""
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    echo "  RMDir \"\$INSTDIR\\$(winpath "${d#./}")\""
  done
  cat <<EOF
  RMDir "\$INSTDIR"
  Delete "$menu\\RX-M Bench.lnk"
  Delete "$menu\\RX-M Bench 演示.lnk"
  Delete "$menu\\卸载 RX-M Bench.lnk"
  RMDir "$menu"
  DeleteRegKey HKLM "$key"
  DeleteRegKey HKLM "Software\\RX-M Bench"
SectionEnd
EOF
} >"$nsi"
makensis -V2 "$nsi"
step_done

# --- the tests under wine ----------------------------------------------------------------------
if [ "$run_tests" = 1 ]; then
  step "the tests under wine"
  if ! (cd "$build" && ctest -j"$jobs" --output-on-failure --timeout 600); then
    echo "windows.sh: tests failed under wine" >&2
    exit 1
  fi
  step_done
fi

echo "Total: $(($(date +%s) - started)) s; the installer: $(du -h "$installer" | cut -f1)"
echo "$installer"
