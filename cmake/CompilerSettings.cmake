# Warnings, sanitizers and static linking shared by every target of the project.

add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)

option(HELPER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (native only)" OFF)
if(HELPER_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "HELPER_SANITIZE is for the native build")
  endif()
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # Windows 10 API level; Unicode entry points only.
  target_compile_definitions(project_options INTERFACE
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  # Ship single files: no libstdc++, libgcc or winpthread DLL next to them.
  target_link_options(project_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
