# The reference listings (support/ReferenceListings.h): a library of their
# own, since the export names fuzz target and the benchmarks use them in
# builds without the tests too. Included from tests/, tests/fuzz/ and
# bench/; the first to come makes the target.
if(NOT TARGET quillon_referencelistings)
  add_library(quillon_referencelistings STATIC "${CMAKE_CURRENT_LIST_DIR}/ReferenceListings.cpp"
                                               "${CMAKE_CURRENT_LIST_DIR}/ReferenceListings.h")
  get_filename_component(_tests_dir "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
  target_include_directories(quillon_referencelistings PUBLIC "${_tests_dir}")
  target_link_libraries(quillon_referencelistings PUBLIC quillon_core)
endif()
