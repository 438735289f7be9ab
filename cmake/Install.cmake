# `cmake --install` puts the launcher alone into the prefix's bin folder: the
# folder may be a real Orvantis program folder, whose orvantis.run must stay.
# The stand-in main program, named orvantis.run as well, goes in only when its
# component is named: `cmake --install <build> --component standin`.
include(GNUInstallDirs)
install(TARGETS OrvantisDemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT launcher)
install(TARGETS orvantis_standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standin
        EXCLUDE_FROM_ALL)
