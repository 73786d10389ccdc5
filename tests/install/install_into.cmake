# cmake -DBUILD_DIR=<build tree> -DDESTDIR=<folder> -DPREFIX=<prefix> -P install_into.cmake
# Installs the build tree afresh into DESTDIR under PREFIX, as `make install` does.
file(REMOVE_RECURSE "${DESTDIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${DESTDIR}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${DESTDIR} failed: ${result}")
endif()
