# Run by ctest as a script: see CMakeLists.txt beside it.
cmake_policy(SET CMP0057 NEW)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "${cmd}: exit ${rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS "${prefix}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

include(GNUInstallDirs)
set(lib "${CMAKE_INSTALL_LIBDIR}")
foreach(name Quillon Garvath)
  # The real file, its soname link and the development link.
  expect_file("${lib}/lib${name}.so.${VERSION}")
  expect_file("${lib}/lib${name}.so.${MAJOR}")
  expect_file("${lib}/lib${name}.so")
  if(NOT IS_SYMLINK "${prefix}/${lib}/lib${name}.so.${MAJOR}")
    message(FATAL_ERROR "lib${name}.so.${MAJOR} is not a link")
  endif()
endforeach()
expect_file("${lib}/quillon/libwin32.so.${MAJOR}")
expect_file("${lib}/cmake/Quillon/QuillonConfig.cmake")
expect_file("${lib}/cmake/Quillon/QuillonConfigVersion.cmake")
expect_file("${lib}/cmake/Quillon/QuillonTargets.cmake")
foreach(h engine/quillon/Exports.h engine/quillon/KvoTable.h extractor/garvath/Exports.h
    engine/extensions/dda/DDA.h platform/win32/types.h)
  expect_file("include/quillon/${h}")
endforeach()

# Every class or struct an installed header declares ahead (at namespace
# level) is defined in an installed header, but for the opaque ones: the
# platform's handle types and the shared representations of texts and byte
# blocks, only ever held through pointers.
file(GLOB_RECURSE headers "${prefix}/include/quillon/*.h")
set(defined HINSTANCE__ HKEY__ HWND__ HDC__ HGDIOBJ__ HBRUSH__ HPEN__ HFONT__ HRGN__ HPALETTE__ StrRep BlockRep)
set(ahead)
foreach(h IN LISTS headers)
  file(STRINGS "${h}" lines REGEX "^(class|struct) ")
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "^(class|struct) ([A-Za-z_0-9]+).*$" "\\2" name "${l}")
    if(l MATCHES "^(class|struct) [A-Za-z_0-9]+;")
      list(APPEND ahead "${name}")
    else()
      list(APPEND defined "${name}")
    endif()
  endforeach()
endforeach()
foreach(name IN LISTS ahead)
  if(NOT name IN_LIST defined)
    message(FATAL_ERROR "an installed header declares ${name} ahead, but none defines it")
  endif()
endforeach()
if(IS_DIRECTORY "${SOURCE_DIR}/data")
  file(GLOB_RECURSE data RELATIVE "${SOURCE_DIR}/data" "${SOURCE_DIR}/data/*")
  foreach(f IN LISTS data)
    expect_file("share/quillon/${f}")
  endforeach()
endif()

# The programs run from the prefix, with no library path set.
set(ENV{LD_LIBRARY_PATH} "")
foreach(program shp2kvo kvo2shp kvoinfo)
  expect_file("bin/${program}")
  run("${prefix}/bin/${program}" --version)
  if(NOT out MATCHES "^${program} ")
    message(FATAL_ERROR "${program} --version printed: ${out}")
  endif()
endforeach()
run("${prefix}/bin/shp2kvo" -q "${SOURCE_DIR}/tests/data/shapefiles/nc.shp" "${WORK_DIR}/tables")
run("${prefix}/bin/kvoinfo" "${WORK_DIR}/tables/nc.kvo")
if(NOT out MATCHES "100")
  message(FATAL_ERROR "kvoinfo of the installed programs' table: ${out}")
endif()

# A project of its own finds the package. Libraries built with the
# sanitizers need a program built with them (their run time loads first).
set(flags)
if(SANITIZE)
  set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release ${flags})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/consumer")
if(NOT out MATCHES "ok")
  message(FATAL_ERROR "consumer printed: ${out}")
endif()

# Through the installed headers alone, the consumer reads the table the
# installed programs wrote: its rows as kvoinfo -al prints them, and one
# shape in full.
run("${prefix}/bin/kvoinfo" -al "${WORK_DIR}/tables/nc.kvo")
string(FIND "${out}" "\nRow 0:" at)
if(at LESS 0)
  message(FATAL_ERROR "kvoinfo -al printed no rows: ${out}")
endif()
string(SUBSTRING "${out}" ${at} -1 rows)
run("${WORK_DIR}/consumer/consumer" "${WORK_DIR}/tables/nc.kvo")
string(FIND "${out}" "Rows: 100\n${rows}\nShape of row 0: type 5, " rows_at)
if(rows_at LESS 0)
  message(FATAL_ERROR "consumer's rows differ from kvoinfo's:\n${out}")
endif()
if(NOT out MATCHES "\nShape of row 0: type 5, [0-9]+ bytes, parts at 0\n  -81\\.[0-9]+ 36\\.[0-9]+\n.*ok\n$")
  message(FATAL_ERROR "consumer's shape of row 0: ${out}")
endif()

# A major version the package does not offer is refused.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${WORK_DIR}/consumer-next" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}" -DQUILLON_WANTED=99
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package(Quillon 99) was satisfied by ${VERSION}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
