# run_check(NAME STATUS HOLDS COMMAND...): COMMAND exits with STATUS and
# prints something matching HOLDS; a miss is added to `failures`, which the
# including script reports.
function(run_check name status holds)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT result STREQUAL status)
    set(failures "${failures}  ${name}: exit status ${result}, not ${status}\n${out}${err}\n" PARENT_SCOPE)
  elseif(NOT "${out}${err}" MATCHES "${holds}")
    set(failures "${failures}  ${name}: the output does not hold /${holds}/:\n${out}${err}\n" PARENT_SCOPE)
  endif()
endfunction()
