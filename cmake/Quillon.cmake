# Build helpers shared by the folders of the tree.
#
# A subsystem is one call:
#
#   quillon_subsystem(<name> DIRS <dir>... [DEPS <target>...]
#                     [DELIVERABLE <target>] [SHARED]
#                     [TEST_DEPS <target>...])
#
# It builds a library from every .cpp of the given folders (relative to the
# current source folder; each must exist and hold at least one source), joins
# it to its deliverable, and adds the test executable test_<name> from every
# .cpp of the mirrored folders under tests/ (tests/<path of dir>). Includes
# are always written from the repository root, which every target has on its
# include path.
#
# SHARED makes a shared library with default visibility (the platform
# stand-in: one copy of its process-wide state per process). Everything else
# is a static library compiled with hidden visibility; deliverables export
# only what they mark explicitly.
#
# quillon_finish(), called once at the end of the top-level CMakeLists, links
# each deliverable's parts whole into it and fails the configure step when a
# tests/ folder holds sources that no subsystem or test call claimed.

define_property(GLOBAL PROPERTY QUILLON_CLAIMED_TEST_DIRS
  BRIEF_DOCS "tests/ folders built by some target" FULL_DOCS "internal")
define_property(GLOBAL PROPERTY QUILLON_DELIVERABLES
  BRIEF_DOCS "deliverable targets" FULL_DOCS "internal")

function(_quillon_claim_test_dir dir)
  set_property(GLOBAL APPEND PROPERTY QUILLON_CLAIMED_TEST_DIRS "${dir}")
endfunction()

# Adds the test executable <name> from the .cpp files of the given absolute
# tests/ folders; does nothing when they hold none.
function(_quillon_test_target name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    _quillon_claim_test_dir("${d}")
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QUILLON_TEST_HELPER_DIR="${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

function(quillon_subsystem name)
  cmake_parse_arguments(A "SHARED" "DELIVERABLE" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  if(NOT A_DIRS)
    message(FATAL_ERROR "quillon_subsystem(${name}): no DIRS given")
  endif()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_subsystem(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  set(srcs)
  set(test_dirs)
  foreach(d IN LISTS A_DIRS)
    get_filename_component(abs "${d}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${abs}")
      message(FATAL_ERROR "quillon_subsystem(${name}): folder ${d} does not exist")
    endif()
    file(GLOB s CONFIGURE_DEPENDS ${abs}/*.cpp)
    if(NOT s)
      message(FATAL_ERROR "quillon_subsystem(${name}): folder ${d} holds no .cpp source")
    endif()
    list(APPEND srcs ${s})
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
    list(APPEND test_dirs "${CMAKE_SOURCE_DIR}/tests/${rel}")
  endforeach()

  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  else()
    add_library(${name} STATIC ${srcs})
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})

  if(A_DELIVERABLE)
    set_property(GLOBAL APPEND PROPERTY QUILLON_PARTS_${A_DELIVERABLE} ${name})
  endif()

  _quillon_test_target(test_${name} DIRS ${test_dirs} LIBS ${name} ${A_TEST_DEPS})
endfunction()

# quillon_tests(<name> DIRS <tests folder>... LIBS <target>...)
# A test executable for targets that are not subsystems (programs and their
# front-end libraries); folders relative to the repository root.
function(quillon_tests name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(abs)
  foreach(d IN LISTS A_DIRS)
    list(APPEND abs "${CMAKE_SOURCE_DIR}/${d}")
  endforeach()
  _quillon_test_target(${name} DIRS ${abs} LIBS ${A_LIBS})
endfunction()

# quillon_deliverable(<target> SHARED|EXECUTABLE DIRS <dir>... [EXPORTS <file>]
#                     [LIBS <target>...])
# The deliverable's own sources; its subsystems join it through their
# DELIVERABLE argument. A shared deliverable exports only the symbols named in
# its version script (EXPORTS) and marked with default visibility.
function(quillon_deliverable name)
  cmake_parse_arguments(A "SHARED;EXECUTABLE" "EXPORTS" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "quillon_deliverable(${name}): no sources")
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    if(A_EXPORTS)
      get_filename_component(script "${A_EXPORTS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${script}")
    endif()
  else()
    add_executable(${name} ${srcs})
  endif()
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUILLON_DELIVERABLES ${name})
endfunction()

function(quillon_finish)
  # Each static part is pulled in whole once, ahead of the normal link line;
  # the normal line then only brings their dependencies (members already
  # loaded are not extracted again, so nothing is defined twice).
  get_property(deliverables GLOBAL PROPERTY QUILLON_DELIVERABLES)
  foreach(del IN LISTS deliverables)
    get_property(parts GLOBAL PROPERTY QUILLON_PARTS_${del})
    set(whole)
    foreach(part IN LISTS parts)
      list(APPEND whole "$<TARGET_FILE:${part}>")
    endforeach()
    if(whole)
      target_link_options(${del} PRIVATE "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive")
      target_link_libraries(${del} PRIVATE ${parts})
    endif()
  endforeach()

  # Every tests/ folder with sources must belong to a test target.
  get_property(claimed GLOBAL PROPERTY QUILLON_CLAIMED_TEST_DIRS)
  file(GLOB_RECURSE test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  set(orphans)
  foreach(src IN LISTS test_srcs)
    get_filename_component(dir "${src}" DIRECTORY)
    if(dir MATCHES "^${CMAKE_SOURCE_DIR}/tests/(helpers|data)(/|$)")
      continue()
    endif()
    list(FIND claimed "${dir}" at)
    if(at EQUAL -1)
      list(APPEND orphans "${dir}")
    endif()
  endforeach()
  if(orphans)
    list(REMOVE_DUPLICATES orphans)
    message(FATAL_ERROR "test folders that no subsystem claims (their tests would never build): ${orphans}")
  endif()
endfunction()
