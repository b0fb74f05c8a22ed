# Windows build of nghttp2: the source of the version Debian ships natively, with
# Debian's patches applied, compiled by the mingw toolchain and linked statically.
# Source and build are cached in the build tree.
include(ExternalProject)

execute_process(
  COMMAND dpkg-query -W -f=\${Version} libnghttp2-14
  OUTPUT_VARIABLE nghttp2_debian_version
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR nghttp2_debian_version STREQUAL "")
  message(FATAL_ERROR "libnghttp2-14 is not installed; run scripts/install-deps")
endif()

set(nghttp2_root ${CMAKE_BINARY_DIR}/_deps/nghttp2)
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source nghttp2 ${nghttp2_debian_version} ${nghttp2_root}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not fetch Debian's nghttp2 ${nghttp2_debian_version} source package")
endif()

set(nghttp2_install ${nghttp2_root}/install)
set(nghttp2_static_lib ${nghttp2_install}/lib/libnghttp2.a)
ExternalProject_Add(nghttp2_windows
  SOURCE_DIR ${nghttp2_root}/src
  BINARY_DIR ${nghttp2_root}/build
  INSTALL_DIR ${nghttp2_install}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DENABLE_LIB_ONLY=ON
    -DENABLE_STATIC_LIB=ON
    -DENABLE_SHARED_LIB=OFF
    -DENABLE_DOC=OFF
    -DENABLE_FAILMALLOC=OFF
    -DBUILD_TESTING=OFF
    # winpthread brings clock_gettime, and with GetTickCount64 also found the library's
    # time source refers to a fallback it does not define. Windows' own clock it is.
    -DHAVE_CLOCK_GETTIME=0
  BUILD_BYPRODUCTS ${nghttp2_static_lib}
  UPDATE_COMMAND ""
  PATCH_COMMAND "")

file(MAKE_DIRECTORY ${nghttp2_install}/include)
add_library(nghttp2 STATIC IMPORTED GLOBAL)
set_target_properties(nghttp2 PROPERTIES
  IMPORTED_LOCATION ${nghttp2_static_lib}
  INTERFACE_INCLUDE_DIRECTORIES ${nghttp2_install}/include
  INTERFACE_COMPILE_DEFINITIONS NGHTTP2_STATICLIB)
add_dependencies(nghttp2 nghttp2_windows)
