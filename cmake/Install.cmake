# The launcher and the stand-in main program land in one folder, side by side.
include(GNUInstallDirs)
install(TARGETS OrvantisDemo orvantis_standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
