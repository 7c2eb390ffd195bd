# Runs while installing: writes the desktop entry with the installed
# program's full path in its Exec key and installs it into
# share/applications. Set before: ORRISEL_DESKTOP_SOURCE (this folder),
# ORRISEL_DESKTOP_STAGE (a build folder), ORRISEL_BINDIR, ORRISEL_DATADIR.
set(program "${CMAKE_INSTALL_PREFIX}/${ORRISEL_BINDIR}/orrisel")
# Exec is quoted, so blanks are fine; characters that need the entry's
# two-level escapes are refused rather than written wrongly.
if(program MATCHES "[\"`$\\\n]")
  message(FATAL_ERROR "The desktop entry cannot name a program under \"${CMAKE_INSTALL_PREFIX}\": "
                      "choose a prefix without \", `, $, \\ or line breaks.")
endif()
string(REPLACE "%" "%%" program "${program}")
set(ORRISEL_EXEC "\"${program}\"")
configure_file("${ORRISEL_DESKTOP_SOURCE}/orrisel.desktop.in" "${ORRISEL_DESKTOP_STAGE}/orrisel.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORRISEL_DATADIR}/applications" TYPE FILE
     FILES "${ORRISEL_DESKTOP_STAGE}/orrisel.desktop")
