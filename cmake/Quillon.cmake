# Build helpers shared by the folders of the tree.
#
# A subsystem is one call:
#
#   quillon_subsystem(<name> DIRS <dir>... [DEPS <target>...]
#                     [DELIVERABLE <target>] [SHARED]
#                     [TEST_DEPS <target>...] [EXCLUDE <dir>...])
#
# It builds a library from every .cpp under the given folders and their
# concept sub-folders (relative to the current source folder; each must exist
# and hold at least one source), joins it to its deliverable, and adds the
# test executable test_<name> from every .cpp under the mirrored folders in
# tests/ (tests/<path of dir>). EXCLUDE names folders inside DIRS that
# belong to another target (a deliverable's entry points), left out with
# their tests/ folders. Includes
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
#
# Installation (cmake --install) is laid out here for every target at once:
#   bin/                       programs (quillon_program, EXECUTABLE deliverables)
#   lib/                       shared deliverables, versioned, with exported
#                              CMake targets Quillon::<name>
#   lib/quillon/               the platform stand-in libraries they load
#   include/quillon/           the deliverables' public headers, laid out as
#                              in the source tree
#   lib/cmake/Quillon/         QuillonConfig.cmake and its version file
#   share/quillon/             the data files of data/
# Installed binaries find their libraries relative to themselves ($ORIGIN).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUILLON_INSTALL_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/quillon")
set(QUILLON_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/quillon")
set(QUILLON_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quillon")

# The run path of an installed binary in <install folder>: every folder of
# <targets folders> relative to it.
function(_quillon_install_rpath target from)
  set(rpath)
  foreach(to IN LISTS ARGN)
    file(RELATIVE_PATH rel "/${from}" "/${to}")
    if(rel STREQUAL "")
      list(APPEND rpath "$ORIGIN")
    else()
      list(APPEND rpath "$ORIGIN/${rel}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
endfunction()

# Installs a program to bin/.
function(_quillon_install_program target)
  _quillon_install_rpath(${target} "${CMAKE_INSTALL_BINDIR}"
    "${CMAKE_INSTALL_LIBDIR}" "${QUILLON_INSTALL_PRIVATE_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endfunction()

# The headers that the given headers include from the repository root
# ("folder/file.h"), the given ones too, as paths relative to the root.
function(_quillon_header_closure out)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo h)
    if(h IN_LIST done)
      continue()
    endif()
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${h}")
      message(FATAL_ERROR "public header ${h} does not exist")
    endif()
    list(APPEND done "${h}")
    file(STRINGS "${CMAKE_SOURCE_DIR}/${h}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(l IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" inc "${l}")
      if(EXISTS "${CMAKE_SOURCE_DIR}/${inc}")
        list(APPEND todo "${inc}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()

define_property(GLOBAL PROPERTY QUILLON_CLAIMED_TEST_DIRS
  BRIEF_DOCS "tests/ folders built by some target" FULL_DOCS "internal")
define_property(GLOBAL PROPERTY QUILLON_DELIVERABLES
  BRIEF_DOCS "deliverable targets" FULL_DOCS "internal")

function(_quillon_claim_test_dir dir)
  set_property(GLOBAL APPEND PROPERTY QUILLON_CLAIMED_TEST_DIRS "${dir}")
endfunction()

# Drops from the list variable `var` the files under any of the folders
# (absolute, each ending with '/').
function(_quillon_drop_under var folders)
  set(kept)
  foreach(f IN LISTS ${var})
    set(drop FALSE)
    foreach(x IN LISTS folders)
      string(FIND "${f}" "${x}" at)
      if(at EQUAL 0)
        set(drop TRUE)
      endif()
    endforeach()
    if(NOT drop)
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Adds the test executable <name> from the .cpp files of the given absolute
# tests/ folders (those under EXCLUDE left out); does nothing when they hold
# none.
function(_quillon_test_target name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp)
    _quillon_drop_under(s "${A_EXCLUDE}")
    list(APPEND srcs ${s})
    _quillon_claim_test_dir("${d}")
    foreach(f IN LISTS s)
      get_filename_component(fd "${f}" DIRECTORY)
      _quillon_claim_test_dir("${fd}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES srcs)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The test framework's headers are most of a test's compile time: the
  # unoptimised builds (the sanitizer one) precompile them. Optimised builds
  # do not, since GCC 12 then reports false bounds warnings in the
  # framework's inlined code.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QUILLON_TEST_HELPER_DIR="${CMAKE_BINARY_DIR}/tests")
  # Sanitized programs run several times slower: the end-to-end runs of the
  # main job need the longer limit there.
  set(timeout 300)
  if(QUILLON_SANITIZE OR QUILLON_TSAN)
    set(timeout 900)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
endfunction()

function(quillon_subsystem name)
  cmake_parse_arguments(A "SHARED" "DELIVERABLE" "DIRS;DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  if(NOT A_DIRS)
    message(FATAL_ERROR "quillon_subsystem(${name}): no DIRS given")
  endif()
  # Folders inside DIRS that belong to another target (a deliverable's entry
  # points), with their tests/ folders.
  set(excluded)
  foreach(x IN LISTS A_EXCLUDE)
    get_filename_component(xabs "${x}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH xrel "${CMAKE_SOURCE_DIR}" "${xabs}")
    list(APPEND excluded "${xabs}/" "${CMAKE_SOURCE_DIR}/tests/${xrel}/")
  endforeach()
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
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${abs}/*.cpp)
    _quillon_drop_under(s "${excluded}")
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
      CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    # Loaded by the deliverables and programs, never linked by users: no
    # development link, and a folder of their own beside the deliverables.
    _quillon_install_rpath(${name} "${QUILLON_INSTALL_PRIVATE_LIBDIR}"
      "${QUILLON_INSTALL_PRIVATE_LIBDIR}" "${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${name} LIBRARY DESTINATION "${QUILLON_INSTALL_PRIVATE_LIBDIR}" NAMELINK_SKIP)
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

  _quillon_test_target(test_${name} DIRS ${test_dirs} LIBS ${name} ${A_TEST_DEPS} EXCLUDE ${excluded})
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

# quillon_program(<target> <source>... [OUTPUT_NAME <name>] [LIBS <target>...])
# A command-line program, installed to bin/.
function(quillon_program name)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "LIBS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  _quillon_install_program(${name})
endfunction()

# quillon_deliverable(<target> SHARED|EXECUTABLE DIRS <dir>... [EXPORTS <file>]
#                     [HEADERS <header>...] [LIBS <target>...])
# The deliverable's own sources; its subsystems join it through their
# DELIVERABLE argument. A shared deliverable exports only the symbols named in
# its version script (EXPORTS) and marked with default visibility; HEADERS
# (paths from the repository root) declare them for users and are installed
# with every header they include from the tree.
function(quillon_deliverable name)
  cmake_parse_arguments(A "SHARED;EXECUTABLE" "EXPORTS" "DIRS;LIBS;HEADERS" ${ARGN})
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

  if(A_SHARED)
    add_library(Quillon::${name} ALIAS ${name})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QUILLON_EXPORTED ${name})
    _quillon_install_rpath(${name} "${CMAKE_INSTALL_LIBDIR}"
      "${CMAKE_INSTALL_LIBDIR}" "${QUILLON_INSTALL_PRIVATE_LIBDIR}")
    install(TARGETS ${name} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
    _quillon_header_closure(headers ${A_HEADERS})
    foreach(h IN LISTS headers)
      get_filename_component(dir "${h}" DIRECTORY)
      install(FILES "${CMAKE_SOURCE_DIR}/${h}" DESTINATION "${QUILLON_INSTALL_INCLUDEDIR}/${dir}")
    endforeach()
  else()
    _quillon_install_program(${name})
  endif()
endfunction()

# The package: imported targets, config and version files, data files.
# The targets file is written here rather than by install(EXPORT): the
# deliverables link the platform libraries privately, and users need neither
# those as targets nor the static parts the deliverables hold whole.
function(_quillon_install_package)
  get_property(exported GLOBAL PROPERTY QUILLON_EXPORTED)
  set(targets "# Imported targets of the installed Quillon libraries.\n")
  string(APPEND targets "get_filename_component(_quillon_prefix \"\${CMAKE_CURRENT_LIST_DIR}/@QUILLON_CMAKEDIR_UP@\" ABSOLUTE)\n")
  foreach(t IN LISTS exported)
    string(APPEND targets "if(NOT TARGET Quillon::${t})\n"
      "  add_library(Quillon::${t} SHARED IMPORTED)\n"
      "  set_target_properties(Quillon::${t} PROPERTIES\n"
      "    IMPORTED_LOCATION \"\${_quillon_prefix}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${t}>\"\n"
      "    IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:${t}>\"\n"
      "    INTERFACE_INCLUDE_DIRECTORIES \"\${_quillon_prefix}/${QUILLON_INSTALL_INCLUDEDIR}\"\n"
      "    INTERFACE_COMPILE_FEATURES cxx_std_20)\n"
      "endif()\n")
  endforeach()
  string(APPEND targets "unset(_quillon_prefix)\n")
  file(RELATIVE_PATH up "/${QUILLON_INSTALL_CMAKEDIR}" "/")
  string(REPLACE "@QUILLON_CMAKEDIR_UP@" "${up}" targets "${targets}")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/QuillonTargets.cmake" CONTENT "${targets}")
  install(FILES "${CMAKE_BINARY_DIR}/QuillonTargets.cmake" DESTINATION "${QUILLON_INSTALL_CMAKEDIR}")
  set(config "${CMAKE_BINARY_DIR}/QuillonConfig.cmake")
  file(WRITE "${CMAKE_BINARY_DIR}/QuillonConfig.cmake.in" [=[
# Quillon's libraries as imported targets: Quillon::Quillon (the engine) and
# Quillon::Garvath (the extraction application). Quillon_DATA_DIR holds the
# installed data files.
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/QuillonTargets.cmake")
set_and_check(Quillon_INCLUDE_DIR "@PACKAGE_QUILLON_INSTALL_INCLUDEDIR@")
set(Quillon_DATA_DIR "@PACKAGE_QUILLON_INSTALL_DATADIR@")
set(Quillon_LIBRARIES Quillon::Quillon)
check_required_components(Quillon)
]=])
  set(QUILLON_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/quillon")
  configure_package_config_file("${CMAKE_BINARY_DIR}/QuillonConfig.cmake.in" "${config}"
    INSTALL_DESTINATION "${QUILLON_INSTALL_CMAKEDIR}"
    PATH_VARS QUILLON_INSTALL_INCLUDEDIR QUILLON_INSTALL_DATADIR)
  write_basic_package_version_file("${CMAKE_BINARY_DIR}/QuillonConfigVersion.cmake"
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES "${config}" "${CMAKE_BINARY_DIR}/QuillonConfigVersion.cmake"
    DESTINATION "${QUILLON_INSTALL_CMAKEDIR}")
  # Read when installing: files added to data/ later need no new configure.
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/" DESTINATION "${QUILLON_INSTALL_DATADIR}" OPTIONAL)
endfunction()

function(quillon_finish)
  _quillon_install_package()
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

# The file name the loader finds lib<library> by (its SONAME), from the
# libraries pkg_check_modules found for <module>; for a library bound on
# first use (platform/win32/on_demand.h).
function(quillon_soname out module library)
  foreach(path IN LISTS ${module}_LINK_LIBRARIES)
    get_filename_component(name "${path}" NAME_WE)
    if(name STREQUAL "lib${library}")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${path}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
      if(rc EQUAL 0 AND dump MATCHES "SONAME +([^ \n]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "the file name of lib${library} is not known (${${module}_LINK_LIBRARIES})")
endfunction()
