# Third-party pieces, all from Debian packages:
#   boost_headers  Boost.Asio and Boost.Beast, header-only
#   nghttp2        HTTP/2 framing library (native: libnghttp2-dev;
#                  Windows: built from Debian's source package of the same version)
#   GTest          googletest (native: libgtest-dev; Windows: Debian's googletest sources)

find_package(Threads REQUIRED)

add_library(boost_headers INTERFACE)
if(WIN32)
  # Debian's Boost headers are platform independent; expose only the boost/ tree to
  # the cross compiler, never the rest of the host's /usr/include.
  set(boost_shim ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${boost_shim})
  file(CREATE_LINK /usr/include/boost ${boost_shim}/boost SYMBOLIC)
  target_include_directories(boost_headers SYSTEM INTERFACE ${boost_shim})
  target_link_libraries(boost_headers INTERFACE ws2_32 mswsock)
else()
  find_package(Boost 1.74 REQUIRED)
  target_link_libraries(boost_headers INTERFACE Boost::headers)
endif()
target_compile_definitions(boost_headers INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)

if(WIN32)
  include(WindowsNghttp2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
  add_library(nghttp2 INTERFACE)
  target_link_libraries(nghttp2 INTERFACE PkgConfig::NGHTTP2)
endif()

if(BUILD_TESTING)
  if(WIN32)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
