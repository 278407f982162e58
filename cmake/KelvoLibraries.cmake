# The external libraries, each as an imported target that carries its own
# include folder and link line.
#   Cups::Cups          libcups (raster stream, PPD, side and back channel)
#   Kelvo::CupsImage    libcupsimage (the raster interface the filter names)
#   FreeImage::FreeImage
#   PkgConfig::LCMS2    Little CMS 2
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)

# Neither libcupsimage nor FreeImage ship a CMake or pkg-config file.
find_library(KELVO_CUPSIMAGE_LIBRARY cupsimage REQUIRED)
add_library(Kelvo::CupsImage UNKNOWN IMPORTED)
set_target_properties(Kelvo::CupsImage PROPERTIES
  IMPORTED_LOCATION ${KELVO_CUPSIMAGE_LIBRARY}
  INTERFACE_LINK_LIBRARIES Cups::Cups)

find_library(KELVO_FREEIMAGE_LIBRARY freeimage REQUIRED)
find_path(KELVO_FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${KELVO_FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KELVO_FREEIMAGE_INCLUDE_DIR})
