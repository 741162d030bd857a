# A deliverable's resource script compiled into the library that holds it:
#
#   quillon_resources(<target> SCRIPT <res/Name.rc> FUNCTION <name>)
#
# quillon-rc compiles the script (and what it includes or names) at build
# time into a byte table; a generated source of <target> defines
#
#   bool <name>(HMODULE module);
#
# which registers the table's resources with the module (it returns what
# win32::RegisterResources returns). The caller declares and calls it where
# the module is registered, so no static initialiser can be dropped by the
# linker. A changed script rebuilds that table and its library only.
function(quillon_resources target)
  cmake_parse_arguments(A "" "SCRIPT;FUNCTION" "" ${ARGN})
  if(NOT A_SCRIPT OR NOT A_FUNCTION)
    message(FATAL_ERROR "quillon_resources(${target}): SCRIPT and FUNCTION are required")
  endif()
  get_filename_component(script "${A_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(stem "${script}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/res")
  set(inc "${dir}/${stem}.inc")
  add_custom_command(OUTPUT "${inc}"
    COMMAND quillon-rc -o "${inc}" --depfile "${inc}.d" --symbol kTable "${script}"
    DEPENDS quillon-rc "${script}"
    DEPFILE "${inc}.d"
    COMMENT "Compiling resources ${A_SCRIPT}"
    VERBATIM)
  set(src "${dir}/${stem}_resources.cpp")
  file(CONFIGURE OUTPUT "${src}" CONTENT
"// Registers the resources compiled from ${A_SCRIPT}.
#include \"platform/win32/module.h\"
#include \"platform/win32/resource.h\"

namespace {
#include \"${stem}.inc\"
}  // namespace

bool ${A_FUNCTION}(HMODULE module) { return win32::RegisterResources(module, kTable, kTableSize); }
")
  target_sources(${target} PRIVATE "${src}" "${inc}")
  set_source_files_properties("${src}" PROPERTIES OBJECT_DEPENDS "${inc}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
