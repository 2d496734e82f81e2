# Installs the changelog Debian asks of a package, its one entry naming the
# package and the version of the sources (as its control file does).
# KX_PACKAGE, KX_VERSION, KX_WORK_DIR, KX_DOC_DIR and KX_MAINTAINER come
# from the install rule.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${KX_WORK_DIR}/changelog "${KX_PACKAGE} (${KX_VERSION}) unstable; urgency=medium

  * Built from the Kexora sources.

 -- ${KX_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9nf ${KX_WORK_DIR}/changelog RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "packaging: gzip failed on the changelog")
endif()
file(INSTALL DESTINATION ${CMAKE_INSTALL_PREFIX}/${KX_DOC_DIR} TYPE FILE
  FILES ${KX_WORK_DIR}/changelog.gz)
