# Build settings: compiled in, changed with -D at configure time. Defaults point at the
# dev server on loopback (tools/vorn-devserver), which the demo and the tests start.
set(VORN_MARKET "GOOG" CACHE STRING "Market name handed to the bridge and the version query")
set(VORN_APP_REVISION "68932" CACHE STRING "App revision")
set(VORN_GAME_ID "1" CACHE STRING "Game id")
set(VORN_VERSION_URL "http://127.0.0.1:8642/version.php" CACHE STRING "Content server version query URL (ends in version.php)")
set(VORN_SDK_TEST_API "http://127.0.0.1:8642/api" CACHE STRING "Publisher SDK test API address")
# Triple DES key (24 bytes, hex) the client data is enciphered with; a dev key, replace for release builds.
set(VORN_CLIENT_DATA_KEY "566f726e2d6465762d636c69656e742d6b65792d30303031" CACHE STRING "Client-data key, 48 hex digits")
set(VORN_CS_SITE_URL "http://127.0.0.1:8642/cs" CACHE STRING "Customer-service site address")
# Ed25519 public key (64 hex digits, `vorn-content keygen`'s content.pub) that content releases must be
# signed with; empty: content is installed unsigned, as the list's CRC-32 checks allow (docs/content-workflow.md).
set(VORN_CONTENT_PUBLIC_KEY "" CACHE STRING "Content release public key, 64 hex digits, or empty for unsigned content")
# Bounds on what a content server can make the patch run hold (docs/content-workflow.md).
set(VORN_MAX_FILE_BYTES "67108864" CACHE STRING "Largest body a download accepts, in bytes (64 MiB)")
set(VORN_MAX_LIST_BYTES "67108864" CACHE STRING "Largest content list once inflated, in bytes (64 MiB)")

string(LENGTH "${VORN_CLIENT_DATA_KEY}" _keylen)
if(NOT _keylen EQUAL 48)
  message(FATAL_ERROR "VORN_CLIENT_DATA_KEY must be 48 hex digits (24 bytes), got ${_keylen}")
endif()

if(NOT VORN_CONTENT_PUBLIC_KEY STREQUAL "" AND NOT VORN_CONTENT_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "VORN_CONTENT_PUBLIC_KEY must be 64 hex digits (vorn-content keygen's content.pub) or empty")
endif()
string(LENGTH "${VORN_CONTENT_PUBLIC_KEY}" _contentKeyLength)
if(NOT _contentKeyLength EQUAL 0 AND NOT _contentKeyLength EQUAL 64)
  message(FATAL_ERROR "VORN_CONTENT_PUBLIC_KEY must be 64 hex digits, got ${_contentKeyLength} characters")
endif()
# The transfer counts its bytes in 32 bits (the body must fit in an int32).
foreach(_bound VORN_MAX_FILE_BYTES VORN_MAX_LIST_BYTES)
  if(NOT "${${_bound}}" MATCHES "^[1-9][0-9]*$" OR "${${_bound}}" GREATER 2147483647)
    message(FATAL_ERROR "${_bound} must be a number of bytes from 1 to 2147483647, got ${${_bound}}")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/vorn/build_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
