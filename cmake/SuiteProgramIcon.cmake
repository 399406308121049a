# suite_program_icon(<target> <program>)
# Builds the program's icon, every PNG size of packaging/icons/png, into the target as
# :/icons/<size>/org.telemetrysuite.<program>.png: where the desktop identity looks when
# the icon theme has none (a program run from the build tree, or the theme not installed).
# The install rules put the same sizes into the icon theme.
# The sizes are the folders packaging/icons/render.sh made; it alone lists them.
file(GLOB SUITE_ICON_SIZES LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/packaging/icons/png
  CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/icons/png/*x*)
if(NOT SUITE_ICON_SIZES)
  message(FATAL_ERROR "packaging/icons/png holds no icon sizes: run packaging/icons/render.sh")
endif()

function(suite_program_icon target program)
  set(base ${CMAKE_SOURCE_DIR}/packaging/icons/png)
  set(files "")
  foreach(size ${SUITE_ICON_SIZES})
    set(file ${base}/${size}/org.telemetrysuite.${program}.png)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "suite_program_icon(${target}): no ${file} (packaging/icons/render.sh makes it)")
    endif()
    list(APPEND files ${file})
  endforeach()
  qt_add_resources(${target} program_icon PREFIX /icons BASE ${base} FILES ${files})
endfunction()
