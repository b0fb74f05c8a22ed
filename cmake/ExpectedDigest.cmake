# The digest of the one program the helper may start is fixed at build time.
#
#   HELPER_EXPECTED_DIGEST  64 lowercase hexadecimal characters
#   HELPER_MANAGED_PROGRAM  a file whose SHA-256 becomes the digest
#   neither                 the digest of the demo managed program built here
#
# helper_expected_digest(<target> DIGEST <hex> | PROGRAM_FILE <file> | PROGRAM_TARGET <tgt>)
# makes an object library that defines hub::EXPECTED_DIGEST; link exactly one into an
# executable that uses the launcher.

set(HELPER_EXPECTED_DIGEST "" CACHE STRING "SHA-256 (lowercase hex) of the managed program")
set(HELPER_MANAGED_PROGRAM "" CACHE FILEPATH "Managed program file whose SHA-256 the helper accepts")

set(_digest_writer ${CMAKE_CURRENT_LIST_DIR}/WriteExpectedDigest.cmake)
include(${_digest_writer})

function(helper_expected_digest target)
  cmake_parse_arguments(ARG "" "DIGEST;PROGRAM_FILE;PROGRAM_TARGET" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}/expected_digest.cpp)
  if(ARG_DIGEST)
    write_expected_digest_source("${ARG_DIGEST}" "${out}")
  elseif(ARG_PROGRAM_FILE)
    if(NOT EXISTS "${ARG_PROGRAM_FILE}")
      message(FATAL_ERROR "managed program '${ARG_PROGRAM_FILE}' does not exist")
    endif()
    file(SHA256 "${ARG_PROGRAM_FILE}" digest)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_PROGRAM_FILE}")
    write_expected_digest_source("${digest}" "${out}")
  elseif(ARG_PROGRAM_TARGET)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${ARG_PROGRAM_TARGET}> -DOUTPUT=${out}
              -P ${_digest_writer}
      DEPENDS ${ARG_PROGRAM_TARGET} ${_digest_writer}
      COMMENT "Pinning the digest of ${ARG_PROGRAM_TARGET} in ${target}"
      VERBATIM)
  else()
    message(FATAL_ERROR "helper_expected_digest(${target}) needs DIGEST, PROGRAM_FILE or PROGRAM_TARGET")
  endif()
  # Object files, not an archive: the linker takes them whatever the order of libraries.
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PRIVATE project_options)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# The digest the shipped helper accepts, from the settings above.
function(helper_product_expected_digest target demo_target)
  if(NOT HELPER_EXPECTED_DIGEST STREQUAL "" AND NOT HELPER_MANAGED_PROGRAM STREQUAL "")
    file(SHA256 "${HELPER_MANAGED_PROGRAM}" program_digest)
    if(NOT program_digest STREQUAL HELPER_EXPECTED_DIGEST)
      message(FATAL_ERROR "HELPER_EXPECTED_DIGEST disagrees with HELPER_MANAGED_PROGRAM: "
                          "${HELPER_EXPECTED_DIGEST} is not the file's SHA-256 ${program_digest}. "
                          "Set only one of them.")
    endif()
  endif()
  if(NOT HELPER_EXPECTED_DIGEST STREQUAL "")
    check_expected_digest("${HELPER_EXPECTED_DIGEST}")
    helper_expected_digest(${target} DIGEST ${HELPER_EXPECTED_DIGEST})
    message(STATUS "helper accepts the program with SHA-256 ${HELPER_EXPECTED_DIGEST}")
  elseif(NOT HELPER_MANAGED_PROGRAM STREQUAL "")
    helper_expected_digest(${target} PROGRAM_FILE ${HELPER_MANAGED_PROGRAM})
    message(STATUS "helper accepts ${HELPER_MANAGED_PROGRAM}")
  else()
    helper_expected_digest(${target} PROGRAM_TARGET ${demo_target})
    message(STATUS "helper accepts the demo managed program (${demo_target})")
  endif()
endfunction()
