include(GoogleTest)

# Helpers shared by the folders of the tree.
#
# Sources are globbed per folder (CONFIGURE_DEPENDS), so adding a file to a
# folder needs no CMake edit; a folder with special needs lists its own.

# quillon_static_library(<name> DIRS <dir>... [LIBS <lib>...] [INCLUDES <dir>...])
# A static library from every .cpp of the given folders (relative to the
# current source folder). INCLUDES are public include folders.
function(quillon_static_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS;INCLUDES" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # An interface-only library until its first source arrives.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_INCLUDES})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# quillon_test(<name> DIR <dir> LIBS <lib>...)
# One GoogleTest executable from every .cpp of a tests/ folder.
function(quillon_test name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QUILLON_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
