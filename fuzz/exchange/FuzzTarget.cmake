# zyn_fuzz_target(NAME SOURCE...): a libFuzzer target with address and
# undefined-behaviour sanitizers, linked with the WebDAV library. The class
# family's libraries are instrumented too (coverage and sanitizers), once,
# so the fuzzer sees the code it exercises. Needs clang; without it the
# target is skipped with a warning.
include_guard(GLOBAL)

set(ZYN_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                   -fno-omit-frame-pointer -g)

function(zyn_fuzz_instrument_libraries)
  get_property(done GLOBAL PROPERTY ZYN_FUZZ_LIBRARIES_INSTRUMENTED)
  if(done)
    return()
  endif()
  foreach(lib zyn_platform zyn_xml zyn_webdav)
    if(TARGET ${lib})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${ZYN_FUZZ_FLAGS})
      # Whatever links an instrumented library needs the sanitizers' runtime.
      target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ZYN_FUZZ_LIBRARIES_INSTRUMENTED ON)
endfunction()

function(zyn_fuzz_target name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "${name} needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    return()
  endif()
  zyn_fuzz_instrument_libraries()
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${ZYN_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE zyn_webdav zyn_warnings)
endfunction()
