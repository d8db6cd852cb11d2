# Shared compile options for every target of the project.
#
# The rails: standard C++ only, a function that falls off its end without a
# value is an error, no Q_FOREACH, strict container iterators, and no
# implicit conversions between 8-bit text and QString or QByteArray (say
# which encoding: QStringLiteral, u"..."_s, QLatin1String, toUtf8).
#
# TEST_CODE (the tests, their fakes, the benchmarks and the local server):
# every rail but the three text conversions, which their fixtures still use.
function(tessaro_target_defaults target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "TEST_CODE" "" "")
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wno-unused-parameter
                                       -Werror=return-type>)
    target_compile_definitions(${target} PRIVATE
        QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_NO_FOREACH QT_STRICT_ITERATORS)
    if(NOT arg_TEST_CODE)
        target_compile_definitions(${target} PRIVATE
            QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)
    endif()
endfunction()

# Unity (jumbo) builds: each batch of a target's sources compiles as one
# translation unit, so the Qt, QCoro and standard headers are parsed, and
# their inline functions and templates optimised, once per batch instead of
# once per file. It halves the work of a clean build; scripts/test (and so
# .ci/run) turns it on. It stays off by default because a change to one file
# then recompiles its whole batch. File-local names (anonymous namespaces,
# static functions) must therefore be unique within a target; a file that
# cannot share a translation unit (C headers whose macros leak, such as
# Xlib's) carries SKIP_UNITY_BUILD_INCLUSION.
option(TESSARO_UNITY_BUILD "Compile each target in batches of sources (clean builds, CI)" OFF)
set(TESSARO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
function(tessaro_unity_build target)
    if(TESSARO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${TESSARO_UNITY_BATCH_SIZE})
    endif()
endfunction()
