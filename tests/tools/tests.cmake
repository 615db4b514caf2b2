# The porter's tools as a porter runs them: make_disc_manifest on images
# from the image writer, what it writes and what it refuses.
add_test(NAME tools.make_disc_manifest
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_disc_manifest_test.py -v)
set_tests_properties(tools.make_disc_manifest PROPERTIES
  ENVIRONMENT "MAKE_DISC_MANIFEST=$<TARGET_FILE:make_disc_manifest>;MAKE_DISC_IMAGE=$<TARGET_FILE:make_disc_image>;PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 120)
