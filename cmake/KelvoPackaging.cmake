# Debian packages of the build tree (scripts/package.sh runs cpack on it):
#   printer-driver-kelvo  the filter, the kelvo-emu backend, the PPDs, the model
#                         data folders, kelvo-decode and their manual pages
#   kelvo-printer-app     the printer application, its manual page and its
#                         systemd unit
# CPack packs the files the install rules of each component name, from the
# binaries already built, so the packages cost no second build (a debian/
# folder built with dpkg-buildpackage would compile the project again in a
# clean tree); dpkg-shlibdeps computes each package's library dependencies from
# its binaries. The packages' contents are the install rules, the same ones
# `cmake --install` and the tests' stage use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rastertokelvo)
set(CPACK_PACKAGE_VENDOR "Kelvo card printer driver")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Destinations outside the prefix (the spooler's folders, /opt/tavorex) are
# packed as they stand, below the package's root.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL driver app)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvo driver maintainers <maintainers@users.noreply.c-seed-0fd6b0e0.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(KELVO_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

# The driver package: CUPS runs its filter and backend and finds its PPDs; the
# filters that turn documents into raster come with cups-filters.
set(CPACK_DEBIAN_DRIVER_PACKAGE_NAME printer-driver-kelvo)
set(CPACK_DEBIAN_DRIVER_PACKAGE_RECOMMENDS "cups, cups-filters")
set(CPACK_COMPONENT_DRIVER_DESCRIPTION
    "CUPS driver for the Kelvo ID-card printers
The rastertokelvo filter turns CUPS raster pages into the command stream of
the K210C, K210RW, Q452 and VU5820 card printers. With the PPDs (lpinfo -m
lists them as kelvo/*.ppd), the model data folders (ICC profiles and card
masks under /opt/tavorex), the kelvo-emu backend that plays a printer for
trying the driver without hardware, and the stream decoder kelvo-decode.")
get_property(conffiles GLOBAL PROPERTY KELVO_DRIVER_CONFFILES)
string(REPLACE ";" "\n" conffiles "${conffiles}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/driver/conffiles
     CONTENT "@conffiles@\n" @ONLY)
set(CPACK_DEBIAN_DRIVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/driver/conffiles
    ${KELVO_DEBIAN_DIR}/printer-driver-kelvo/prerm
    ${KELVO_DEBIAN_DIR}/printer-driver-kelvo/postrm)

# The printer application package reads the model data folders of the driver
# package (the same version: the files belong to the same core).
set(CPACK_DEBIAN_APP_PACKAGE_NAME kelvo-printer-app)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
    "printer-driver-kelvo (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "avahi-daemon")
set(CPACK_COMPONENT_APP_DESCRIPTION
    "Kelvo ID-card printers as IPP Everywhere printers
kelvo-printer-app serves the K210C, K210RW, Q452 and VU5820 card printers on
USB and network sockets as IPP Everywhere printers, for systems and clients
that print without PPD drivers. It drives the same core as the CUPS filter.
A systemd unit runs it as a service (systemctl enable --now
kelvo-printer-app), listening on loopback.")
set(CPACK_DEBIAN_APP_PACKAGE_CONTROL_EXTRA
    ${KELVO_DEBIAN_DIR}/kelvo-printer-app/postinst
    ${KELVO_DEBIAN_DIR}/kelvo-printer-app/prerm
    ${KELVO_DEBIAN_DIR}/kelvo-printer-app/postrm)

include(CPack)
