# scripts/in-root.sh in a fake host: its locks and its use of the host's
# apt, with stand-ins for apt-get, mmdebstrap and bwrap.
add_test(NAME scripts.in_root
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/in_root_test.py -v)
set_tests_properties(scripts.in_root PROPERTIES
  ENVIRONMENT "LAUNCHER_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 300)
