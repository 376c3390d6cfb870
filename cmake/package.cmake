# The Debian package: `cpack -G DEB` in the build folder (or the `package` target) builds
# riverlink_VERSION_ARCH.deb, whose run-time libraries dpkg-shlibdeps finds from the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME riverlink)
set(CPACK_PACKAGE_VENDOR "The Riverlink developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Xiangqi board for two players at one PC or across a modem link")
set(CPACK_PACKAGE_DESCRIPTION "\
Riverlink is a board for Xiangqi (Chinese chess) for two people: on one PC,\n\
or on two PCs joined by Hayes-command modems, a null-modem cable or a\n\
network through its built-in modem. Pieces move by mouse or keyboard and\n\
every move shows on both PCs; the players chat, save and load positions,\n\
and riverlink-fen reads and writes them as FEN.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The computer opponent (DIAL ENGINE) needs a UCI Xiangqi engine; the game plays without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fairy-stockfish")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/riverlink/riverlink")
set(RIVERLINK_PACKAGE_MAINTAINER "The Riverlink developers <riverlink@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RIVERLINK_PACKAGE_MAINTAINER})
include(CPack)
