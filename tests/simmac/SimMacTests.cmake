# Run by CTest: registers each test of qrvn_simmac_tests to run inside the simulated Mac of its
# scenario. QRVN_SIMMAC_LIST holds "<test> <scenario>" lines (written after each build).
if(NOT EXISTS "${QRVN_SIMMAC_LIST}")
  add_test(qrvn_simmac_tests_NOT_BUILT qrvn_simmac_tests_NOT_BUILT)
  return()
endif()
file(STRINGS "${QRVN_SIMMAC_LIST}" qrvn_simmac_lines)
foreach(line IN LISTS qrvn_simmac_lines)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 scenario)
  add_test("simmac.${name}" "${QRVN_SIMMAC_ENTER}" --scenario "${scenario}" --
           "${QRVN_SIMMAC_PROGRAM}" "--gtest_filter=${name}")
  set_tests_properties("simmac.${name}" PROPERTIES LABELS simmac TIMEOUT 120 COST 1
                       ENVIRONMENT "SIMMAC_SUDO_HELPER=${QRVN_SIMMAC_HELPER};SIMMAC_CACHE=${QRVN_SIMMAC_CACHE};SIMMAC_INTERNET_CA=${QRVN_SIMMAC_INTERNET_CA}")
endforeach()
