# The Debian package of Vastrel (`make package`, or `cpack -G DEB` in a build
# directory): what the install rules put under /usr, with dependencies read
# by dpkg-shlibdeps from the shared libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vastrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vastrel developers")
set(CPACK_PACKAGE_CONTACT "Vastrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VASTREL_SUMMARY}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vastrel walks every directory of a volume and adds up, for six candidate\n"
    "cluster sizes from 2 KB to 64 KB, the space that files leave unused in\n"
    "their last cluster. A comparison table shows whether the volume's own\n"
    "cluster size suits what is stored on it; an optional directory tree shows\n"
    "each file's size and waste. From a shell, vastrel --report prints the\n"
    "same table for any folder, such as a memory card, for any cluster sizes.\n"
    "Vastrel only reads directory listings.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vastrel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icons are SVG images drawn through Qt's SVG plugins, which the
# program loads at run time rather than links, so dpkg-shlibdeps cannot see
# them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
get_property(VASTREL_HOMEPAGE GLOBAL PROPERTY VASTREL_HOMEPAGE)
if(VASTREL_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VASTREL_HOMEPAGE}")
endif()

include(CPack)
