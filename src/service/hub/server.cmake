# Routes of the control API (request dispatch, refusals), independent of the HTTP server.
add_library(hub_routes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_path.cpp)
target_link_libraries(hub_routes PUBLIC hub_common hub_decoding boost_headers)

# The HTTP/1.x and HTTP/2 server, the listener, the accept loop and the runtime.
add_library(hub_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listener.cpp
  $<IF:$<BOOL:${WIN32}>,${CMAKE_CURRENT_LIST_DIR}/listener_windows.cpp,${CMAKE_CURRENT_LIST_DIR}/listener_posix.cpp>
  ${CMAKE_CURRENT_LIST_DIR}/control_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http1_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http1_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http2_session.cpp)
target_link_libraries(hub_http PUBLIC hub_routes boost_headers nghttp2 Threads::Threads)

# The service's control API: its routes bound to the launcher, served on the control port.
add_library(hub_control_api STATIC ${CMAKE_CURRENT_LIST_DIR}/control_api.cpp)
target_link_libraries(hub_control_api PUBLIC hub_http hub_launcher)
