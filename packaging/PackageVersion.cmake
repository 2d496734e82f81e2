# Read by cpack before it makes the package: the version of the sources now.
include(${CPACK_KX_SOURCE_DIR}/packaging/Version.cmake)
kx_package_version(CPACK_PACKAGE_VERSION ${CPACK_KX_SOURCE_DIR})
