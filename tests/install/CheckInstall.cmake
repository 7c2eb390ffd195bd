# Installs the build into a fresh prefix whose path holds blanks and Korean
# letters, and checks what a desktop needs to start the ledger from its menu:
# the program, the desktop entry naming it, the icons and the help document.
# Given: BUILD_DIR, PREFIX. desktop-file-validate must be on the machine.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}):\n${output}")
endif()

set(program "${PREFIX}/bin/orrisel")
set(entry "${PREFIX}/share/applications/orrisel.desktop")
foreach(file "${program}" "${entry}" "${PREFIX}/share/orrisel/Lumbra.html"
             "${PREFIX}/share/icons/hicolor/48x48/apps/orrisel.png"
             "${PREFIX}/share/icons/hicolor/96x96/apps/orrisel.png")
  if(NOT EXISTS "${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  fail("${program} is not executable")
endif()

# Every line the menu reads, as the entry must hold it.
file(STRINGS "${entry}" lines ENCODING UTF-8)
foreach(expected "[Desktop Entry]" "Type=Application" "Name=Orrisel" "Exec=\"${program}\"" "Icon=orrisel"
                 "Terminal=false" "Categories=Office;Finance;")
  if(NOT expected IN_LIST lines)
    string(JOIN "\n" shown ${lines})
    fail("the desktop entry lacks the line ${expected}:\n${shown}")
  endif()
endforeach()
# The icons are pictures of the sizes their folders name.
foreach(size 48 96)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/orrisel.png" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 16 dimensions)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    fail("icon ${size} is not a PNG picture")
  endif()
  # Width and height: 32-bit big-endian numbers after the IHDR chunk's head.
  math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" digits)
  math(EXPR zeros "8 - ${digits}")
  string(REPEAT "0" ${zeros} pad)
  string(TOLOWER "${pad}${hex}${pad}${hex}" wanted)
  if(NOT dimensions STREQUAL wanted)
    fail("icon ${size} is ${dimensions}, not ${size} x ${size}")
  endif()
endforeach()

# The desktop's own validator has the last word on the entry (scripts/deps.sh
# installs it); its errors fail the check, its warnings are shown.
find_program(validate desktop-file-validate)
if(NOT validate)
  fail("desktop-file-validate is missing: run scripts/deps.sh")
endif()
execute_process(COMMAND "${validate}" "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("desktop-file-validate refuses the entry:\n${output}")
endif()
if(output)
  message(STATUS "desktop-file-validate accepts the entry with remarks:\n${output}")
else()
  message(STATUS "desktop-file-validate accepts the entry")
endif()
file(REMOVE_RECURSE "${PREFIX}")
