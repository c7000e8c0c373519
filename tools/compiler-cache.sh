# Sourced by tools/test.sh and tools/run.sh. The compiler cache keys on what
# the compiler is given; with the project root as its base folder, paths
# below the root are given relative to the build folder, and the build
# folder itself is left out of the key, so a clone at another path (a
# submission checked elsewhere) is served what an earlier clone built.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
