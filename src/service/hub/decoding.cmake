# Start request decoding: the content-type check, the strict JSON reader for
# StartParams and decode_start_request, which ties them to the body stream.
#
# hub_json_decoding has no Asio in it (the fuzz target builds it with clang);
# hub_decoding adds the coroutine that reads the body.

add_library(hub_json_decoding STATIC
  ${CMAKE_CURRENT_LIST_DIR}/content_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quoted_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_params_decoder.cpp)
target_link_libraries(hub_json_decoding PUBLIC hub_common)

add_library(hub_decoding STATIC ${CMAKE_CURRENT_LIST_DIR}/start_request.cpp)
target_link_libraries(hub_decoding PUBLIC hub_json_decoding boost_headers)
