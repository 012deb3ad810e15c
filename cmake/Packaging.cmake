# The Debian package of the three programs, made by `cpack -G DEB` in a build
# tree (scripts/package does it).  Its runtime dependencies are the packages
# of the shared libraries the programs link (dpkg-shlibdeps), plus a font,
# which the window uses without linking it: without one the status log has
# no glyphs to measure and draw.  The platform plugins the window loads
# ("offscreen" for production lines without a display, "xcb" for a desktop)
# are in libqt6gui6, which isp links; scripts/check-installed verifies that.

set(ISP_PACKAGE_MAINTAINER "ISP maintainers <isp-maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME isp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ISP maintainers")
set(CPACK_PACKAGE_CONTACT "${ISP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware programmer for alarm-system devices")
set(CPACK_PACKAGE_DESCRIPTION
    "isp writes new firmware into control panels, keypads, GSM and network modules,
monitoring-station cards and test rigs through a serial port, by way of the
device's resident boot loader.  The firmware travels appended to the isp
program itself; isp-pack builds such deliveries, and isp-sim emulates a device
on a pseudo-terminal for trying the tool without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME isp)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ISP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Merged with what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-freefont-ttf")

include(CPack)
