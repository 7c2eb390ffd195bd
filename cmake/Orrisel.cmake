# Helpers shared by every folder's CMakeLists.txt.
#
# A library is every .cpp below its folder: adding a module needs no CMake
# edit. A folder with no sources yet becomes an interface library, so its
# dependents link the same way before and after its first module lands.

function(orrisel_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE qrc CONFIGURE_DEPENDS ${dir}/*.qrc)
  if(sources)
    add_library(${name} STATIC ${sources} ${qrc})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest binary from the .cpp files directly in `dir` and in its
# SUBDIRS, registered with CTest under `label`. Qt tests run offscreen;
# sanitizer reports fail the test.
function(orrisel_test_binary name dir label)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  set(globs ${dir}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${dir}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORRISEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORRISEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ORRISEL_SHOTS_DIR="${CMAKE_BINARY_DIR}/shots")
  # Binaries that bring their own main() (Qt tests need a QApplication) link gtest only.
  set(has_main FALSE)
  foreach(src ${sources})
    file(STRINGS ${src} main_line REGEX "^int main\\(")
    if(main_line)
      set(has_main TRUE)
    endif()
  endforeach()
  if(NOT has_main)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # List-valued properties do not survive gtest_discover_tests (each item
  # after the first turns into a property name), so a script included after
  # the discovered tests sets them on every test of the binary.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file} "foreach(t IN LISTS ${name}_TESTS)
  set_tests_properties(\"\${t}\" PROPERTIES
    LABELS \"${label}\"
    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# A subsystem's tests: the folder itself and its SUBDIRS (one per layer of
# the code) are one binary; its subfolders `peer/`, `multiprocess/` and
# `e2e/` are binaries of their own with those labels added.
function(orrisel_tests name subdir label)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${subdir})
  orrisel_test_binary(${name}_tests ${dir} ${label} DEPS ${ARG_DEPS} SUBDIRS ${ARG_SUBDIRS})
  foreach(extra peer multiprocess e2e)
    orrisel_test_binary(${name}_${extra}_tests ${dir}/${extra} "${label};${extra}" DEPS ${ARG_DEPS})
  endforeach()
endfunction()
