# Sourced by scripts/test and scripts/run. The project builds with clang:
# GCC 12 miscompiles some coroutine code (temporaries in co_await expressions
# destroyed twice), and coroutines are everywhere here.
TESSARO_CMAKE_COMPILERS="-DCMAKE_C_COMPILER=${CC:-clang} -DCMAKE_CXX_COMPILER=${CXX:-clang++}"
