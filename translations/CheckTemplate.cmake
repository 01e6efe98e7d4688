# Runs lupdate on a copy of the committed template and fails when the result
# differs: a text added, changed or removed in the sources without renewing
# the template (target ombrel_translations_template).
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
configure_file(${TEMPLATE} ${SCRATCH}/ombrel.ts COPYONLY)
execute_process(COMMAND ${LUPDATE} ${OPTIONS} ${SOURCES} -ts ${SCRATCH}/ombrel.ts
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${_out}")
endif()
file(READ ${TEMPLATE} _committed)
file(READ ${SCRATCH}/ombrel.ts _fresh)
if(NOT _committed STREQUAL _fresh)
  execute_process(COMMAND diff -u ${TEMPLATE} ${SCRATCH}/ombrel.ts)
  message(FATAL_ERROR "translations/ombrel.ts is not current: build the target ombrel_translations_template")
endif()
message(STATUS "translations/ombrel.ts is current")
