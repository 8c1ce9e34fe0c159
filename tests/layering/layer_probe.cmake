# Compiles one-line files against the include path of each layer's library, as
# the build compiles that layer's own files: a header the layer may use must
# compile, and each header it may not use (a layer above it, a sibling, the
# platform's implementation or its fakes) must be refused as not found, though
# the file is there in the tree.
#
# -D COMPILER=... -D SOURCE_DIR=... -D PROBE_DIR=... -D LAYERS=a,b,...
# and for each layer PROBE_DIR/<layer>.cmake (written by the build) setting
# `dirs` (its include path), `allowed` (one header) and `refused` (a list).

set(failures 0)
string(REPLACE "," ";" layers "${LAYERS}")
foreach(layer IN LISTS layers)
  include(${PROBE_DIR}/${layer}.cmake)
  set(flags -std=c++20 -fsyntax-only)
  foreach(dir IN LISTS dirs)
    list(APPEND flags -I${dir})
  endforeach()

  set(probe ${PROBE_DIR}/${layer}_allowed.cc)
  file(WRITE ${probe} "#include \"${allowed}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${probe}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${layer}: \"${allowed}\" should build but does not:\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()

  foreach(header IN LISTS refused)
    if(NOT EXISTS ${SOURCE_DIR}/${header})
      message(SEND_ERROR "${layer}: ${header} is not in the tree; the probe proves nothing")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER ${header} id)
    set(probe ${PROBE_DIR}/${layer}_${id}.cc)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} ${flags} ${probe}
                    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    if(status EQUAL 0)
      message(SEND_ERROR "${layer}: \"${header}\" builds, but the layer may not see it")
      math(EXPR failures "${failures} + 1")
    elseif(NOT errors MATCHES "${header}[^\n]*(No such file|not found)")
      message(SEND_ERROR "${layer}: \"${header}\" fails for another reason:\n${errors}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${layer}: \"${header}\" refused")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering probes failed")
endif()
