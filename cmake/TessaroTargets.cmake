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
