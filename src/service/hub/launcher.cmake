# The managed program launcher: the digest check, the process slot, and the start
# and stop of the managed process. Windows builds use CNG and kernel32; the native
# build has a POSIX implementation of the same seams (OpenSSL for SHA-256).

set(_launcher ${CMAKE_CURRENT_LIST_DIR}/launcher)
add_library(hub_launcher STATIC
  ${_launcher}/utf16.cpp
  ${_launcher}/command_line.cpp
  ${_launcher}/extended_path.cpp
  ${_launcher}/sha256_common.cpp
  ${_launcher}/digest_check.cpp
  ${_launcher}/process_slot.cpp
  ${_launcher}/launcher.cpp)
if(WIN32)
  target_sources(hub_launcher PRIVATE
    ${_launcher}/sha256_bcrypt.cpp
    ${_launcher}/program_file_windows.cpp
    ${_launcher}/managed_process_windows.cpp)
  target_link_libraries(hub_launcher PUBLIC bcrypt)
else()
  find_package(OpenSSL REQUIRED)
  target_sources(hub_launcher PRIVATE
    ${_launcher}/sha256_openssl.cpp
    ${_launcher}/program_file_posix.cpp
    ${_launcher}/managed_process_posix.cpp)
  target_link_libraries(hub_launcher PRIVATE OpenSSL::Crypto)
endif()
target_link_libraries(hub_launcher PUBLIC hub_common)
