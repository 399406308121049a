# suite_program_icon(<target> <program>)
# Builds the program's icon, every PNG size of packaging/icons/png, into the target as
# :/icons/<size>/org.telemetrysuite.<program>.png: where the desktop identity looks when
# the icon theme has none (a program run from the build tree, or the theme not installed).
# The install rules put the same sizes into the icon theme.
set(SUITE_ICON_SIZES 16x16 24x24 32x32 48x48 64x64 128x128 256x256)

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
