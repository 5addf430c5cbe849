#!/bin/sh
# Builds one target in a separate clang build with sanitizer flags, then runs it.
# usage: sanitizer_run.sh thread|fuzzer SOURCE_DIR BUILD_DIR TARGET [ARGS...]
mode="$1"; src="$2"; dir="$3"; target="$4"; shift 4
if ! command -v clang++ >/dev/null 2>&1; then echo "clang++ not found: sanitizer test skipped"; exit 77; fi
case "$mode" in
    thread) flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
    fuzzer) flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" ;;
    *) echo "unknown mode $mode"; exit 2 ;;
esac
cmake -S "$src" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DDOZIZA_SANITIZER="$mode" -DDOZIZA_BUILD_BENCH=OFF \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j2 --target "$target" >"$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; exit 1; }
exec "$dir/bin/$target" "$@"
