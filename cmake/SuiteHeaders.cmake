# suite_public_headers(<target> PREFIX <prefix> <header>...)
# For a target whose headers sit beside its sources: its one public include folder is a
# folder of the build tree holding links to the named headers (paths relative to the
# calling folder) under <prefix>/, so users see those and nothing else of the folder,
# include them as "<prefix>/Header.h", and two targets sharing a folder export only their
# own.  The target itself still compiles against its whole source folder.  Links, not
# copies: errors and edits point at the real file.
function(suite_public_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 SPH "" "PREFIX" "")
  if(NOT SPH_PREFIX)
    message(FATAL_ERROR "suite_public_headers(${target}): give PREFIX, the folder users include its headers by")
  endif()
  set(public ${CMAKE_BINARY_DIR}/public/${target})
  file(REMOVE_RECURSE ${public})  # a header taken off the list must not linger
  file(MAKE_DIRECTORY ${public}/${SPH_PREFIX})
  foreach(header ${SPH_UNPARSED_ARGUMENTS})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "suite_public_headers(${target}): no ${source}")
    endif()
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${source} ${public}/${SPH_PREFIX}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${public})
  else()
    target_include_directories(${target} PUBLIC ${public} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()
