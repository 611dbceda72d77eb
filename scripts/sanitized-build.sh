# Sourced by scripts/run-sanitized and scripts/run-fuzz: compiler, flags and
# configure step of the sanitizer builds.
#
# SANITIZE_CC / SANITIZE_CXX choose the compiler (default clang/clang++, else
# gcc/g++). The flags come through the environment (CC, CXX, CFLAGS,
# CXXFLAGS, MIREL_SANITIZE, the ccache launchers) so that nested builds of the
# tree, such as the integration suite's second build of the program, are
# built the same way.

sanitized_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# sanitized_env <sanitizers>
sanitized_env() {
  local cc cxx debug
  if [ -n "${SANITIZE_CXX:-}" ]; then
    cc="${SANITIZE_CC:-gcc}" cxx="$SANITIZE_CXX"
  elif command -v clang++ >/dev/null; then
    cc=clang cxx=clang++
  else
    cc=gcc cxx=g++
  fi
  # Quick to build, line tables for full stacks, assertions on. The build
  # type is one of our own, so these are the only optimisation flags, also
  # in nested builds.
  if [[ "$cxx" == *clang* ]]; then debug=-gline-tables-only; else debug=-g1; fi
  export CC="$cc" CXX="$cxx" CFLAGS="-O1 $debug" CXXFLAGS="-O1 $debug" MIREL_SANITIZE="$1"
  # Most objects of the nested build equal the outer build's; ccache serves
  # them when the build folder is not part of the hash.
  if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_NOHASHDIR=1
  fi
}

sanitized_is_clang() { [[ "${CXX:-}" == *clang* ]]; }

# sanitized_configure <folder> <sanitizers> [cmake arguments...]
sanitized_configure() {
  local dir="$1" sanitizers="$2"
  shift 2
  sanitized_env "$sanitizers"
  mkdir -p "$dir"
  cmake -S "$sanitized_repo" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Sanitized -DMIREL_SANITIZE="$sanitizers" \
    -DMIREL_BUILD_TESTS=ON -DMIREL_BUILD_BENCH=OFF "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
}

# The AddressSanitizer + UBSan build holds the tests and, with clang, the
# libFuzzer targets (the code carries coverage instrumentation, which the
# tests do not mind), so the fuzz runs need no build of their own.
sanitized_configure_asan() {
  local dir="$1" fuzz=OFF
  sanitized_env address,undefined
  if sanitized_is_clang; then fuzz=ON; fi
  sanitized_configure "$dir" address,undefined -DMIREL_FUZZ="$fuzz"
}
